#include "logmodel.h"

#include "consolelog.h"

#include <QClipboard>
#include <QGuiApplication>

using brindle::ConsoleLog;

LogModel::LogModel(QObject *parent)
    : QAbstractListModel(parent)
{
    connect(ConsoleLog::instance(), &ConsoleLog::appended, this, &LogModel::lineAdded);
}

int LogModel::noteRows() const { return ConsoleLog::instance()->dropped() > 0 ? 1 : 0; }

int LogModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(ConsoleLog::instance()->size()) + noteRows();
}

QVariant LogModel::data(const QModelIndex &index, int role) const
{
    const ConsoleLog *log = ConsoleLog::instance();
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int note = noteRows();
    if (index.row() < note) {
        if (role == TextRole)
            return QStringLiteral("… %1 earlier lines dropped").arg(log->dropped());
        return role == ErrorRole ? QVariant(false) : QVariant();
    }
    const QString &line = log->at(index.row() - note);
    if (role == TextRole)
        return line;
    if (role == ErrorRole)
        return line.startsWith(QLatin1String("Error: "));
    return {};
}

QHash<int, QByteArray> LogModel::roleNames() const { return {{TextRole, "lineText"}, {ErrorRole, "isError"}}; }

void LogModel::lineAdded(qsizetype removed)
{
    const ConsoleLog *log = ConsoleLog::instance();
    // The rows as they were: the note row appears with the first drop.
    const int noteBefore = log->dropped() - removed > 0 ? 1 : 0;
    const int oldLines = int(log->size() - 1 + removed);
    if (removed > 0) {
        if (noteBefore == 0) {
            // The first drop: the first line becomes the note.
            beginRemoveRows({}, 0, int(removed) - 1);
            endRemoveRows();
            beginInsertRows({}, 0, 0);
            endInsertRows();
        } else {
            beginRemoveRows({}, 1, int(removed));
            endRemoveRows();
            Q_EMIT dataChanged(index(0), index(0), {TextRole});
        }
    }
    const int row = noteRows() + oldLines - int(removed);
    beginInsertRows({}, row, row);
    endInsertRows();
}

int LogModel::rowOfSequence(qsizetype sequence) const
{
    const qsizetype row = sequence - ConsoleLog::instance()->dropped();
    return row < 0 ? 0 : int(row) + noteRows();
}

void LogModel::copyAll() const
{
    QStringList lines;
    for (int row = 0; row < rowCount(); ++row)
        lines.append(data(index(row), TextRole).toString());
    QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}
