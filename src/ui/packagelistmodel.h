#pragma once

#include "adboutput.h"

#include <QAbstractListModel>
#include <QQmlEngine>

// The Installed apps rows: names are taken from the list only for the rows
// the view asks for.
class PackageListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS

public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_list.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_list.size() || role != Qt::DisplayRole)
            return {};
        return m_list.at(index.row());
    }
    QHash<int, QByteArray> roleNames() const override { return {{Qt::DisplayRole, "packageName"}}; }

    // The whole list at once, in one reset.
    void setList(brindle::PackageList list)
    {
        beginResetModel();
        m_list = std::move(list);
        endResetModel();
    }
    const brindle::PackageList &list() const { return m_list; }

private:
    brindle::PackageList m_list;
};
