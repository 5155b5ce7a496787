// SPDX-License-Identifier: Apache-2.0
// Soak: RUNS device scans and RUNS package-list runs (1,000 unless given) in
// one process against a fake adb, resident memory sampled every 100 runs:
// bench_soak [RUNS]
#include "activityappliststate.h"
#include "tools/console.h"
#include "frameprobe.h"
#include "myhomepagestate.h"
#include "testsupport.h"

// Repeats device scans and package listings in one process and prints resident memory as it goes,
// so that growth shows. Each pass waits for one task of either kind, and both go through a fake
// adb that logs its calls. Afterwards the log must hold exactly as many calls as passes, and the
// last results must be complete, or the exit code is 1.
int main(int argc, char *argv[])
{
    prepareTestApplication();
    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000;
    if (runs < 1) {
        std::fprintf(stderr, "usage: bench_soak [RUNS]\n");
        return 2;
    }
    FakeTools fakes;
    fakes.putFirstOnPath();
    // The fake notes each run, so the soak can count what it did.
    const QString log = fakes.dir() + "/runs.log";
    // The single quotes keep a path with spaces one word in the shell script.
    const QByteArray quotedLog = "'" + QFile::encodeName(log) + "'";
    QFile f(fakes.dir() + "/adb");
    f.open(QIODevice::WriteOnly);
    // Called with devices it lists two ready devices; any other command gets 200 package lines.
    // The final check relies on these two numbers.
    f.write("#!/bin/sh\ncase \"$1\" in devices) echo scan >> " + quotedLog
            + "; printf 'List of devices attached\\nSER1\\tdevice\\nSER2\\tdevice\\n';;\n"
              "*) echo list >> "
            + quotedLog + "; i=0; while [ $i -lt 200 ]; do echo package:com.example.app$i; i=$((i+1)); done;; esac\n");
    f.close();
    // A newly written file is not executable, and the script could not be started as adb without
    // this.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    brindle::setConsoleEcho(false);

    MyHomePageState home;
    ActivityAppListState list;
    list.setSerial("SER1");
    // The baseline, taken before the first run.
    std::printf("SOAK 0 %ld\n", residentKb());
    for (int i = 1; i <= runs; ++i) {
        awaitTask(home.checkDevice());
        awaitTask(list.loadApps());
        if (i % 100 == 0) {
            // Handles events still queued, so that they do not count as growth in the sample.
            QCoreApplication::processEvents();
            std::printf("SOAK %d %ld\n", i, residentKb());
            std::fflush(stdout);
        }
    }
    QFile logFile(log);
    const QList<QByteArray> lines =
        logFile.open(QIODevice::ReadOnly) ? logFile.readAll().split('\n') : QList<QByteArray>();
    // Only whole lines that equal the word count. A log that cannot be opened gives 0, which fails
    // the comparison because runs is at least 1.
    const auto scans = lines.count("scan");
    const auto lists = lines.count("list");
    if (scans != runs || lists != runs) {
        std::fprintf(stderr, "ran %lld scans and %lld list runs, not %d of each\n", static_cast<long long>(scans),
                     static_cast<long long>(lists), runs);
        return 1;
    }
    if (home.deviceSerials().size() != 2 || list.packageNames().size() != 200) {
        std::fprintf(stderr, "the last runs read %lld devices and %lld packages, not 2 and 200\n",
                     static_cast<long long>(home.deviceSerials().size()),
                     static_cast<long long>(list.packageNames().size()));
        return 1;
    }
    std::printf("SOAKRUNS %lld %lld\n", static_cast<long long>(scans), static_cast<long long>(lists));
    return 0;
}
