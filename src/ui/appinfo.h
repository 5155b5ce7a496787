// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QUrl>

#include <functional>

// The program's version texts and the update download, for the dialogs.
class AppInfo : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString currentVersionName READ currentVersionName CONSTANT)
    Q_PROPERTY(QString buildLabel READ buildLabel CONSTANT)
    Q_PROPERTY(QString releaseDate READ releaseDate CONSTANT)
    Q_PROPERTY(QString platformSentence READ platformSentence CONSTANT)
    Q_PROPERTY(QString maker READ maker CONSTANT)
    // Where adb goes on this platform, for the first-run page.
    Q_PROPERTY(QString adbMissingAdvice READ adbMissingAdvice CONSTANT)
    Q_PROPERTY(QUrl setupUrl READ setupUrl CONSTANT)

public:
    explicit AppInfo(QObject *parent = nullptr);
    QString currentVersionName() const;
    QString buildLabel() const;
    QString releaseDate() const;
    QString platformSentence() const;
    QString maker() const;
    QString adbMissingAdvice() const;
    QUrl setupUrl() const;

    // Opens the setup download in the default browser, then ends the program
    // with exit code 0.
    Q_INVOKABLE void openSetupAndQuit();

    // How the program ends; tests replace it.
    static void setQuitFunction(std::function<void(int)> quit);
};
