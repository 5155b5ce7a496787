// SPDX-License-Identifier: Apache-2.0
#include "logcatmodel.h"

#include <QStringList>

#include <algorithm>

using brindle::logcat::LogStore;

// Presents a log store as list rows. m_rows holds just the sequence numbers of the lines that
// passed the filter, in rising order; data() fetches the line itself from the store when asked.
// update() follows the store: it drops rows the store has let go, then scans from m_scanned to the
// store's end for new ones, while refilter() builds the list anew. The selection is a pair of row
// numbers, anchor and current, both -1 for none; removing rows shifts the pair and a rebuild
// clears it.
LogcatModel::LogcatModel(LogStore &store, const brindle::logcat::ProcessTable &processes, QObject *parent)
    : QAbstractListModel(parent)
    , m_store(store)
    , m_processes(processes)
{ }

int LogcatModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant LogcatModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const qint64 seq = m_rows[size_t(index.row())];
    // The ring may have let it go since the last update.
    if (seq < m_store.first())
        return {};
    const LogStore::Row &row = m_store.row(seq);
    // A note has no time, process or level to show, so its header and level letter are empty.
    const bool note = row.flags & LogStore::Note;
    switch (role) {
    case HeaderRole:
        // The ids are padded to six places so that the columns line up: 812 takes three blanks in
        // front.
        return note
            ? QString()
            : brindle::logcat::formatTime(row.sec, row.nsec) % QStringLiteral(" %1 %2").arg(row.pid, 6).arg(row.tid, 6);
    case LevelRole:
        return note ? QString() : QString(brindle::logcat::levelLetter(row.level));
    case LevelValueRole:
        return int(row.level);
    case TagRole:
        return QString::fromUtf8(m_store.tag(row.tag));
    case MessageRole:
        return QString::fromUtf8(m_store.message(seq));
    case NoteRole:
        return note;
    case CrashRole:
        return int(row.crash);
    case CrashStartRole:
        return bool(row.flags & LogStore::CrashStart);
    case SelectedRole: {
        const int r = index.row();
        // The current row may lie above or below the anchor, so the ends are sorted here; both
        // belong to the selection.
        return m_anchor >= 0 && r >= std::min(m_anchor, m_current) && r <= std::max(m_anchor, m_current);
    }
    }
    return {};
}

QHash<int, QByteArray> LogcatModel::roleNames() const
{
    return {{HeaderRole, "header"}, {LevelRole, "level"},           {LevelValueRole, "levelValue"},
            {TagRole, "tag"},       {MessageRole, "message"},       {NoteRole, "note"},
            {CrashRole, "crash"},   {CrashStartRole, "crashStart"}, {SelectedRole, "selected"}};
}

// Appends the matching sequence numbers of from up to, but not including, to. A template because
// update() collects into a vector and refilter() into a deque.
template<typename Rows>
void LogcatModel::scan(qint64 from, qint64 to, Rows &out)
{
    if (m_filter.isEmpty()) {
        for (qint64 seq = from; seq < to; ++seq)
            out.push_back(seq);
        return;
    }
    brindle::logcat::LogFilter::Matcher matches(m_filter, m_store, m_processes);
    for (qint64 seq = from; seq < to; ++seq) {
        if (matches(seq))
            out.push_back(seq);
    }
}

