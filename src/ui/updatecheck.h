// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QObject>
#include <QUrl>
#include <QCoroTask>

// The check for a newer build at start: silent (the console only) when it
// fails, a signal when there is one.
class UpdateCheck : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    QCoro::Task<> run();
    // Where the check looks; an empty address skips it (tests).
    static void setManifestUrl(const QUrl &url);

Q_SIGNALS:
    void updateAvailable(const QString &version, const QString &time);
};
