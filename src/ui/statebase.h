// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QCoroTask>

#include <exception>
#include <optional>

// At most `limit` characters of a tool's output for the window (the status
// line, a transient message; the console keeps it whole): laying out
// megabytes of text would freeze the window.
QString limitForDisplay(const QString &text, qsizetype limit = 20000);

// What the screens' state classes share: the transient message and the one
// path by which a failed operation reaches the console and the user.
class StateBase : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Shows `text` as a transient message, cut to the display limit.
    void showMessage(const QString &text);
    // Prints "Error: <text>" and shows it as a transient message.
    void reportError(const QString &text);
    // The same for an exception that ended an operation.
    void reportException(const std::exception_ptr &error);
    static QString describe(const std::exception_ptr &error);

    // Awaits `task`; what it throws is reported, if this state is still
    // there, and gives nothing (false). The caller checks its own lifetime
    // after awaiting, as after any await.
    template<typename T>
    QCoro::Task<std::optional<T>> orReport(QCoro::Task<T> task)
    {
        QPointer<StateBase> self(this);
        try {
            co_return co_await task;
        } catch (...) {
            if (self)
                self->reportException(std::current_exception());
        }
        co_return std::nullopt;
    }
    QCoro::Task<bool> orReport(QCoro::Task<> task);

Q_SIGNALS:
    void transientMessage(const QString &text);
};