// Rows of lost lines are removed even while paused; only the taking in of new lines waits.
void LogcatModel::update()
{
    // The ring let the oldest lines go.
    size_t gone = 0;
    // Sequence numbers rise along the list, so the lost rows are all at its front and the count
    // can end at the first one still held.
    while (gone < m_rows.size() && m_rows[gone] < m_store.first())
        ++gone;
    if (gone > 0) {
        beginRemoveRows(QModelIndex(), 0, int(gone) - 1);
        m_rows.erase(m_rows.begin(), m_rows.begin() + qsizetype(gone));
        // Before the views hear of it: they read the rows again at once.
        // What is left of the selection stays; a selection all gone goes.
        if (m_anchor >= 0) {
            // With rows 2 to 5 selected and 4 gone, the pair becomes -2 and 1, then 0 and 1: the
            // two selected lines that are left.
            m_anchor -= int(gone);
            m_current -= int(gone);
            if (m_anchor < 0 && m_current < 0) {
                m_anchor = m_current = -1;
            } else {
                m_anchor = std::max(0, m_anchor);
                m_current = std::max(0, m_current);
            }
        }
        endRemoveRows();
    }
    // Lines that came and went before they were scanned can no longer be read, so the scan starts
    // at the oldest one held.
    m_scanned = std::max(m_scanned, m_store.first());
    if (m_paused || m_scanned >= m_store.end())
        return;
    std::vector<qint64> added;
    scan(m_scanned, m_store.end(), added);
    m_scanned = m_store.end();
    if (added.empty())
        return;
    const int at = int(m_rows.size());
    // The last row is inclusive: 3 lines added to 10 rows are announced as 10 to 12. An empty
    // range cannot be announced, hence the return above.
    beginInsertRows(QModelIndex(), at, at + int(added.size()) - 1);
    m_rows.insert(m_rows.end(), added.begin(), added.end());
    endInsertRows();
}

int LogcatModel::rowOf(qint64 seq) const
{
    // Rows keep the log's order.
    const auto at = std::lower_bound(m_rows.begin(), m_rows.end(), seq);
    // lower_bound gives the first row not before seq, which may be a later line. With 5, 9 and 12
    // shown, 9 is row 1, but 10 lands on 12 and gives -1.
    return at != m_rows.end() && *at == seq ? int(at - m_rows.begin()) : -1;
}

void LogcatModel::setPaused(bool paused)
{
    m_paused = paused;
    // Resuming takes in at once what arrived during the pause, from m_scanned on.
    if (!paused)
        update();
}

void LogcatModel::setFilter(const brindle::logcat::LogFilter &filter)
{
    m_filter = filter;
    refilter();
}

void LogcatModel::refilter()
{
    // While paused the view keeps to the lines it had.
    const qint64 end = m_paused ? m_scanned : m_store.end();
    // Straight into a list of its own: a million rows copied from a vector
    // cost more than matching them.
    std::deque<qint64> rows;
    scan(m_store.first(), end, rows);
    beginResetModel();
    m_rows.swap(rows);
    m_scanned = end;
    // The old row numbers would mean other lines in the new list.
    m_anchor = m_current = -1;
    endResetModel();
}

void LogcatModel::clear()
{
    beginResetModel();
    m_rows.clear();
    // Lines already in the store count as scanned, so the next update() adds only later ones.
    m_scanned = m_store.end();
    m_anchor = m_current = -1;
    endResetModel();
}

void LogcatModel::select(int row, bool extend)
{
    if (row < 0 || row >= int(m_rows.size()))
        return;
    // Extending keeps the anchor and moves only the current row; with no selection yet, the row
    // becomes the anchor too.
    if (!extend || m_anchor < 0)
        m_anchor = row;
    m_current = row;
    selectionChanged();
}

void LogcatModel::selectionChanged()
{
    // A moved end can select or deselect rows anywhere between the old and new range, so all rows
    // are told, but for this one role.
    if (!m_rows.empty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {SelectedRole});
}

// Both ends count: anchor 7 and current 3 make 5 rows.
int LogcatModel::selectedCount() const { return m_anchor < 0 ? 0 : std::abs(m_current - m_anchor) + 1; }

QString LogcatModel::selectedText() const
{
    if (m_anchor < 0)
        return {};
    QStringList lines;
    for (int r = std::min(m_anchor, m_current); r <= std::max(m_anchor, m_current); ++r) {
        // The store may have dropped lines since the last update(); their rows are still listed
        // but have no text to copy.
        if (m_rows[size_t(r)] >= m_store.first())
            lines.append(m_store.lineText(m_rows[size_t(r)]));
    }
    return lines.join(QLatin1Char('\n'));
}

QString LogcatModel::shownText() const
{
    QString text;
    for (const qint64 seq : m_rows) {
        if (seq < m_store.first())
            continue;
        text += m_store.lineText(seq);
        text += QLatin1Char('\n');
    }
    return text;
}
