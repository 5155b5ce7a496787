// SPDX-License-Identifier: Apache-2.0
// Appending 100,000 console lines with the Log screen open: the longest time
// the event loop goes without a turn. Lines arrive 1,000 to a turn, as a
// chatty tool's output would. Prints "LOG <lines> <total ms> <longest stall ms>".
#include "tools/console.h"
#include "tools/consolelog.h"
#include "frameprobe.h"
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

    AppUnderTest ui;
    ui.waitStackIdle();
    ui.click("menuAction");
    if (!QTest::qWaitFor([&] { return ui.find("appMenu") && ui.find("appMenu")->property("opened").toBool(); }))
        qFatal("the menu never opened");
    ui.click("logMenuItem");
    ui.waitStackIdle();
    QObject *list = ui.find("logList");
    if (!list)
        qFatal("no log screen");

    constexpr int total = 100000;
    constexpr int perTurn = 1000;
    int appended = 0;
    StallMeter stalls;
    QTimer feeder;
    feeder.setInterval(0);
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        for (int i = 0; i < perTurn && appended < total; ++i, ++appended)
            brindle::printLine(QStringLiteral("line %1: Performing Streamed Install").arg(appended));
        if (appended == total)
            feeder.stop();
    });
    QElapsedTimer clock;
    clock.start();
    stalls.start();
    feeder.start();
    if (!QTest::qWaitFor([&] { return appended == total; }, 120000))
        qFatal("the lines were not all appended");
    // The screen shows the end: the last line is the last row.
    QSignalSpy frame(ui.window(), &QQuickWindow::frameSwapped);
    ui.window()->update();
    frame.wait();
    const double totalMs = clock.nsecsElapsed() / 1e6;
    const int rows = list->property("count").toInt();
    if (rows != brindle::ConsoleLog::maxLines + 1)
        qFatal("the log holds %d rows, not the newest %d lines and the note", rows, int(brindle::ConsoleLog::maxLines));
    std::printf("LOG %d %.1f %.2f\n", total, totalMs, stalls.longestMs());
    return 0;
}
