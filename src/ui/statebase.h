#pragma once

#include <QObject>
#include <QString>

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

signals:
    void transientMessage(const QString &text);
};
