// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "tools/adboutput.h"
#include "apps/packages.h"

#include <QAbstractListModel>
#include <QQmlEngine>

#include <functional>

// The Installed apps rows: the whole package list, and while a search is on
// the indices of the packages whose name holds the search text. Names are
// taken from the list only for the rows the view asks for.
class PackageListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    // Rows shown, and packages in the list.
    Q_PROPERTY(int count READ count NOTIFY rowsReplaced)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY rowsReplaced)

public:
    // "system · disabled": what the row's package is beside installed.
    enum Role { MarksRole = Qt::UserRole + 1 };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override
    {
        return {{Qt::DisplayRole, "packageName"}, {MarksRole, "marks"}};
    }

    int count() const { return rowCount(); }
    int totalCount() const { return int(m_list.size()); }

    // The whole list at once, in one reset; the search stays on.
    void setList(brindle::PackageList list);
    const brindle::PackageList &list() const { return m_list; }

    // What the rows mark; the rows stay as they are.
    void setMarks(brindle::PackageMarks marks);
    bool isDisabled(const QString &name) const { return m_marks.disabled.contains(name); }
    QString marksOf(const QString &name) const;

    // Rows by name (ignoring case) instead of adb's order.
    void setSortedByName(bool sorted);
    bool sortedByName() const { return m_sorted; }

    // Narrows the rows to the names that contain `text`, ignoring case, in
    // the rows' order; an empty text shows every row.
    void setFilter(const QString &text);
    QString filter() const { return m_filter; }

    // The name in shown row `row`, or "" outside the rows.
    Q_INVOKABLE QString nameAt(int row) const;
    // Told by the view before each replacement: the package at its top.
    Q_INVOKABLE void setFirstVisible(const QString &name) { m_firstVisible = name; }

    // The shown row holding `name`, or -1.
    int rowOf(const QString &name) const;

Q_SIGNALS:
    // Before the rows are replaced: the view answers with setFirstVisible().
    void aboutToReplaceRows();
    // After: the row the view should put at its top, or -1 for the start.
    void rowsReplaced(int keepRow);

private:
    bool filtering() const { return !m_filter.isEmpty(); }
    qsizetype sourceIndex(int row) const
    {
        return filtering() ? m_matches[row] : m_sorted ? m_order[row] : qsizetype(row);
    }
    qsizetype orderedIndex(qsizetype k) const { return m_sorted ? m_order[k] : k; }
    void sortByName();
    void matchWholeList();
    void replaceRows(const std::function<void()> &change, const QString &keep);

    brindle::PackageList m_list;
    // m_list case-folded, and the search text folded alike.
    brindle::PackageList m_folded;
    QString m_foldedFilter;
    QString m_filter;
    QList<qsizetype> m_matches;
    // The list's indices by name while sorted.
    bool m_sorted = false;
    QList<qsizetype> m_order;
    brindle::PackageMarks m_marks;
    QString m_firstVisible;
    // Where the user was when the search began: shown again when it is cleared.
    QString m_placeBeforeSearch;
};
