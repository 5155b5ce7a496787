// SPDX-License-Identifier: Apache-2.0
// A batch of 20 APKs through Debian's real adb on one, four and eight fake
// devices at once, each device taking 100 ms per look-up and 500 ms per
// install, beside a shell loop of the same tool runs on one device:
//   bench_install_devices [ROUNDS]
// Prints "DEVICES <ms on 1> <ms on 4> <ms on 8> <ms of the loop> <files>
// <aapt2 runs of the batch on 8>" (medians; the runs of the last round).
#include "tools/console.h"
#include "myhomepagestate.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>

namespace {

constexpr int files = 20;
constexpr int deviceCount = 8;

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// How many of the batch's packages the device's database holds.
int installedOn(const QString &deviceDir)
{
    int n = 0;
    const QJsonObject db = QJsonDocument::fromJson(readAll(deviceDir + "/packages.json")).object();
    for (const QJsonValue &p : db["packages"].toArray())
        n += p.toObject()["name"].toString().startsWith("com.bench.app") ? 1 : 0;
    return n;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    prepareTestApplication();
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 3;
    if (rounds < 1) {
        std::fprintf(stderr, "usage: bench_install_devices [ROUNDS]\n");
        return 2;
    }
    const QString framework = "/usr/share/android-framework-res/framework-res.apk";
    if (QStandardPaths::findExecutable("aapt2").isEmpty() || !QFile::exists(framework)) {
        std::fprintf(stderr, "aapt2 or framework-res.apk is missing\n");
        return 1;
    }
    QTemporaryDir work;
    QStringList paths;
    for (int i = 0; i < files; ++i) {
        const QString apk = work.filePath(QStringLiteral("app%1.apk").arg(i));
        const QString manifest = apk + ".xml";
        writeAll(manifest,
                 QStringLiteral("<manifest xmlns:android=\"http://schemas.android.com/apk/res/android\" "
                                "package=\"com.bench.app%1\" android:versionCode=\"2\"><application/>"
                                "</manifest>")
                     .arg(i)
                     .toUtf8());
        if (QProcess::execute("aapt2", {"link", "-I", framework, "--manifest", manifest, "-o", apk}) != 0)
            return 1;
        paths.append(apk);
    }

    // Eight fake devices behind a private adb server, slowed as real phones are.
    FakeDevices devices;
    FakeDevices::Options options;
    options.count = deviceCount;
    options.args = QStringList{"--delay", "dumpsys=0.1,install=0.5"};
    if (devices.start(options) != FakeDevices::Started::Yes) {
        std::fprintf(stderr, "the fake devices did not start: %s\n", qPrintable(devices.error()));
        return 1;
    }
    const QStringList serials = devices.serials();
    QStringList dirs;
    QList<QByteArray> fresh;
    for (int i = 0; i < deviceCount; ++i) {
        dirs.append(devices.dir(i));
        fresh.append(readAll(dirs.last() + "/packages.json"));
    }
    const auto reset = [&] {
        for (int i = 0; i < deviceCount; ++i)
            writeAll(dirs[i] + "/packages.json", fresh[i]);
    };

    // The same tool runs from a shell, file after file, on the first device.
    QString loop = "for f in " + paths.join(' ') + "; do n=${f##*/app}; n=${n%.apk}; ";
    loop += "aapt2 d xmltree --file AndroidManifest.xml \"$f\" >/dev/null; ";
    loop += "adb -s " + serials[0] + " shell dumpsys package com.bench.app$n >/dev/null; ";
    loop += "adb -s " + serials[0] + " install -r \"$f\" >/dev/null; done";

    // aapt2 counted: each run appends a line before it starts the real one.
    const QString tools = work.filePath("tools");
    QDir().mkpath(tools);
    const QString aaptRuns = work.filePath("aapt2-runs");
    const QString realAapt = QStandardPaths::findExecutable("aapt2");
    writeAll(tools + "/aapt2",
             QStringLiteral("#!/bin/sh\necho run >> '%1'\nexec '%2' \"$@\"\n").arg(aaptRuns, realAapt).toUtf8());
    QFile::setPermissions(tools + "/aapt2", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(tools) + ':' + path);

    // BENCH_ECHO=1 shows the console (a batch that did less says why).
    brindle::setConsoleEcho(qEnvironmentVariableIsSet("BENCH_ECHO"));
    QList<double> one, four, eight, shell;
    int aaptCount = 0;
    for (int round = 0; round < rounds; ++round) {
        for (const int count : {1, 4, deviceCount}) {
            reset();
            QFile::remove(aaptRuns);
            FakeFileChooser chooser;
            chooser.answers.enqueue(paths);
            MyHomePageState home;
            QElapsedTimer t;
            t.start();
            awaitTask(home.installOnDevices(serials.mid(0, count)));
            (count == 1 ? one : count == 4 ? four : eight).append(t.nsecsElapsed() / 1e6);
            if (count == deviceCount)
                aaptCount = int(readAll(aaptRuns).count('\n'));
            // A batch that lost files would time less work.
            for (int i = 0; i < count; ++i) {
                if (const int n = installedOn(dirs[i]); n != files) {
                    std::fprintf(stderr, "round %d: device %d holds %d of %d packages\n", round + 1, i + 1, n, files);
                    return 1;
                }
            }
        }
        reset();
        QElapsedTimer t;
        t.start();
        QProcess::execute("sh", {"-c", loop});
        shell.append(t.nsecsElapsed() / 1e6);
        if (const int n = installedOn(dirs[0]); n != files) {
            std::fprintf(stderr, "the loop installed %d of %d packages\n", n, files);
            return 1;
        }
    }
    std::printf("DEVICES %.1f %.1f %.1f %.1f %d %d\n", median(one), median(four), median(eight), median(shell), files,
                aaptCount);
    return 0;
}
