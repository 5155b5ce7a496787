// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QObject>
#include <QCoroTask>

#include <deque>
#include <memory>

namespace brindle {

// Tells one waiting device that its turn came; emitted once.
class TurnGranted : public QObject {
    Q_OBJECT

Q_SIGNALS:
    void granted();
};

// Turns for the devices of a batch: at most a few run at once, the others
// wait in the order they asked, and an ended turn goes straight to the next.
// Each waiter hears one signal of its own: QCoro's signal awaiter must not
// see a second emission before it resumes.
class DeviceTurns {
public:
    explicit DeviceTurns(int free)
        : m_free(free)
    { }
    // Returns when the caller's turn has come; it gives it back with give().
    static QCoro::Task<> take(std::shared_ptr<DeviceTurns> turns);
    void give();

private:
    int m_free;
    std::deque<std::shared_ptr<TurnGranted>> m_waiting;
};

} // namespace brindle
