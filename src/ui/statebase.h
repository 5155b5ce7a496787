#pragma once

#include "toolrunner.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QCoroTask>

#include <optional>

#include <exception>

// What the screens' state classes share: the transient message and the one
// path by which a failed operation reaches the console and the user.
class StateBase : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Prints "Error: <text>" and shows it as a transient message.
    void reportError(const QString &text);
    // The same for an exception that ended an operation.
    void reportException(const std::exception_ptr &error);
    static QString describe(const std::exception_ptr &error);

    // Runs a tool; one that cannot be started is reported, if this state is
    // still there, and gives nothing. The caller checks its own lifetime
    // after awaiting, as after any await.
    QCoro::Task<std::optional<brindle::ToolResult>> runOrReport(QString program, QStringList arguments);

signals:
    void transientMessage(const QString &text);
};
