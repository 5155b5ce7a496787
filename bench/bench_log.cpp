// SPDX-License-Identifier: Apache-2.0
// The Log screen. First a tool's output of 4 MB as the newest entry (one
// line without a break, then 80,000 lines): Ctrl+L → the first frame that
// shows the Log page with that entry's row, opened 7 times each. Prints
// "LOGOPEN <MB> <median ms> <worst ms> <one-line median ms> <one-line worst ms>".
// Then appending 100,000 console lines with the Log open: the longest time
// the event loop goes without a turn. Lines arrive 1,000 to a turn, as a
// chatty tool's output would. Prints "LOG <lines> <total ms> <longest stall ms>".
#include "tools/console.h"
#include "tools/consolelog.h"
#include "frameprobe.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace {

// Ctrl+L → the first frame swapped in which the Log page shows a row that
// begins `output`, in ms; the page is left again afterwards.
double openLogOnce(AppUnderTest &ui, const QString &output)
{
    QQuickWindow *window = ui.window();
    const QString start = output.left(64);
    std::atomic<bool> armed = false;
    bool synced = false;
    std::atomic<qint64> shownAt = 0;
    QElapsedTimer clock;
    QObject probe;
    // At synchronisation the UI thread waits, so the items may be read there.
    QObject::connect(
        window, &QQuickWindow::beforeSynchronizing, &probe,
        [&] {
            if (!armed)
                return;
            for (QObject *line : findAll(window->contentItem(), QStringLiteral("logLine"))) {
                auto *item = qobject_cast<QQuickItem *>(line);
                if (item && item->isVisible() && item->property("text").toString().startsWith(start))
                    synced = true;
            }
        },
        Qt::DirectConnection);
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &probe,
        [&] {
            if (synced && shownAt == 0)
                shownAt = clock.nsecsElapsed();
        },
        Qt::DirectConnection);
    clock.start();
    armed = true;
    QTest::keyClick(window, Qt::Key_L, Qt::ControlModifier);
    if (!QTest::qWaitFor([&] { return shownAt != 0; }, 30000))
        qFatal("the Log never showed the output");
    armed = false;
    // Off the render thread before the probe goes.
    QObject::disconnect(window, nullptr, &probe, nullptr);
    const double ms = shownAt.load() / 1e6;
    // Esc leaves a screen once its transition has ended, which a long stall holds back.
    QObject *stack = ui.find(QStringLiteral("stack"));
    const auto idle = [&] { return !stack->property("busy").toBool(); };
    if (!QTest::qWaitFor(idle, 60000))
        qFatal("the Log never came in");
    QTest::keyClick(window, Qt::Key_Escape);
    if (!QTest::qWaitFor([&] { return !ui.shown(QStringLiteral("logPage")) && idle(); }, 60000))
        qFatal("the Log did not close");
    return ms;
}

std::pair<double, double> openLog(AppUnderTest &ui, const QString &output)
{
    brindle::printLine(output);
    const brindle::ConsoleLog *log = brindle::ConsoleLog::instance();
    if (log->at(log->size() - 1) != output)
        qFatal("the output is not the Log's newest entry whole");
    QList<double> times;
    for (int i = 0; i < 7; ++i)
        times.append(openLogOnce(ui, output));
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.last()};
}

} // namespace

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
    // The keys that open and leave the Log are the window's shortcuts: they
    // need it active, which no window manager does here.
    ui.window()->requestActivate();
    if (!QTest::qWaitForWindowActive(ui.window()))
        qFatal("the window never became active");
    // A package dump's shape: 80,000 lines of 50 characters.
    QStringList lines;
    for (int i = 0; i < 80000; ++i)
        lines.append(
            QStringLiteral("    Package [com.example.app%1] (%2):").arg(i).arg(i * 7, 8, 16).leftJustified(49));
    const QString manyLines = lines.join(QLatin1Char('\n'));
    // A minified answer: one line of the same size.
    QString oneLine;
    while (oneLine.size() < manyLines.size())
        oneLine += QStringLiteral("{\"id\":%1,\"ok\":true},").arg(oneLine.size());
    // On the log of the start alone, so that the entry's row is in sight
    // when the page opens (the page goes to the end once it has come in):
    // first the one line, then the many lines, which take its place.
    const auto [oneMedian, oneWorst] = openLog(ui, oneLine);
    const auto [median, worst] = openLog(ui, manyLines);
    std::printf("LOGOPEN %.1f %.1f %.1f %.1f %.1f\n", manyLines.size() / 1e6, median, worst, oneMedian, oneWorst);
    std::fflush(stdout);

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
    std::fflush(stdout);
    return 0;
}
