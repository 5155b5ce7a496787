// SPDX-License-Identifier: Apache-2.0
#include "logcatviewport.h"

#include <algorithm>

// Presents a window-sized slice of the log model as a model of its own, where slice row n stands
// for source row m_first + n. Scrolling, resizing and rows coming or going in the source all end
// in place(), which settles the top row and tells the view which slice rows changed, came or went.
// m_shown is the row count the view has been told of, so it changes only inside a begin and end
// pair. While m_following is set, place() ignores the row it is given and goes to the end.
LogcatViewport::LogcatViewport(QObject *parent)
    : QAbstractListModel(parent)
{ }

int LogcatViewport::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_shown; }

QVariant LogcatViewport::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_shown || !m_source)
        return {};
    const int row = m_first + index.row();
    if (role == RowRole)
        return row;
    return m_source->data(m_source->index(row), role);
}

QHash<int, QByteArray> LogcatViewport::roleNames() const
{
    QHash<int, QByteArray> names = m_source ? m_source->roleNames() : QHash<int, QByteArray>();
    names.insert(RowRole, "row");
    return names;
}

void LogcatViewport::setSource(LogcatModel *source)
{
    if (source == m_source)
        return;
    beginResetModel();
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    // The slice starts empty for the new source; place() at the end of this method fills it by
    // ordinary insertion.
    m_first = m_shown = 0;
    endResetModel();
    if (source) {
        // Rows that came below the slice change none of its lines.
        connect(source, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex &, int from, int) { place(m_first, from < m_first + m_shown); });
        connect(source, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex &, int from, int to) { sourceRowsRemoved(from, to); });
        connect(source, &QAbstractItemModel::modelReset, this, [this] { place(m_first, true); });
        connect(source, &QAbstractItemModel::layoutChanged, this, [this] { place(m_first, true); });
        connect(source, &QAbstractItemModel::dataChanged, this, &LogcatViewport::sourceDataChanged);
        // QPointer has let go of the source by the time destroyed() is sent, so count() already
        // gives 0 and only the slice is left to empty.
        connect(source, &QObject::destroyed, this, [this] {
            beginResetModel();
            m_first = m_shown = 0;
            endResetModel();
            Q_EMIT sourceChanged();
            Q_EMIT viewChanged();
        });
    }
    Q_EMIT sourceChanged();
    place(0, true);
}

void LogcatViewport::setVisibleRows(int rows)
{
    rows = std::max(0, rows);
    if (rows == m_visibleRows)
        return;
    m_visibleRows = rows;
    place(m_first, false);
}

int LogcatViewport::count() const { return m_source ? m_source->rowCount() : 0; }

// With 100 lines and 20 visible rows the last top row is 80; a list shorter than the window gives
// 0.
int LogcatViewport::lastFirst() const { return std::max(0, count() - m_visibleRows); }

void LogcatViewport::setFirst(int first)
{
    first = std::clamp(first, 0, lastFirst());
    // Settled before place(), which would otherwise throw the asked row away while following is
    // still on. In a list that fits the window the only position is the end, so following stays
    // on.
    const bool following = first >= lastFirst();
    if (following != m_following) {
        m_following = following;
        Q_EMIT followingChanged();
    }
    place(first, false);
}

void LogcatViewport::setFollowing(bool following)
{
    if (following != m_following) {
        m_following = following;
        Q_EMIT followingChanged();
    }
    // Turning following on jumps to the end here, whatever m_first is; turning it off leaves the
    // slice where it stands.
    place(m_first, false);
}

void LogcatViewport::scrollBy(int rows) { setFirst(m_first + rows); }

void LogcatViewport::showRow(int row)
{
    // Unlike setFirst(), this leaves following off even when the row lands at the end.
    if (m_following) {
        m_following = false;
        Q_EMIT followingChanged();
    }
    place(row, false);
}

void LogcatViewport::sourceRowsRemoved(int from, int to)
{
    // Lines the ring let go above the slice: the slice keeps to its lines,
    // whose rows in the whole list are now fewer.
    const int above = std::max(0, std::min(to + 1, m_first) - from);
    // Take a slice of 21 rows from row 50. Losing rows 0 to 9 gives above = 10 and a new top of
    // 40: the lines are the same, so only their row numbers are announced. Losing 45 to 54 gives
    // above = 5 and touches the slice, so place() announces every kept row.
    const bool inSlice = to >= m_first && from < m_first + m_shown;
    m_first -= above;
    if (above > 0 && !inSlice && m_shown > 0)
        Q_EMIT dataChanged(index(0), index(m_shown - 1), {RowRole});
    place(m_first, inSlice);
}

void LogcatViewport::sourceDataChanged(const QModelIndex &top, const QModelIndex &bottom, const QList<int> &roles)
{
    // Only the overlap is passed on, in slice rows: a change to rows 60 to 90 under a slice of 50
    // to 70 becomes 10 to 20. An empty slice gives to < from.
    const int from = std::max(top.row(), m_first);
    const int to = std::min(bottom.row(), m_first + m_shown - 1);
    if (from <= to)
        Q_EMIT dataChanged(index(from - m_first), index(to - m_first), roles);
}

void LogcatViewport::place(int first, bool linesChanged)
{
    first = m_following ? lastFirst() : std::clamp(first, 0, lastFirst());
    // With 100 lines and 20 visible rows, top row 30 shows 21 rows; top row 80 shows 20, as no
    // line is left for the cut one.
    const int shown = std::clamp(count() - first, 0, m_visibleRows + 1);
    const bool moved = first != m_first;
    // data() reads m_first, and a view may call it from within the signals below, so the new top
    // must be set first.
    m_first = first;
    // Rows in place take the lines now under them; rows come or go at the bottom.
    const int kept = std::min(shown, m_shown);
    if (kept > 0 && (moved || linesChanged))
        Q_EMIT dataChanged(index(0), index(kept - 1));
    if (shown > m_shown) {
        beginInsertRows(QModelIndex(), m_shown, shown - 1);
        m_shown = shown;
        endInsertRows();
    } else if (shown < m_shown) {
        beginRemoveRows(QModelIndex(), shown, m_shown - 1);
        m_shown = shown;
        endRemoveRows();
    }
    // Sent even when the slice stayed as it was, because count and atEnd also depend on the length
    // of the source.
    Q_EMIT viewChanged();
}
