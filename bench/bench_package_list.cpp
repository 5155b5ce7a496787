// SPDX-License-Identifier: Apache-2.0
// Applying a package list of N rows to the Installed apps screen, up to the
// next rendered frame: its time, the longest event-loop stall on the way and
// the memory the rows add. Then, with 100,000 packages, one more character
// typed in the search field, key press to the next frame.
#include "activityappliststate.h"
#include "frameprobe.h"
#include "testsupport.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdlib>

// Ends the run when the timed frame did not hold the list: its time would
// say nothing.
static void checkFrameHoldsRows(QQuickItem *view, int n, const QString &firstName)
{
    auto fail = [n](const QString &why) {
        std::fprintf(stderr, "package list of %d: %s\n", n, qPrintable(why));
        std::exit(1);
    };
    if (view->property("count").toInt() != n)
        fail(QStringLiteral("the view holds %1 rows").arg(view->property("count").toInt()));
    QQuickItem *first = nullptr;
    qreal firstTop = 0;
    for (QObject *object : findAll(view, QStringLiteral("packageRow"))) {
        auto *row = qobject_cast<QQuickItem *>(object);
        if (!row || !row->isVisible())
            continue;
        const qreal top = row->mapToItem(view, QPointF(0, 0)).y();
        if (top + row->height() > 0 && top < view->height() && (!first || top < firstTop)) {
            first = row;
            firstTop = top;
        }
    }
    if (!first)
        fail(QStringLiteral("no row is visible"));
    auto *label = first->property("contentItem").value<QQuickItem *>();
    const QString shown = label ? label->property("text").toString() : QString();
    if (shown != firstName)
        fail(QStringLiteral("the first visible row shows \"%1\", not \"%2\"").arg(shown, firstName));
}

static QString packageOutput(int n)
{
    QString s;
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
    fakes.write("adb", "case \"$1\" in devices) printf 'List of devices attached\\nSER1\\tdevice\\n';; esac");
    AppUnderTest ui;
    QTest::qWait(300);
    ui.click("installedAction");
    ui.waitStackIdle();
    QTest::qWait(300);
    auto *state =
        qobject_cast<ActivityAppListState *>(ui.find("appListPage")->property("pageState").value<QObject *>());
    QQuickWindow *window = ui.window();
    QQuickItem *view = ui.item(QStringLiteral("packageList"));
    if (!state || !view) {
        std::fprintf(stderr, "the Installed apps screen did not open\n");
        return 1;
    }
    const long idleKb = residentKb();

    for (int n : {1000, 10000, 100000}) {
        const QString output = packageOutput(n);
        QList<double> times;
        qint64 worstStall = 0;
        for (int round = 0; round < 5; ++round) {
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
            QTest::qWait(5);
            QElapsedTimer t;
            t.start();
            state->applyPackageList(output);
            window->requestUpdate();
            frame.clear();
            if (!frame.wait(5000)) {
                std::fprintf(stderr, "package list of %d: no frame followed\n", n);
                return 1;
            }
            times.append(t.nsecsElapsed() / 1e6);
            checkFrameHoldsRows(view, n, QStringLiteral("com.example.app0"));
            QTest::qWait(5);
            ticker.stop();
            worstStall = std::max(worstStall, std::max(longest, sinceTick.nsecsElapsed()));
        }
        std::sort(times.begin(), times.end());
        std::printf("LIST %d %.2f %.2f\n", n, times[2], worstStall / 1e6);
        std::fflush(stdout);
    }
    QTest::qWait(1000);
    std::printf("LISTRSS %ld %ld\n", idleKb, residentKb());
    std::fflush(stdout);

    // The list holds the 100,000 packages of the last round. Each press adds
    // a character to the search text; a round of "example.app9" narrows from
    // every row to a tenth of them, and the field is cleared between rounds
    // (not timed).
    const QString typed = QStringLiteral("example.app9");
    const QStringList all = state->packageNames();
    QQuickItem *field = ui.item(QStringLiteral("searchField"));
    auto openSearch = [&] {
        ui.click("searchAction");
        if (!QTest::qWaitFor([&] { return field->hasActiveFocus(); })) {
            std::fprintf(stderr, "the search field took no focus\n");
            std::exit(1);
        }
        QTest::qWait(50);
    };
    openSearch();
    QList<double> presses;
    for (int i = 0; i < 50; ++i) {
        const int at = i % int(typed.size());
        if (at == 0 && i > 0) {
            QTest::keyClick(window, Qt::Key_Escape);
            QTest::qWait(50);
            openSearch();
        }
        const QString text = typed.left(at + 1);
        QSignalSpy frame(window, &QQuickWindow::frameSwapped);
        QTest::qWait(5);
        QElapsedTimer t;
        t.start();
        QTest::keyClick(window, typed.at(at).toLatin1());
        window->requestUpdate();
        frame.clear();
        if (!frame.wait(5000)) {
            std::fprintf(stderr, "search: no frame followed\n");
            return 1;
        }
        presses.append(t.nsecsElapsed() / 1e6);
        const int expected = int(std::count_if(
            all.begin(), all.end(), [&](const QString &name) { return name.contains(text, Qt::CaseInsensitive); }));
        if (view->property("count").toInt() != expected || field->property("text").toString() != text) {
            std::fprintf(stderr, "search \"%s\": the view holds %d rows, not %d\n", qPrintable(text),
                         view->property("count").toInt(), expected);
            return 1;
        }
    }
    std::sort(presses.begin(), presses.end());
    std::printf("SEARCH %d %.2f %.2f\n", int(presses.size()), (presses[24] + presses[25]) / 2, presses.last());
    return 0;
}
