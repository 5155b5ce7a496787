// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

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

// Stamps frames where the scene graph swaps them, on the render thread when
// there is one: a queued hop to the UI thread would add its own delay.
// Frames are synchronised and swapped one after the other on that thread, so
// what `shown` saw at a frame's synchronisation (the UI thread is blocked
// then) is what that frame drew.
class FrameProbe : public QObject {
public:
    // Prints "FRAME <ns since the epoch>" at the window's first frame and, when
    // `shown` is given, "SHOWN <ns>" at the first frame for which it held.
    // The window owns the probe.
    FrameProbe(QQuickWindow *window, std::function<bool()> shown = {})
        : QObject(window)
        , m_shown(std::move(shown))
    {
        QObject::connect(
            window, &QQuickWindow::beforeSynchronizing, this, [this] { m_syncedShown = m_shown && m_shown(); },
            Qt::DirectConnection);
        QObject::connect(
            window, &QQuickWindow::frameSwapped, this,
            [this] {
                const qint64 now = realtimeNs();
                if (!m_framed) {
                    m_framed = true;
                    print("FRAME", now);
                    QMetaObject::invokeMethod(
                        this, [this] { onFirstFrame(); }, Qt::QueuedConnection);
                }
                if (m_syncedShown && !m_reported) {
                    m_reported = true;
                    print("SHOWN", now);
                    QMetaObject::invokeMethod(
                        this, [this] { onShown(); }, Qt::QueuedConnection);
                }
            },
            Qt::DirectConnection);
    }

protected:
    virtual void onFirstFrame() { }
    virtual void onShown() { }

private:
    static void print(const char *key, qint64 ns)
    {
        std::printf("%s %lld\n", key, static_cast<long long>(ns));
        std::fflush(stdout);
    }
    std::function<bool()> m_shown;
    bool m_syncedShown = false;
    bool m_framed = false;
    bool m_reported = false;
};

// Prints "FRAME <ns>" at the window's first frame, then "RSS <kB>" once it
// has settled, and quits.
inline void probeFirstFrame(QQuickWindow *window, int settleMs = 1500)
{
    struct Settle : FrameProbe {
        Settle(QQuickWindow *w, int ms)
            : FrameProbe(w)
            , settleMs(ms)
        { }
        void onFirstFrame() override
        {
            QTimer::singleShot(settleMs, qApp, [] {
                std::printf("RSS %ld\n", residentKb());
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        int settleMs;
    };
    new Settle(window, settleMs);
}

// The longest time the event loop goes without a turn: a 1 ms timer notes
// the gap between its ticks.
class StallMeter {
public:
    StallMeter()
    {
        m_ticker.setInterval(1);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_sinceTick.nsecsElapsed());
            m_sinceTick.restart();
        });
    }
    void start()
    {
        m_longest = 0;
        m_sinceTick.start();
        m_ticker.start();
    }
    double longestMs() const { return m_longest / 1e6; }

private:
    QTimer m_ticker;
    QElapsedTimer m_sinceTick;
    qint64 m_longest = 0;
};
