// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QAbstractListModel>
#include <QQmlEngine>
#include <QStringList>

// The connect screen's rows: one discovered endpoint each, in the order
// found, with the service's instance name, the mode it was found in and
// whether adb lists it as a connected device.
class EndpointListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS

public:
    enum Role { EndpointRole = Qt::UserRole + 1, ServiceNameRole, PairingRole, ConnectedRole };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Adds a row unless the endpoint has one; says whether it did.
    bool append(const QString &endpoint, const QString &serviceName, bool pairing);
    void clear();
    QStringList endpoints() const;
    QStringList serviceNames() const;
    // Marks the rows whose endpoint is in `serials` (adb's device list).
    void setConnected(const QStringList &serials);

private:
    struct Row {
        QString endpoint;
        QString serviceName;
        bool pairing = false;
        bool connected = false;
    };
    QList<Row> m_rows;
    QStringList m_connected;
};
