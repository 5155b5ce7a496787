// SPDX-License-Identifier: Apache-2.0
#include "logmodel.h"

#include "tools/consolelog.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

using brindle::ConsoleLog;

LogModel::LogModel(QObject *parent)
    : QAbstractListModel(parent)
{
    const ConsoleLog *log = ConsoleLog::instance();
    m_shownFirst = log->dropped();
    m_shownEnd = log->dropped() + log->size();
    // Lines can come by the thousand in one turn of the event loop: the view
    // hears of them once a turn, in one removal and one insertion.
    connect(log, &ConsoleLog::appended, this, [this] {
        if (!m_flushQueued) {
            m_flushQueued = true;
            QTimer::singleShot(0, this, &LogModel::flush);
        }
    });
}

int LogModel::noteRows() const { return m_shownFirst > 0 ? 1 : 0; }

int LogModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shownEnd - m_shownFirst) + noteRows();
}

qsizetype LogModel::logIndex(int row) const
{
    const ConsoleLog *log = ConsoleLog::instance();
    if (row < noteRows())
        return -1;
    // A line the view still shows may have been dropped since the last flush.
    const qsizetype at = m_shownFirst + (row - noteRows()) - log->dropped();
    return at >= 0 && at < log->size() ? at : -1;
}

QString LogModel::lineAt(int row) const
{
    if (row < noteRows())
        return QStringLiteral("… %1 earlier lines dropped").arg(m_shownFirst);
    const qsizetype at = logIndex(row);
    return at >= 0 ? ConsoleLog::instance()->at(at) : QString();
}

QVariant LogModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == TextRole)
        return lineAt(index.row());
    if (role == ErrorRole) {
        const qsizetype at = logIndex(index.row());
        return at >= 0 && ConsoleLog::instance()->kindAt(at) == ConsoleLog::Kind::Error;
    }
    return {};
}

QHash<int, QByteArray> LogModel::roleNames() const { return {{TextRole, "lineText"}, {ErrorRole, "isError"}}; }

void LogModel::flush()
{
    m_flushQueued = false;
    const ConsoleLog *log = ConsoleLog::instance();
    const qsizetype first = log->dropped();
    const qsizetype end = log->dropped() + log->size();
    // Lines the view shows that have gone from the log.
    const qsizetype gone = std::min(first, m_shownEnd) - m_shownFirst;
    if (gone > 0) {
        const bool noteAppears = m_shownFirst == 0;
        const int note = noteRows();
        beginRemoveRows({}, note, note + int(gone) - 1);
        m_shownFirst += gone;
        endRemoveRows();
        if (noteAppears) {
            beginInsertRows({}, 0, 0);
            endInsertRows();
        } else {
            Q_EMIT dataChanged(index(0), index(0), {TextRole});
        }
    }
    // Lines dropped before the view ever showed them only move the count.
    if (m_shownFirst < first) {
        const bool noteAppears = m_shownFirst == 0;
        m_shownFirst = m_shownEnd = std::max(m_shownEnd, first);
        if (noteAppears) {
            beginInsertRows({}, 0, 0);
            endInsertRows();
        }
    }
    if (end > m_shownEnd) {
        const int row = rowCount();
        beginInsertRows({}, row, row + int(end - m_shownEnd) - 1);
        m_shownEnd = end;
        endInsertRows();
        Q_EMIT linesAppended();
    }
    if (m_shownFirst > 0)
        Q_EMIT dataChanged(index(0), index(0), {TextRole});
}

int LogModel::rowOfSequence(qsizetype sequence) const
{
    const qsizetype row = sequence - m_shownFirst;
    return row < 0 ? 0 : int(row) + noteRows();
}

bool LogModel::isDropped(qsizetype sequence) const { return sequence < ConsoleLog::instance()->dropped(); }

void LogModel::copyAll() const
{
    QStringList lines;
    for (int row = 0; row < rowCount(); ++row)
        lines.append(lineAt(row));
    QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}
