// SPDX-License-Identifier: Apache-2.0
// The Logcat window under a fast log, through the real adb from the fake
// device (tests/fakedevice), in a real window (run under Xvfb).
//   1. 500,000 lines at 50,000 a second: every line counted, the longest
//      event-loop stall, and for each frame that shows new lines the time
//      from the device's stamp of a line (same clock) to that frame.
//   2. 600,000 more as fast as the device sends: the ring holds 1,000,000,
//      drops the rest, and resident memory against the idle window.
//   3. The query switched between `tag:X` and a message word over the
//      million held lines: setting it → the next frame, which holds the result.
// Prints LOGCAT-RATE, LOGCAT-LATENCY, LOGCAT-MEM and LOGCAT-QUERY lines.
#include "frameprobe.h"
#include "logcatmodel.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

namespace {

constexpr int rateLines = 500000;
constexpr int rate = 50000;
constexpr int fillLines = 600000;
// A phone's buffer is never empty: the window opens with some lines (and
// makes its rows then, not in the middle of the burst).
constexpr int historyLines = 50;

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

qint64 stampNs(const brindle::logcat::LogStore &store, qint64 seq)
{
    const auto &row = store.row(seq);
    return qint64(row.sec) * 1000000000 + row.nsec;
}

void openGate(FakeDevices &devices, const QString &name)
{
    if (!devices.openGate(0, name))
        qFatal("no gate %s", qPrintable(name));
}

} // namespace

