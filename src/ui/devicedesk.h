// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "devicelistmodel.h"
#include "devices/devicetracker.h"
#include "devices/target.h"
#include "statebase.h"
#include "tools/adboutput.h"

#include <QPointer>
#include <QQmlEngine>
#include <QSet>
#include <QStringList>
#include <QVariantMap>
#include <QCoroTask>

#include <memory>
#include <vector>

// The devices of the main screen: the scan, adb's news of changes, each
// device's identity, the devices that are not ready, and the selection.
// The selection is the user's: the program moves it only when its device
// has gone, and then never retargets a run that the user gave that device.
class DeviceDesk : public StateBase {
    Q_OBJECT
    QML_ANONYMOUS
    // Why adb's news of devices stopped coming ("" while they come); it
    // tries again by itself, or at once with retryTracking().
    Q_PROPERTY(QString trackingProblem READ trackingProblem NOTIFY trackingProblemChanged)

public:
    explicit DeviceDesk(QObject *parent = nullptr);

    QString selectedSerial() const { return m_selectedSerial; }
    // The user picks `serial` (a card, the picker, a scan the user started):
    // every run going takes it for its remaining items.
    void select(const QString &serial);
    QStringList deviceSerials() const { return m_deviceSerials; }
    QStringList waitingDevices() const { return m_waitingDevices; }
    bool adbMissing() const { return m_adbMissing; }
    bool firstScanDone() const { return m_firstScanDone; }
    QVariantMap deviceModels() const { return m_deviceModels; }
    // The selected device is ready, or no list has been read yet.
    bool selectedReady() const { return !m_devicesKnown || m_deviceSerials.contains(m_selectedSerial); }
    bool selectedWaiting() const { return !notReadyReason(m_selectedSerial).isEmpty(); }
    bool devicesKnown() const { return m_devicesKnown; }
    QString trackingProblem() const { return m_trackingProblem; }
    DeviceListModel *devices() { return &m_devices; }
    brindle::DeviceTracker *tracker() { return &m_tracker; }
    QList<brindle::DeviceScan::Waiting> waiting() const { return m_waiting; }

    // What a run on the selected device is given: the device the user
    // picked, followed to the next one the user picks, and marked gone
    // (never moved) when the program moves the selection by itself.
    brindle::Target target();
    // Says why nothing can start on the selected device when it is not ready.
    bool refuseIfGone();
    // Why nothing can be installed on a device adb lists as not ready; empty
    // for any other.
    QString notReadyReason(const QString &serial) const;
    // The device's model as the desk shows it, or "" before it is known.
    QString modelOf(const QString &serial) const;

    // `adb devices`; the first device found is selected, as the user asked
    // for a scan.
    QCoro::Task<> scan();
    // `adb devices -l`, for the picker.
    QCoro::Task<> loadDeviceModels();
    // After the first frame: `adb track-devices` and the devices' identities.
    void startDeferred();
    Q_INVOKABLE void retryTracking();
    // Whether the list follows adb after the first scan, and each new
    // device's properties are read; tests that count adb's runs turn it off.
    static void setDeviceTracking(bool on);

Q_SIGNALS:
    void selectedSerialChanged();
    void deviceSerialsChanged();
    void waitingDevicesChanged();
    void adbMissingChanged();
    void firstScanDoneChanged();
    void deviceModelsChanged();
    void selectedReadyChanged();
    void trackingProblemChanged();
    // A device's model was read.
    void identityRead(const QString &serial, const QString &model);

private:
    // The program's own move, when the selected device went: the runs that
    // have the old target keep it, marked gone; new runs get the new one.
    void moveSelection(const QString &serial);
    void setSelected(const QString &serial);
    void applyDevices(const brindle::DeviceScan &scan);
    // Each target's device, ready or not, as the list now says.
    void updateTargets();
    // The device adb lists as not ready, or null.
    const brindle::DeviceScan::Waiting *waitingDevice(const QString &serial) const;
    // "SER1 is not ready (unauthorized)" for a device adb lists as not ready.
    QString waitingText(const QString &serial) const;
    void setDeviceSerials(const QStringList &serials);
    void setWaitingDevices(const QStringList &devices);
    void setAdbMissing(bool missing);
    void setFirstScanDone();
    void setTrackingProblem(const QString &problem);
    void startTracking();
    void readNewIdentities(const QStringList &serials);
    QCoro::Task<> readIdentity(QString serial);

    QString m_selectedSerial;
    QStringList m_deviceSerials;
    QStringList m_waitingDevices;
    bool m_adbMissing = false;
    QVariantMap m_deviceModels;
    quint64 m_scanGeneration = 0;
    bool m_devicesKnown = false;
    bool m_firstScanDone = false;
    bool m_deferredStarted = false;
    QString m_trackingProblem;
    QList<brindle::DeviceScan::Waiting> m_waiting;
    // The target new runs get, and every target still held by a run.
    std::shared_ptr<brindle::DeviceTarget> m_target = std::make_shared<brindle::DeviceTarget>();
    std::vector<std::weak_ptr<brindle::DeviceTarget>> m_targets;
    brindle::DeviceTracker m_tracker;
    DeviceListModel m_devices;
    QSet<QString> m_identityAsked;
};
