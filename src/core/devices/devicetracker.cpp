// SPDX-License-Identifier: Apache-2.0
#include "devices/devicetracker.h"

#include "tools/commands.h"

namespace brindle {

DeviceTracker::DeviceTracker(QObject *parent)
    : QObject(parent)
    , m_stream(this)
{
    // Each ended run arms the timer for one new start; a repeating timer would keep firing during
    // a healthy run.
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &DeviceTracker::startRun);
    connect(&m_stream, &ToolStream::output, this, [this](const QByteArray &chunk) {
        m_buffer += chunk;
        try {
            // A chunk can end in the middle of a list or hold several, so bytes gather in m_buffer
            // and the loop takes lists until no complete one is left.
            while (const std::optional<QString> list = takeTrackedDeviceList(m_buffer)) {
                m_heard = true;
                m_pause = std::chrono::milliseconds{0};
                Q_EMIT devicesChanged(parseDeviceList(*list));
            }
        } catch (const ParseError &) {
            // Out of step with adb: a new run starts from a clean block.
            m_buffer.clear();
            m_stream.stop();
        }
    });
    connect(&m_stream, &ToolStream::finished, this,
            [this](const ToolResult &result) { runEnded(result.failureText(QStringLiteral("adb track-devices"))); });
}

void DeviceTracker::start()
{
    if (m_running)
        return;
    m_running = true;
    m_pause = std::chrono::milliseconds{0};
    startRun();
}

void DeviceTracker::stop()
{
    // Cleared first, so that if stopping the stream reports an end, runEnded returns early and
    // neither signals a failure nor arms the timer again.
    m_running = false;
    m_retry.stop();
    m_stream.stop();
}

void DeviceTracker::startRun()
{
    if (!m_running || m_stream.isRunning())
        return;
    // Half a list left from the previous run would put the new one out of step.
    m_buffer.clear();
    m_heard = false;
    try {
        m_stream.start(commands::trackDevices());
    } catch (const Failure &e) {
        runEnded(e.message());
    }
}

// With the default pauses, runs that send no list wait 1, 2, 4, 8 and 16 seconds, then 30 each
// time, as doubling 16 would pass longestPause.
void DeviceTracker::runEnded(const QString &reason)
{
    if (!m_running || toolsEnding())
        return;
    Q_EMIT trackingFailed(reason);
    // A run that was heard from starts again soon; one that never was waits
    // longer each time.
    m_pause = m_heard ? firstPause : std::min(longestPause, m_pause.count() ? m_pause * 2 : firstPause);
    m_retry.start(m_pause);
}

} // namespace brindle
