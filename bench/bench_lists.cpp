// B2, B5 (list memory) and B6: applying a package list of N rows to the
// Installed apps screen, up to the next rendered frame.
#include "activityappliststate.h"
#include "frameprobe.h"
#include "testsupport.h"

#include <QElapsedTimer>

#include <algorithm>

static QString packageOutput(int n)
{
    QString s;
    // The fixed text of a line takes 23 characters, and with up to five digits and the newline it
    // reaches 29, so 30 a row avoids regrowth even at n = 100000.
    s.reserve(n * 30);
    for (int i = 0; i < n; ++i)
        s += QStringLiteral("package:com.example.app%1\n").arg(i);
    return s;
}

int main(int argc, char *argv[])
{
    prepareTestApplication();
    QGuiApplication app(argc, argv);
    FakeTools fakes;
    fakes.putFirstOnPath();
    // Any adb command other than `devices` prints nothing and succeeds.
    fakes.write("adb", "case \"$1\" in devices) printf 'List of devices attached\\nSER1\\tdevice\\n';; esac");
    AppUnderTest ui;
    QTest::qWait(300);
    ui.click("installedAction");
    ui.waitStackIdle();
    QTest::qWait(300);
    auto *state = qobject_cast<ActivityAppListState *>(ui.find("appListPage")->property("pageState").value<QObject *>());
    QQuickWindow *window = ui.window();
    const long idleKb = residentKb();

    for (int n : {1000, 10000, 100000}) {
        const QString output = packageOutput(n);
        QList<double> times;
        qint64 worstStall = 0;
        for (int round = 0; round < 5; ++round) {
            // Each round starts from an emptied list, and the wait keeps the emptying out of the
            // timed part.
            state->applyPackageList(QString());
            QTest::qWait(50);
            // A 1 ms ticker measures how long the event loop goes without a turn.
            QElapsedTimer sinceTick;
            qint64 longest = 0;
            QTimer ticker;
            ticker.setInterval(1);
            QObject::connect(&ticker, &QTimer::timeout, [&] {
                longest = std::max(longest, sinceTick.nsecsElapsed());
                sinceTick.restart();
            });
            QSignalSpy frame(window, &QQuickWindow::frameSwapped);
            ticker.start();
            sinceTick.start();
            // Lets the ticker run first, so that the gap around the apply counts from a recent
            // tick.
            QTest::qWait(5);
            QElapsedTimer t;
            t.start();
            state->applyPackageList(output);
            window->requestUpdate();
            frame.clear();
            frame.wait(5000);
            times.append(t.nsecsElapsed() / 1e6);
            QTest::qWait(5);
            ticker.stop();
            // A gap still open when the ticker stops has not reached `longest`, so the time since
            // the last tick is compared too.
            worstStall = std::max(worstStall, std::max(longest, sinceTick.nsecsElapsed()));
        }
        std::sort(times.begin(), times.end());
        // Index 2 of the five sorted times is the median, while the stall is the worst of all
        // rounds.
        std::printf("LIST %d %.2f %.2f\n", n, times[2], worstStall / 1e6);
        std::fflush(stdout);
    }
    QTest::qWait(1000);
    // The last round's 100,000 rows are still held here.
    std::printf("LISTRSS %ld %ld\n", idleKb, residentKb());
    return 0;
}
