// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "batchcontrol.h"
#include "batchresultsmodel.h"
#include "devicedesk.h"
#include "devicelistmodel.h"
#include "install/batch.h"
#include "statebase.h"
#include "tools/adboutput.h"
#include "updatecheck.h"

#include <QQmlEngine>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <QCoroTask>

#include <optional>

// State of the main screen: its fields and operations, forwarded to the
// desk (devices and selection) and to the runs (batches, scripts, results).
class MyHomePageState : public StateBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString selectedSerial READ selectedSerial WRITE setSelectedSerial NOTIFY selectedSerialChanged)
    Q_PROPERTY(QStringList deviceSerials READ deviceSerials NOTIFY deviceSerialsChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    // Devices the last scan saw but that are not ready, each with what to do.
    Q_PROPERTY(QStringList waitingDevices READ waitingDevices NOTIFY waitingDevicesChanged)
    // The last scan could not start adb at all.
    Q_PROPERTY(bool adbMissing READ adbMissing NOTIFY adbMissingChanged)
    // The first scan has answered (devices or an error) and what it found is set.
    Q_PROPERTY(bool firstScanDone READ firstScanDone NOTIFY firstScanDoneChanged)
    // An install batch or a script runs: the status line offers Stop.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // Each device's model by serial, from the `adb devices -l` run that
    // the picker started when it opened.
    Q_PROPERTY(QVariantMap deviceModels READ deviceModels NOTIFY deviceModelsChanged)
    // The selected device is in adb's list of ready devices (or no list has
    // been read yet): false once it has gone, while the title keeps it.
    Q_PROPERTY(bool selectedReady READ selectedReady NOTIFY selectedReadyChanged)
    // The selected device is there but not ready (unauthorized, offline, ...).
    Q_PROPERTY(bool selectedWaiting READ selectedWaiting NOTIFY selectedReadyChanged)
    // Every device adb lists, for the desk: ready ones first.
    Q_PROPERTY(DeviceListModel *devices READ devices CONSTANT)
    // The last batch on several devices, file by device.
    Q_PROPERTY(BatchResultsModel *results READ results CONSTANT)
    // A batch on several devices runs: the status line offers its results.
    Q_PROPERTY(bool resultsRunning READ resultsRunning NOTIFY resultsRunningChanged)
    Q_PROPERTY(DeviceDesk *desk READ desk CONSTANT)
    Q_PROPERTY(BatchControl *batches READ batches CONSTANT)

public:
    explicit MyHomePageState(QObject *parent = nullptr);

    QString selectedSerial() const { return m_desk.selectedSerial(); }
    // The user's pick: runs going take it for their remaining items.
    void setSelectedSerial(const QString &serial) { m_desk.select(serial); }
    QStringList deviceSerials() const { return m_desk.deviceSerials(); }
    QString statusText() const { return m_batches.statusText(); }
    QStringList waitingDevices() const { return m_desk.waitingDevices(); }
    // The same, one device a line.
    Q_INVOKABLE QString waitingDevicesText() const { return waitingDevices().join(QLatin1Char('\n')); }
    bool adbMissing() const { return m_desk.adbMissing(); }
    bool firstScanDone() const { return m_desk.firstScanDone(); }
    bool busy() const { return m_batches.busy(); }
    QVariantMap deviceModels() const { return m_desk.deviceModels(); }
    bool selectedReady() const { return m_desk.selectedReady(); }
    bool selectedWaiting() const { return m_desk.selectedWaiting(); }
    brindle::DeviceTracker *tracker() { return m_desk.tracker(); }
    DeviceListModel *devices() { return m_desk.devices(); }
    BatchResultsModel *results() { return m_batches.results(); }
    bool resultsRunning() const { return m_batches.resultsRunning(); }
    DeviceDesk *desk() { return &m_desk; }
    BatchControl *batches() { return &m_batches; }

    // Start-up work, once the screen is in place: print the aapt2 path, scan.
    Q_INVOKABLE void start();
    // What the start leaves until the window has drawn the first scan's
    // answer, so that neither frame waits for it: the update check (setting
    // up the network), the window icon (decoding it, handing it to the
    // window system), the devices' property reads and `adb track-devices`.
    Q_INVOKABLE void startDeferred();
    Q_INVOKABLE void startCheckDevice() { checkDevice(); }
    Q_INVOKABLE void startInstall() { installApks(); }
    Q_INVOKABLE void startLoadShell() { loadShell(); }
    Q_INVOKABLE void startInstallOnDevices(const QStringList &serials) { installOnDevices(serials); }
    Q_INVOKABLE void startInstallDropped(const QList<QUrl> &urls) { installDropped(urls); }
    Q_INVOKABLE void startLoadDeviceModels() { loadDeviceModels(); }
    // The failed cells of the results again, with the remedies chosen.
    Q_INVOKABLE void startRetryFailed() { retryFailed(); }
    // The results as CSV on the clipboard.
    Q_INVOKABLE void copyReport() { m_batches.copyReport(); }
    // The results in `file`: CSV or JSON as its name ends, and when it ends
    // in neither, as `json` says.
    bool saveReport(const QString &file, bool json = false) { return m_batches.saveReport(file, json); }
    // The save dialog, then saveReport.
    Q_INVOKABLE void startSaveReport() { saveReportAs(); }
    QCoro::Task<> saveReportAs() { return m_batches.saveReportAs(); }
    // The device's model as the desk shows it, or "" before it is known.
    Q_INVOKABLE QString modelOf(const QString &serial) const { return m_desk.modelOf(serial); }
    // Says why nothing can start on the selected device when it has gone.
    Q_INVOKABLE bool refuseIfGone() { return m_desk.refuseIfGone(); }
    // Stops every batch and script that runs.
    Q_INVOKABLE void stop() { m_batches.stop(); }
    // The extensions the installer's dialog lists.
    static QStringList installableExtensions() { return BatchControl::installableExtensions(); }

    QCoro::Task<> checkDevice() { return m_desk.scan(); }
    QCoro::Task<> checkForUpdate();
    // Where the start-up check looks; an empty address skips it (tests).
    static void setManifestUrl(const QUrl &url);
    // Whether the device list follows adb after the first scan, and each
    // new device's properties are read for the desk; tests that count
    // adb's runs turn it off.
    static void setDeviceTracking(bool on) { DeviceDesk::setDeviceTracking(on); }
    QCoro::Task<> installApks() { return m_batches.installApks(); }
    // The open-file dialog, then the batch on each of `serials` at once.
    QCoro::Task<> installOnDevices(QStringList serials) { return m_batches.installOnDevices(std::move(serials)); }
    QCoro::Task<> retryFailed() { return m_batches.retryFailed(); }
    // Dropped files go to the selected device as if chosen in the dialog.
    QCoro::Task<> installDropped(QList<QUrl> urls) { return m_batches.installDropped(std::move(urls)); }
    QCoro::Task<> loadShell() { return m_batches.loadShell(); }
    QCoro::Task<> loadDeviceModels() { return m_desk.loadDeviceModels(); }

    QString adbPath() const;
    QString aaptPath() const;
    // The installed package on the selected device, or nothing when the
    // device does not know it. Throws brindle::Failure for a name that is
    // not a package name or a look-up that fails.
    QCoro::Task<std::optional<brindle::DevicePackageInfo>> loadDevicePackageInfo(QString packageName);

Q_SIGNALS:
    void selectedSerialChanged();
    void deviceSerialsChanged();
    void statusTextChanged();
    void waitingDevicesChanged();
    void adbMissingChanged();
    void firstScanDoneChanged();
    void busyChanged();
    void deviceModelsChanged();
    void selectedReadyChanged();
    void resultsRunningChanged();
    // A batch on several devices ended: its closing message, whose Details
    // opens the results.
    void batchResultsReady(const QString &text);
    // Asks the window to show the update dialog.
    void updateAvailable(const QString &version, const QString &time);
    // A batch or script ended with failures: its closing message, and the
    // log line (ConsoleLog sequence) of its first failure.
    void batchFailed(const QString &text, qsizetype firstFailure);
    // An install batch on one device ended with failures: its closing
    // message and the failed files (InstallProblemsState::rowsOf).
    void installFailed(const QString &text, const QVariantList &problems);

private:
    DeviceDesk m_desk;
    BatchControl m_batches;
    UpdateCheck m_update;
};
