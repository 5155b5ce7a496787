// SPDX-License-Identifier: Apache-2.0
#include "endpointlistmodel.h"

// Holds the endpoints found so far, one row each, and marks those that adb lists as connected.
// append() and setConnected() may come in either order, because the last serial list is kept in
// m_connected and a later row takes its mark from it. clear() drops the rows but keeps that list.
int EndpointListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant EndpointListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows[index.row()];
    switch (role) {
    case EndpointRole:
        return row.endpoint;
    case ServiceNameRole:
        return row.serviceName;
    case PairingRole:
        return row.pairing;
    case ConnectedRole:
        return row.connected;
    default:
        return {};
    }
}

QHash<int, QByteArray> EndpointListModel::roleNames() const
{
    return {{EndpointRole, "endpoint"},
            {ServiceNameRole, "serviceName"},
            {PairingRole, "pairing"},
            {ConnectedRole, "connected"}};
}

bool EndpointListModel::append(const QString &endpoint, const QString &serviceName, bool pairing)
{
    for (const Row &row : std::as_const(m_rows)) {
        // The first find wins: a repeat is dropped even if its service name or pairing mode
        // differs.
        if (row.endpoint == endpoint)
            return false;
    }
    // Taken before the append, as beginInsertRows() wants the index the new row will have: 2 when
    // there are two rows.
    const int at = int(m_rows.size());
    beginInsertRows({}, at, at);
    m_rows.append({endpoint, serviceName, pairing, m_connected.contains(endpoint)});
    endInsertRows();
    return true;
}

void EndpointListModel::clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

QStringList EndpointListModel::endpoints() const
{
    QStringList list;
    for (const Row &row : m_rows)
        list.append(row.endpoint);
    return list;
}

QStringList EndpointListModel::serviceNames() const
{
    QStringList list;
    for (const Row &row : m_rows)
        list.append(row.serviceName);
    return list;
}

void EndpointListModel::setConnected(const QStringList &serials)
{
    m_connected = serials;
    for (int i = 0; i < m_rows.size(); ++i) {
        const bool connected = serials.contains(m_rows[i].endpoint);
        // Only rows whose mark flips are announced, so the same list sent again causes no updates.
        if (m_rows[i].connected != connected) {
            m_rows[i].connected = connected;
            Q_EMIT dataChanged(index(i), index(i), {ConnectedRole});
        }
    }
}
