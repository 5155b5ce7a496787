#include "packagelistmodel.h"

int PackageListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return int(filtering() ? m_matches.size() : m_list.size());
}

QVariant PackageListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || role != Qt::DisplayRole)
        return {};
    return m_list.at(sourceIndex(index.row()));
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
    for (qsizetype i = 0; i < m_folded.size(); ++i) {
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
            m_list = std::move(list);
            m_folded = m_list.caseFolded();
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
            m_filter = text;
            m_foldedFilter = text.toCaseFolded();
            if (!filtering()) {
                m_matches = QList<qsizetype>();
                return;
            }
            if (narrows) {
                qsizetype kept = 0;
                for (qsizetype i : std::as_const(m_matches)) {
                    if (m_folded.view(i).contains(m_foldedFilter))
                        m_matches[kept++] = i;
                }
                m_matches.resize(kept);
                return;
            }
            matchWholeList();
        },
        keep);
}
