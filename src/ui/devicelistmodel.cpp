// SPDX-License-Identifier: Apache-2.0
#include "devicelistmodel.h"

#include <algorithm>

using namespace brindle;

// Turns a device scan into list rows and answers each role from the row, from the identity stored
// for its serial, or by comparing the serial with the selected one. Identities are kept by serial
// apart from the rows, so they outlast a change of the list and may arrive when the device has no
// row. A scan resets the model only if a row differs, while a new identity or selection is sent as
// dataChanged for just the roles it touches.
int DeviceListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

namespace {
// adb names a device it found by mDNS after its service: "adb-R58M123-x7Yz._adb-tls-connect._tcp".
const QLatin1String mdnsConnectService("._adb-tls-connect._tcp");
// An emulator on this computer: "emulator-" and its console port.
const QLatin1String emulatorPrefix("emulator-");
} // namespace

bool DeviceListModel::isWireless(const QString &serial)
{
    return serial.contains(QLatin1Char(':')) || serial.contains(mdnsConnectService);
}

QString DeviceListModel::connectionOf(const QString &serial)
{
    // The size test is needed because all_of is true for an empty range: a bare "emulator-" would
    // pass without it. "emulator-5554" gives "Emulator", while "emulator-x" falls through to
    // "USB".
    if (serial.startsWith(emulatorPrefix) && serial.size() > emulatorPrefix.size()
        && std::all_of(serial.cbegin() + emulatorPrefix.size(), serial.cend(),
                       [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }))
        return QStringLiteral("Emulator");
    return isWireless(serial) ? QStringLiteral("Wi-Fi") : QStringLiteral("USB");
}

QVariant DeviceListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows[index.row()];
    // A serial whose properties have not been read gives a default identity, so its model is
    // empty.
    const DeviceIdentity identity = m_identities.value(row.serial);
    switch (role) {
    case SerialRole:
        return row.serial;
    case ModelRole:
        return identity.model;
    case AndroidVersionRole:
        return identity.androidVersion;
    case ApiLevelRole:
        return identity.apiLevel;
    case WirelessRole:
        return isWireless(row.serial);
    case ReadyRole:
        return row.ready;
    case StateTextRole:
        return row.stateText;
    case SelectedRole:
        return row.serial == m_selected;
    case ConnectionRole:
        return connectionOf(row.serial);
    default:
        return {};
    }
}

QHash<int, QByteArray> DeviceListModel::roleNames() const
{
    return {{SerialRole, "serial"},       {ModelRole, "model"},       {AndroidVersionRole, "androidVersion"},
            {ApiLevelRole, "apiLevel"},   {WirelessRole, "wireless"}, {ReadyRole, "ready"},
            {StateTextRole, "stateText"}, {SelectedRole, "selected"}, {ConnectionRole, "connection"}};
}

void DeviceListModel::setDevices(const DeviceScan &scan)
{
    QList<Row> rows;
    for (const QString &serial : scan.serials)
        rows.append({serial, true, QStringLiteral("Ready")});
    for (const DeviceScan::Waiting &device : scan.waiting)
        rows.append({device.serial, false, describeWaitingDevice(device)});
    const auto same = [](const Row &a, const Row &b) {
        return a.serial == b.serial && a.ready == b.ready && a.stateText == b.stateText;
    };
    // adb sends the list again for changes the desk does not show.
    if (std::equal(rows.cbegin(), rows.cend(), m_rows.cbegin(), m_rows.cend(), same))
        return;
    // Compared before the move below replaces the old rows. One device going from waiting to ready
    // resets the model but leaves the count at 1, so countChanged is not sent.
    const bool sameShape = rows.size() == m_rows.size();
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    if (!sameShape)
        Q_EMIT countChanged();
}

void DeviceListModel::setIdentity(const QString &serial, const DeviceIdentity &identity)
{
    m_identities.insert(serial, identity);
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].serial == serial)
            Q_EMIT dataChanged(index(i), index(i), {ModelRole, AndroidVersionRole, ApiLevelRole});
    }
}

void DeviceListModel::setSelected(const QString &serial)
{
    if (m_selected == serial)
        return;
    m_selected = serial;
    // The old and the new selected row both change, so the whole range is announced. With no rows
    // the last index would be -1, hence the test.
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {SelectedRole});
}
