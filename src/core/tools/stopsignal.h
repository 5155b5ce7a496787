// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QObject>

namespace brindle {

// Stops an operation: its runs in flight are ended and nothing new starts.
class StopSignal : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    bool isStopping() const { return m_stopping; }
    void stop()
    {
        if (m_stopping)
            return;
        m_stopping = true;
        Q_EMIT stopping();
    }

Q_SIGNALS:
    void stopping();

private:
    bool m_stopping = false;
};

} // namespace brindle
