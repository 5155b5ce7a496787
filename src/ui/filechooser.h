#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <QUrl>
#include <QCoroTask>

#include <optional>

// The open-file dialog, as a seam: the window answers requests with its
// native dialog; tests install a chooser that answers without a window.
class FileChooser : public QObject {
    Q_OBJECT

public:
    explicit FileChooser(QObject *parent = nullptr);

    static FileChooser *instance();
    // Replaces the program's chooser (tests); the caller keeps ownership.
    static void setInstance(FileChooser *chooser);

    // Full paths of the chosen files, or nothing when the user cancelled.
    virtual QCoro::Task<std::optional<QStringList>> choose(QString extension, bool multiple);

    // Called by the window's dialog.
    void accept(int request, const QList<QUrl> &files);
    void reject(int request);

Q_SIGNALS:
    void requested(int request, const QString &extension, bool multiple);
    void answered(int request, bool accepted, const QStringList &paths);

private:
    int m_nextRequest = 1;
};

// The window's side of the program's file chooser: QML makes this singleton,
// which passes the requests on and the answers back.
class FileChooserBridge : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(FileChooser)
    QML_SINGLETON

public:
    explicit FileChooserBridge(QObject *parent = nullptr);
    Q_INVOKABLE void accept(int request, const QList<QUrl> &files);
    Q_INVOKABLE void reject(int request);

Q_SIGNALS:
    void requested(int request, const QString &extension, bool multiple);
};
