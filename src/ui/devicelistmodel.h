// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "tools/adboutput.h"

#include <QAbstractListModel>
#include <QHash>
#include <QQmlEngine>

// The device desk's rows: the ready devices in adb's order, then those that
// are there but not ready, each with what the desk shows of it.
class DeviceListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        SerialRole = Qt::UserRole + 1,
        ModelRole,
        AndroidVersionRole,
        ApiLevelRole,
        WirelessRole,
        ReadyRole,
        StateTextRole,
        SelectedRole,
        ConnectionRole, // "USB", "Wi-Fi" or "Emulator"
    };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return rowCount(); }

    void setDevices(const brindle::DeviceScan &scan);
    void setIdentity(const QString &serial, const brindle::DeviceIdentity &identity);
    void setSelected(const QString &serial);
    bool hasIdentity(const QString &serial) const { return m_identities.contains(serial); }
    // The model the phone names itself by, empty while unknown.
    QString modelOf(const QString &serial) const { return m_identities.value(serial).model; }

    // A serial that adb gives for a network device: an address and port,
    // or an mDNS service name.
    static bool isWireless(const QString &serial);
    // What the device is reached through, as the desk names it.
    static QString connectionOf(const QString &serial);

Q_SIGNALS:
    void countChanged();

private:
    struct Row {
        QString serial;
        bool ready = false;
        QString stateText;
    };
    QList<Row> m_rows;
    QHash<QString, brindle::DeviceIdentity> m_identities;
    QString m_selected;
};
