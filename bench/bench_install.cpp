// B4: a batch of 50 APKs through the installer, fake tools that answer at once.
#include "myhomepagestate.h"
#include "console.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QProcess>

int main(int argc, char *argv[])
{
    prepareTestApplication();
    QGuiApplication app(argc, argv);
    FakeTools fakes;
    fakes.putFirstOnPath();
    const QString dir = fakes.dir();
    // Plain sh fakes without the argument log: the tools' own cost stays small and equal.
    auto writeTool = [&](const QString &name, const QByteArray &body) {
        QFile f(dir + "/" + name);
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\n" + body + "\n");
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    };
    writeTool("aapt2", "printf 'A: android:versionCode(0x0101021b)=42\\nA: package=\"com.example.notes\"\\n'");
    writeTool(
        "adb",
        "case \"$3\" in shell) printf '  versionCode=41 minSdk=24 targetSdk=34\\n';; install) echo Success;; esac");
    QStringList paths;
    for (int i = 0; i < 50; ++i) {
        const QString path = dir + QStringLiteral("/app%1.apk").arg(i);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        paths.append(path);
    }
    const QString loop = "for f in " + paths.join(' ')
        + "; do aapt2 d xmltree --file AndroidManifest.xml \"$f\" >/dev/null; "
          "adb -s SER1 shell dumpsys package com.example.notes >/dev/null; adb -s SER1 install -r \"$f\" >/dev/null; "
          "done";

    brindle::setConsoleEcho(false);
    QList<double> program, shell;
    for (int round = 0; round < 7; ++round) {
        {
            FakeFileChooser chooser;
            chooser.answers.enqueue(paths);
            MyHomePageState state;
            state.setSelectedSerial("SER1");
            QElapsedTimer t;
            t.start();
            awaitTask(state.installApks());
            program.append(t.nsecsElapsed() / 1e6);
        }
        QElapsedTimer t;
        t.start();
        QProcess::execute("sh", {"-c", loop});
        shell.append(t.nsecsElapsed() / 1e6);
    }
    std::sort(program.begin(), program.end());
    std::sort(shell.begin(), shell.end());
    std::printf("INSTALL %.1f %.1f\n", program[3], shell[3]);
    return 0;
}
