// SPDX-License-Identifier: Apache-2.0
// A batch of 50 APKs through the installer against a shell loop that runs the
// same tool commands, fake tools that answer at once: bench_install [ROUNDS]
#include "myhomepagestate.h"
#include "tools/console.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QProcess>

#include <cstdlib>

static int countLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return int(f.readAll().count('\n'));
}

int main(int argc, char *argv[])
{
    prepareTestApplication();
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 7;
    if (rounds < 1) {
        std::fprintf(stderr, "usage: bench_install [ROUNDS]\n");
        return 2;
    }
    FakeTools fakes;
    fakes.putFirstOnPath();
    const QString dir = fakes.dir();
    const QString installLog = dir + "/installs.log";
    // Plain sh fakes without the argument log, so the tools' own cost stays
    // small and equal; adb notes each install, to count what a round did.
    auto writeTool = [&](const QString &name, const QByteArray &body) {
        QFile f(dir + "/" + name);
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\n" + body + "\n");
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    };
    writeTool("aapt2", "printf 'A: android:versionCode(0x0101021b)=42\\nA: package=\"com.example.notes\"\\n'");
    writeTool("adb",
              "case \"$3\" in shell) printf '  versionCode=41 minSdk=24 targetSdk=34\\n';; install) echo \"$5\" >> '"
                  + QFile::encodeName(installLog) + "'; echo Success;; esac");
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
    for (int round = 0; round < rounds; ++round) {
        QFile::remove(installLog);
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
        // A batch that skipped or lost files would time less work.
        if (const int installs = countLines(installLog); installs != paths.size()) {
            std::fprintf(stderr, "round %d ran %d installs, not %lld\n", round + 1, installs,
                         static_cast<long long>(paths.size()));
            return 1;
        }
        QElapsedTimer t;
        t.start();
        QProcess::execute("sh", {"-c", loop});
        shell.append(t.nsecsElapsed() / 1e6);
    }
    std::sort(program.begin(), program.end());
    std::sort(shell.begin(), shell.end());
    std::printf("INSTALL %.1f %.1f %lld\n", program[rounds / 2], shell[rounds / 2],
                static_cast<long long>(paths.size()));
    return 0;
}
