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
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit FileChooser(QObject *parent = nullptr);

    static FileChooser *instance();
    // Replaces the program's chooser (tests); the caller keeps ownership.
    static void setInstance(FileChooser *chooser);
    static FileChooser *create(QQmlEngine *, QJSEngine *);

    // Full paths of the chosen files, or nothing when the user cancelled.
    virtual QCoro::Task<std::optional<QStringList>> choose(QString extension, bool multiple);

    // Called by the window's dialog.
    Q_INVOKABLE void accept(int request, const QList<QUrl> &files);
    Q_INVOKABLE void reject(int request);

signals:
    void requested(int request, const QString &extension, bool multiple);
    void answered(int request, bool accepted, const QStringList &paths);

private:
    int m_nextRequest = 1;
};
