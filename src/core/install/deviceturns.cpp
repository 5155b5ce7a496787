// SPDX-License-Identifier: Apache-2.0
#include "install/deviceturns.h"

#include <QCoroSignal>

namespace brindle {

// Hands out a fixed number of turns: take uses a free one or queues a signal, and give wakes the
// oldest waiter or frees the turn.
QCoro::Task<> DeviceTurns::take(std::shared_ptr<DeviceTurns> turns)
{
    if (turns->m_free > 0) {
        --turns->m_free;
        co_return;
    }
    auto granted = std::make_shared<TurnGranted>();
    turns->m_waiting.push_back(granted);
    co_await qCoro(granted.get(), &TurnGranted::granted);
}

void DeviceTurns::give()
{
    if (m_waiting.empty()) {
        ++m_free;
        return;
    }
    // Held and popped before the signal, as the resumed coroutine may call give itself.
    const std::shared_ptr<TurnGranted> next = m_waiting.front();
    m_waiting.pop_front();
    Q_EMIT next->granted();
}

} // namespace brindle
