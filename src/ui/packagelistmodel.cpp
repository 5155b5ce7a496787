// SPDX-License-Identifier: Apache-2.0
#include "packagelistmodel.h"

#include <algorithm>
#include <numeric>

// Maps the view's rows onto a package list that is itself never reordered. A row goes through
// sourceIndex(): into m_matches while a search is on, else into m_order while sorted, else
// straight to the list. New lists, sorting and searching all change these indices inside
// replaceRows(), which resets the model and then tells the view which row to put at its top. Where
// both are rebuilt, m_order comes before m_matches, because the matches are collected in its
// order.
int PackageListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return int(filtering() ? m_matches.size() : m_list.size());
}

QVariant PackageListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole)
        return m_list.at(sourceIndex(index.row()));
    if (role == MarksRole)
        return marksOf(m_list.at(sourceIndex(index.row())));
    return {};
}

QString PackageListModel::marksOf(const QString &name) const
{
    QStringList marks;
    if (m_marks.system.contains(name))
        marks.append(QStringLiteral("system"));
    if (m_marks.disabled.contains(name))
        marks.append(QStringLiteral("disabled"));
    if (m_marks.removedForUser.contains(name))
        marks.append(QStringLiteral("removed for user"));
    return marks.join(QStringLiteral(" \u00b7 "));
}

void PackageListModel::setMarks(brindle::PackageMarks marks)
{
    m_marks = std::move(marks);
    // An empty model has no first or last index to announce.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1), {MarksRole});
}

void PackageListModel::sortByName()
{
    m_order.clear();
    // Unsorted, m_order stays empty: sourceIndex() and orderedIndex() read it only while m_sorted
    // is set.
    if (!m_sorted)
        return;
    m_order.resize(m_list.size());
    std::iota(m_order.begin(), m_order.end(), qsizetype(0));
    // Sorts indices, not names: folded names b, a, c give the order 1, 0, 2. Being stable, it
    // leaves names that differ only in case in adb's order.
    std::stable_sort(m_order.begin(), m_order.end(),
                     [this](qsizetype a, qsizetype b) { return m_folded.view(a) < m_folded.view(b); });
}

void PackageListModel::setSortedByName(bool sorted)
{
    if (sorted == m_sorted)
        return;
    // Cleared first, so that a view that does not answer leaves it empty; rowOf() then gives -1,
    // the start. The answer has to arrive during the emit, as the next statement already uses it.
    m_firstVisible.clear();
    Q_EMIT aboutToReplaceRows();
    replaceRows(
        [&] {
            m_sorted = sorted;
            sortByName();
            // The matches are stored in row order, so a new order means collecting them again.
            if (filtering())
                matchWholeList();
        },
        m_firstVisible);
}

QString PackageListModel::nameAt(int row) const
{
    return row >= 0 && row < rowCount() ? m_list.at(sourceIndex(row)) : QString();
}

int PackageListModel::rowOf(const QString &name) const
{
    if (name.isEmpty())
        return -1;
    for (int row = 0; row < rowCount(); ++row) {
        if (m_list.view(sourceIndex(row)) == name)
            return row;
    }
    return -1;
}

void PackageListModel::matchWholeList()
{
    m_matches.clear();
    for (qsizetype k = 0; k < m_folded.size(); ++k) {
        const qsizetype i = orderedIndex(k);
        if (m_folded.view(i).contains(m_foldedFilter))
            m_matches.append(i);
    }
}

void PackageListModel::replaceRows(const std::function<void()> &change, const QString &keep)
{
    beginResetModel();
    change();
    endResetModel();
    // After the reset, so that the view already counts the new rows.
    Q_EMIT rowsReplaced(rowOf(keep));
}

void PackageListModel::setList(brindle::PackageList list)
{
    m_firstVisible.clear();
    Q_EMIT aboutToReplaceRows();
    replaceRows(
        [&] {
            // Each step needs the one before: the folded names come from the new list, the order
            // from the folded names, the matches from both. Indices kept from the old list could
            // point past the end of a shorter one.
            m_list = std::move(list);
            m_folded = m_list.caseFolded();
            sortByName();
            if (filtering())
                matchWholeList();
        },
        m_firstVisible);
}

void PackageListModel::setFilter(const QString &text)
{
    if (text == m_filter)
        return;
    QString keep;
    // Only the start of a search asks the view for its place. Further typing leaves `keep` empty
    // and so goes to the first row; clearing the text returns to the stored place.
    if (!filtering()) {
        m_firstVisible.clear();
        Q_EMIT aboutToReplaceRows();
        m_placeBeforeSearch = m_firstVisible;
    } else if (text.isEmpty()) {
        keep = m_placeBeforeSearch;
    }
    replaceRows(
        [&] {
            // A longer text matches only names that the shorter one matched.
            const bool narrows = filtering() && text.contains(m_filter, Qt::CaseInsensitive);
            // From here filtering() speaks of the new text, which is why `narrows` is worked out
            // above it.
            m_filter = text;
            m_foldedFilter = text.toCaseFolded();
            if (!filtering()) {
                m_matches = QList<qsizetype>();
                return;
            }
            if (narrows) {
                qsizetype kept = 0;
                // Compacts in place: `kept` never passes the reading position, so no unread index
                // is overwritten. Matches 2, 5, 9 of which 5 fails become 2, 9, still in row
                // order.
                for (qsizetype i : std::as_const(m_matches)) {
                    if (m_folded.view(i).contains(m_foldedFilter))
                        m_matches[kept++] = i;
                }
                m_matches.resize(kept);
                return;
            }
            // From "cam" to "cal", names dropped earlier may match again, so the whole list is
            // searched.
            matchWholeList();
        },
        keep);
}
