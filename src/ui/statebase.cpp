// SPDX-License-Identifier: Apache-2.0
#include "statebase.h"

#include "tools/console.h"

// Turns failures into text for the console and the window: describe reads the exception,
// printError prints it, and what that returns is cut to the display limit and emitted.
void StateBase::showMessage(const QString &text) { Q_EMIT transientMessage(limitForDisplay(text)); }

void StateBase::reportError(const QString &text) { showMessage(brindle::printError(text)); }

QString StateBase::describe(const std::exception_ptr &error)
{
    // The program's own errors carry a message meant for the user.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

void StateBase::reportException(const std::exception_ptr &error) { reportError(describe(error)); }

QCoro::Task<bool> StateBase::orReport(QCoro::Task<> task)
{
    // This object may be deleted while the task runs; the pointer then reads null, the failure
    // goes unreported and the result is still false.
    QPointer<StateBase> self(this);
    try {
        co_await task;
        co_return true;
    } catch (...) {
        if (self)
            self->reportException(std::current_exception());
    }
    co_return false;
}

QString limitForDisplay(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    // arg() fills only the notice, so a "%1" inside the text stays as it is. The notice comes on
    // top of the limit.
    return text.left(limit)
        % QStringLiteral("\n… (%1 more characters; the whole output is on the console)").arg(text.size() - limit);
}
