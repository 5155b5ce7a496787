// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "tools/adboutput.h"
#include "batchresultsmodel.h"
#include "devicelistmodel.h"
#include "devices/devicetracker.h"
#include "install/batch.h"
#include "statebase.h"

#include <QPointer>
#include <QQmlEngine>
#include <QSet>
#include <QVariantMap>
#include <QStringList>
#include <QUrl>
#include <QCoroTask>

#include <optional>

// State of the main screen: the device scan and selection, the status line,
// and the operations that work on the selected device.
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

public:
    explicit MyHomePageState(QObject *parent = nullptr);

    QString selectedSerial() const { return m_selectedSerial; }
    void setSelectedSerial(const QString &serial);
    QStringList deviceSerials() const { return m_deviceSerials; }
    QString statusText() const { return m_statusText; }
    QStringList waitingDevices() const { return m_waitingDevices; }
    // The same, one device a line.
    Q_INVOKABLE QString waitingDevicesText() const { return m_waitingDevices.join(QLatin1Char('\n')); }
    bool adbMissing() const { return m_adbMissing; }
    bool firstScanDone() const { return m_firstScanDone; }
    bool busy() const { return !m_running.isEmpty(); }
    QVariantMap deviceModels() const { return m_deviceModels; }
    bool selectedReady() const { return !m_devicesKnown || m_deviceSerials.contains(m_selectedSerial); }
    bool selectedWaiting() const;
    brindle::DeviceTracker *tracker() { return &m_tracker; }
    DeviceListModel *devices() { return &m_devices; }
    BatchResultsModel *results() { return &m_results; }
    bool resultsRunning() const { return m_resultsRunning; }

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
    Q_INVOKABLE void copyReport();
    // The results in `file`: CSV or JSON as its name ends, and when it ends
    // in neither, as `json` says.
    bool saveReport(const QString &file, bool json = false);
    // The save dialog, then saveReport.
    Q_INVOKABLE void startSaveReport() { saveReportAs(); }
    QCoro::Task<> saveReportAs();
    // The device's model as the desk shows it, or "" before it is known.
    Q_INVOKABLE QString modelOf(const QString &serial) const;
    // Says why nothing can start on the selected device when it has gone.
    Q_INVOKABLE bool refuseIfGone();
    // Stops every batch and script that runs.
    Q_INVOKABLE void stop();
    // The extensions the installer's dialog lists.
    static QStringList installableExtensions();

    QCoro::Task<> checkDevice();
    QCoro::Task<> checkForUpdate();
    // Where the start-up check looks; an empty address skips it (tests).
    static void setManifestUrl(const QUrl &url);
    // Whether the device list follows adb after the first scan, and each
    // new device's properties are read for the desk; tests that count
    // adb's runs turn it off.
    static void setDeviceTracking(bool on);
    QCoro::Task<> installApks();
    // The open-file dialog, then the batch on each of `serials` at once.
    QCoro::Task<> installOnDevices(QStringList serials);
    QCoro::Task<> retryFailed();
    // Dropped files go to the selected device as if chosen in the dialog.
    QCoro::Task<> installDropped(QList<QUrl> urls);
    QCoro::Task<> loadShell();
    QCoro::Task<> loadDeviceModels();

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
    // One batch or script of this screen: what it reports, what stops it,
    // and the log line of its first failure.
    struct BatchRun : QObject {
        using QObject::QObject;
        brindle::Progress progress;
        brindle::StopSignal stopSignal;
        // A batch on several devices names the device in its failures and
        // fills the results.
        bool severalDevices = false;
        qsizetype firstFailure = -1; // ConsoleLog sequence, -1 while none failed
        // An install on one device: its failures, with their log lines, for the Problems sheet.
        bool install = false;
        QList<brindle::ItemResult> failures;
        QList<qsizetype> failureLines;
    };

    // `notFiles` (dropped web addresses) are reported and counted as failed.
    QCoro::Task<> installPaths(QStringList paths, QStringList notFiles);
    BatchRun *startBatch(bool severalDevices);
    void reportItem(BatchRun *run, const brindle::ItemResult &result);
    // How every batch and script ends: the run gone, then the status line
    // cleared and the closing message `done`, with failures leading to the
    // log; no `done` when the operation threw (that was reported).
    void endBatch(BatchRun *run, const std::optional<QString> &done, int failed, const QString &counts = {});
    // The devices' files, those adb lists as not ready failing at once, the
    // results filled as they go, and the closing message.
    QCoro::Task<> runOnDevices(QList<brindle::DeviceJobs> jobs, QString what);
    void setResultsRunning(bool running);
    // Why nothing can be installed on a device adb lists as not ready; empty
    // for any other.
    QString notReadyReason(const QString &serial) const;
    bool refuseWhileResultsRun();
    void setStatusText(const QString &text);
    void setDeviceSerials(const QStringList &serials);
    void setWaitingDevices(const QStringList &devices);
    void setAdbMissing(bool missing);
    // What the device list shows after a scan or a change adb reported.
    void applyDevices(const brindle::DeviceScan &scan);
    void setFirstScanDone();
    // Both wait for startDeferred(): `adb track-devices`, and the desk's
    // model, Android version and API level of a new device, once.
    void startTracking();
    void readNewIdentities(const QStringList &serials);
    QCoro::Task<> readIdentity(QString serial);

    QString m_selectedSerial;
    QStringList m_deviceSerials;
    QString m_statusText;
    QStringList m_waitingDevices;
    bool m_adbMissing = false;
    // What the batches in flight work on: a device picked while they run
    // takes their remaining items.
    std::shared_ptr<brindle::DeviceTarget> m_target = std::make_shared<brindle::DeviceTarget>();
    QList<QPointer<BatchRun>> m_running;
    QVariantMap m_deviceModels;
    quint64 m_scanGeneration = 0;
    bool m_devicesKnown = false;
    bool m_firstScanDone = false;
    bool m_deferredStarted = false;
    // Devices adb lists but that are not ready, with their state.
    QList<brindle::DeviceScan::Waiting> m_waiting;
    brindle::DeviceTracker m_tracker;
    DeviceListModel m_devices;
    QSet<QString> m_identityAsked;
    BatchResultsModel m_results;
    bool m_resultsRunning = false;
};
