#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>
#include <ctime>

// Prints "FRAME <ns since the epoch>" at the window's first frame, then
// "RSS <kB>" once it has settled, and quits.
inline qint64 realtimeNs()
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

inline long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

inline void probeFirstFrame(QQuickWindow *window, int settleMs = 1500)
{
    auto *done = new bool(false);
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [done, settleMs] {
        if (*done)
            return;
        *done = true;
        std::printf("FRAME %lld\n", static_cast<long long>(realtimeNs()));
        std::fflush(stdout);
        QTimer::singleShot(settleMs, [done] {
            std::printf("RSS %ld\n", residentKb());
            std::fflush(stdout);
            delete done;
            QCoreApplication::exit(0);
        });
    });
}
