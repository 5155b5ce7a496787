// SPDX-License-Identifier: Apache-2.0
// The results table of a batch of 200 files on 8 devices, open under Xvfb,
// while 100 cells a second change (a file starts on a device, then ends):
// the longest time the event loop goes without a turn over 10 s.
// Prints "RESULTS <files> <devices> <changes> <ms to open> <longest stall ms>".
#include "batchresultsmodel.h"
#include "frameprobe.h"
#include "tools/console.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>

int main(int argc, char *argv[])
{
    prepareTestApplication();
    QApplication app(argc, argv);
    FakeTools fakes;
    fakes.putFirstOnPath();
    fakes.write("adb", "printf 'List of devices attached\\n'");
    brindle::setConsoleEcho(false);

    constexpr int files = 200;
    constexpr int devices = 8;
    constexpr int changes = 1000; // 10 s at 100 a second
    AppUnderTest ui;
    ui.waitStackIdle();
    auto *results = ui.homeState()->property("results").value<BatchResultsModel *>();
    if (!results)
        qFatal("no results model");
    QStringList paths;
    for (int i = 0; i < files; ++i)
        paths.append(QStringLiteral("/home/tester/builds/release-%1/app-%1-universal.apk").arg(i));
    QList<BatchResultsModel::Device> columns;
    for (int i = 0; i < devices; ++i)
        columns.append({QStringLiteral("R58M%1ABC").arg(i), QStringLiteral("Galaxy S%1").arg(20 + i)});
    results->reset(paths, columns);

    QElapsedTimer opening;
    opening.start();
    QMetaObject::invokeMethod(ui.find("homePage"), "openResults");
    ui.waitStackIdle();
    if (!QTest::qWaitFor([&] { return ui.shown("cell_0_0"); }))
        qFatal("the table never showed");
    const double openMs = opening.nsecsElapsed() / 1e6;

    int done = 0;
    StallMeter stalls;
    // Cells in the order a batch on 4 devices at a time would touch them,
    // each started, then ended (every fifth failed, every seventh skipped).
    QTimer feeder;
    feeder.setInterval(10);
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        const int cell = done / 2;
        const QString path = paths[cell % files];
        const QString serial = columns[(cell / files) % devices].serial;
        if (done % 2 == 0) {
            results->started(path, serial);
        } else {
            brindle::ItemResult r{path,
                                  cell % 5 == 0       ? brindle::ItemResult::Outcome::Failed
                                      : cell % 7 == 0 ? brindle::ItemResult::Outcome::Skipped
                                                      : brindle::ItemResult::Outcome::Done,
                                  QStringLiteral("adb: failed to install: Failure [INSTALL_FAILED_OLDER_SDK]")};
            r.serial = serial;
            results->finished(r);
        }
        if (++done == changes)
            feeder.stop();
    });
    stalls.start();
    feeder.start();
    if (!QTest::qWaitFor([&] { return done == changes; }, 60000))
        qFatal("the changes were not all made");
    std::printf("RESULTS %d %d %d %.1f %.2f\n", files, devices, changes, openMs, stalls.longestMs());
    return 0;
}
