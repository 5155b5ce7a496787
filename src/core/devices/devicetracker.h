// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "tools/adboutput.h"
#include "tools/toolstream.h"

#include <QObject>
#include <QTimer>

#include <chrono>

namespace brindle {

// Follows adb's device list as it changes, through one `adb track-devices`
// run: each change arrives as a whole list. When the run ends (the server
// was restarted, adb went away) it starts again after a pause that grows
// while adb cannot be started or ends at once, so a missing adb costs no
// tight loop of failed starts.
class DeviceTracker : public QObject {
    Q_OBJECT

public:
    explicit DeviceTracker(QObject *parent = nullptr);

    void start();
    void stop();
    bool isRunning() const { return m_running; }

    // The pauses before a new run: the first, and the longest.
    std::chrono::milliseconds firstPause{1000};
    std::chrono::milliseconds longestPause{30000};

Q_SIGNALS:
    // The device list, every time adb sends it (also when it is unchanged).
    void devicesChanged(const brindle::DeviceScan &scan);
    // Why the run could not start or ended; it starts again by itself.
    void trackingFailed(const QString &reason);

private:
    void startRun();
    void runEnded(const QString &reason);

    ToolStream m_stream;
    QByteArray m_buffer;
    QTimer m_retry;
    std::chrono::milliseconds m_pause{0};
    // Whether the run in flight has sent a list: then it counts as healthy.
    bool m_heard = false;
    bool m_running = false;
};

} // namespace brindle