int main(int argc, char *argv[])
{
    prepareTestApplication();
    QApplication app(argc, argv);
    QJsonArray history;
    for (int i = 0; i < historyLines; ++i)
        history.append(QJsonObject{{"process", "com.example.bench"},
                                   {"level", QString(QStringLiteral("VDIWE").at(i % 5))},
                                   {"tag", "BenchHistory"},
                                   {"msg", QStringLiteral("buffered line %1").arg(i)}});
    const QJsonObject fixture{
        {"properties", QJsonObject{{"ro.build.version.sdk", "30"}}},
        {"packages", QJsonArray()},
        {"logcat",
         QJsonObject{
             {"processes", QJsonObject{{"com.example.bench", QJsonObject{{"pid", 4242}, {"uid", 10099}}}}},
             {"history", history},
             {"script",
              QJsonArray{
                  QJsonObject{{"gate", "rate"}},
                  QJsonObject{{"generate",
                               QJsonObject{{"count", rateLines}, {"rate", rate}, {"process", "com.example.bench"}}}},
                  QJsonObject{{"gate", "fill"}},
                  QJsonObject{{"generate",
                               QJsonObject{{"count", fillLines}, {"rate", 0}, {"process", "com.example.bench"}}}}}}}}};
    FakeDevices devices;
    FakeDevices::Options options;
    options.fixture = fixture;
    if (devices.start(options) != FakeDevices::Started::Yes)
        qFatal("the fake device did not start: %s", qPrintable(devices.error()));
    const QString serial = devices.serial(0);

    AppUnderTest ui;
    if (!QTest::qWaitFor([&] { return ui.homeState()->property("selectedSerial").toString() == serial; }, 30000))
        qFatal("the device never came");
    ui.click("logcatAction");
    QQuickWindow *window = nullptr;
    if (!QTest::qWaitFor(
            [&] { return (window = qobject_cast<QQuickWindow *>(findAll(ui.window(), "logcatWindow").value(0))); }))
        qFatal("no Logcat window");
    if (!QTest::qWaitForWindowExposed(window))
        qFatal("the Logcat window was not shown");
    QObject *logcat = window->property("pageState").value<QObject *>();
    auto *model = logcat->property("lines").value<LogcatModel *>();
    const brindle::logcat::LogStore &store = model->store();
    if (!QTest::qWaitFor([&] { return model->rowCount() == historyLines; }, 30000))
        qFatal("the log never started: %d rows, %s", model->rowCount(),
               qPrintable(logcat->property("status").toString()));
    // The idle window: open, streaming, no line yet.
    for (int i = 0; i < 3; ++i) {
        QSignalSpy frame(window, &QQuickWindow::frameSwapped);
        window->update();
        frame.wait(1000);
    }
    const long idleKb = residentKb();

    // Frames: what each frame shows is read at its synchronisation (the UI
    // thread waits then); the time is taken when it is swapped.
    QMutex mutex;
    int syncedRows = historyLines;
    bool pending = false;
    qint64 newestStamp = 0, oldestStamp = 0;
    std::vector<double> newestLatency, oldestLatency;
    std::atomic<bool> probing{true};
    QObject::connect(
        window, &QQuickWindow::beforeSynchronizing, window,
        [&] {
            const QMutexLocker lock(&mutex);
            const int rows = model->rowCount();
            if (probing && rows > syncedRows) {
                // While nothing drops from the ring, row numbers stay put.
                newestStamp = stampNs(store, model->seqAt(rows - 1));
                oldestStamp = stampNs(store, model->seqAt(syncedRows));
                pending = true;
            }
            syncedRows = std::max(syncedRows, rows);
        },
        Qt::DirectConnection);
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [&] {
            const qint64 now = realtimeNs();
            const QMutexLocker lock(&mutex);
            if (!pending)
                return;
            pending = false;
            newestLatency.push_back((now - newestStamp) / 1e6);
            oldestLatency.push_back((now - oldestStamp) / 1e6);
        },
        Qt::DirectConnection);

    // When lines reach the view (the UI thread), for telling the program's
    // share from the pipe's.
    std::vector<double> arrivalLatency;
    QObject::connect(model, &QAbstractItemModel::rowsInserted, model, [&](const QModelIndex &, int, int last) {
        if (probing)
            arrivalLatency.push_back((realtimeNs() - stampNs(store, model->seqAt(last))) / 1e6);
    });

    qint64 longestStall = 0;
    std::vector<std::pair<double, double>> longStalls; // (s since the start, ms)
    QElapsedTimer sinceTick, sinceStart;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 gap = sinceTick.nsecsElapsed();
        longestStall = std::max(longestStall, gap);
        if (gap > 33000000)
            longStalls.emplace_back(sinceStart.nsecsElapsed() / 1e9, gap / 1e6);
        sinceTick.restart();
    });
    sinceStart.start();
    sinceTick.start();
    ticker.start();
    openGate(devices, "rate");
    if (!QTest::qWaitFor([&] { return store.end() >= historyLines + rateLines; }, 120000))
        std::fprintf(stderr, "only %lld lines arrived\n", static_cast<long long>(store.end()));
    {
        QSignalSpy frame(window, &QQuickWindow::frameSwapped);
        window->update();
        frame.wait(1000);
    }
    ticker.stop();
    probing = false;
    const qint64 arrived = store.end() - historyLines;
    const double sentSeconds = arrived > 1 ? (stampNs(store, store.end() - 1) - stampNs(store, historyLines)) / 1e9 : 0;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("LOGCAT-RATE %d %lld %.2f %.2f\n", rateLines, static_cast<long long>(arrived), sentSeconds,
                longestStall / 1e6);
    std::printf("LOGCAT-STALLS %zu", longStalls.size());
    for (const auto &[when, ms] : longStalls)
        std::printf(" %.2fs:%.0fms", when, ms);
    std::printf("\n");
    {
        const QMutexLocker lock(&mutex);
        std::printf("LOGCAT-LATENCY %zu %.1f %.1f %.1f %.1f %.1f\n", newestLatency.size(), median(newestLatency),
                    percentile(newestLatency, 0.99), *std::max_element(newestLatency.begin(), newestLatency.end()),
                    median(oldestLatency), *std::max_element(oldestLatency.begin(), oldestLatency.end()));
        std::printf("LOGCAT-ARRIVAL %zu %.1f %.1f\n", arrivalLatency.size(), median(arrivalLatency),
                    *std::max_element(arrivalLatency.begin(), arrivalLatency.end()));
    }

    if (qEnvironmentVariableIsSet("BENCH_LOGCAT_RATE_ONLY"))
        return 0;
    openGate(devices, "fill");
    if (!QTest::qWaitFor([&] { return store.end() >= historyLines + rateLines + fillLines; }, 300000))
        qFatal("the fill did not arrive: %lld lines", static_cast<long long>(store.end()));
    if (!QTest::qWaitFor([&] { return model->rowCount() == store.size(); }))
        qFatal("the view did not take the lines");
    {
        QSignalSpy frame(window, &QQuickWindow::frameSwapped);
        window->update();
        frame.wait(1000);
    }
    const long fullKb = residentKb();
    std::printf("LOGCAT-MEM %ld %ld %lld %lld %s\n", idleKb, fullKb, static_cast<long long>(store.size()),
                static_cast<long long>(store.dropped()),
                qPrintable(logcat->property("counts").toString().replace(' ', '_')));

    // Query switches over the million held lines.
    QObject *field = findAll(window, "logcatQuery").value(0);
    std::vector<double> tagMs, wordMs;
    const QString tagQuery = QStringLiteral("tag:BenchTag000000000007");
    const QString wordQuery = QStringLiteral("padded");
    const int tagRows = int(store.size() / 50);
    for (int i = 0; i < 10; ++i) {
        const bool tag = i % 2 == 0;
        QSignalSpy frame(window, &QQuickWindow::frameSwapped);
        const qint64 begin = realtimeNs();
        field->setProperty("text", tag ? tagQuery : wordQuery);
        window->update();
        if (!frame.wait(5000))
            qFatal("no frame after the query");
        const double ms = (realtimeNs() - begin) / 1e6;
        const int rows = model->rowCount();
        if (tag ? std::abs(rows - tagRows) > 1 : rows != store.size())
            qFatal("the query showed %d rows", rows);
        (tag ? tagMs : wordMs).push_back(ms);
    }
    std::printf("LOGCAT-QUERY %.1f %.1f %.1f %.1f\n", median(tagMs), *std::max_element(tagMs.begin(), tagMs.end()),
                median(wordMs), *std::max_element(wordMs.begin(), wordMs.end()));
    delete window;
    return 0;
}
