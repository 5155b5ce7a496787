#include "filechooser.h"

#include <QCoroSignal>
#include <QPointer>

namespace {
QPointer<FileChooser> g_override;
}

FileChooser::FileChooser(QObject *parent)
    : QObject(parent)
{ }

FileChooser *FileChooser::instance()
{
    if (g_override)
        return g_override;
    static FileChooser *program = new FileChooser;
    return program;
}

void FileChooser::setInstance(FileChooser *chooser) { g_override = chooser; }

QCoro::Task<std::optional<QStringList>> FileChooser::choose(QString extension, bool multiple)
{
    const int request = m_nextRequest++;
    QPointer<FileChooser> self(this);
    // Connect before asking, so that an answer given at once is not missed.
    auto answer = qCoro(this, &FileChooser::answered);
    Q_EMIT requested(request, extension, multiple);
    while (true) {
        const auto [id, accepted, paths] = co_await answer;
        if (!self)
            co_return std::nullopt;
        if (id != request) {
            answer = qCoro(this, &FileChooser::answered);
            continue;
        }
        if (!accepted)
            co_return std::nullopt;
        co_return paths;
    }
}

void FileChooser::accept(int request, const QList<QUrl> &files)
{
    QStringList paths;
    for (const QUrl &url : files) {
        const QString path = url.isLocalFile() ? url.toLocalFile() : url.toString();
        if (!path.isEmpty())
            paths.append(path);
    }
    // A dialog closed with nothing chosen is a cancel.
    Q_EMIT answered(request, !paths.isEmpty(), paths);
}

void FileChooser::reject(int request) { Q_EMIT answered(request, false, {}); }

FileChooserBridge::FileChooserBridge(QObject *parent)
    : QObject(parent)
{
    connect(FileChooser::instance(), &FileChooser::requested, this, &FileChooserBridge::requested);
}

void FileChooserBridge::accept(int request, const QList<QUrl> &files)
{
    FileChooser::instance()->accept(request, files);
}

void FileChooserBridge::reject(int request) { FileChooser::instance()->reject(request); }
