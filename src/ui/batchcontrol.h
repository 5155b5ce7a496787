// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "batchresultsmodel.h"
#include "install/batch.h"
#include "install/installer.h"
#include "statebase.h"

#include <QPointer>
#include <QQmlEngine>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QCoroTask>

#include <optional>

class DeviceDesk;

// The main screen's runs: install batches and scripts on the selected
// device, batches on several devices with their results table, the status
// line, Stop, retry and reports. Each run keeps the device the user gave it
// (DeviceDesk::target) and names it when it ends.
class BatchControl : public StateBase {
    Q_OBJECT
    QML_ANONYMOUS

public:
    explicit BatchControl(DeviceDesk *desk, QObject *parent = nullptr);

    QString statusText() const { return m_statusText; }
    bool busy() const { return !m_running.isEmpty(); }
    bool resultsRunning() const { return m_resultsRunning; }
    BatchResultsModel *results() { return &m_results; }

    QCoro::Task<> installApks();
    QCoro::Task<> installOnDevices(QStringList serials);
    QCoro::Task<> installDropped(QList<QUrl> urls);
    QCoro::Task<> retryFailed();
    QCoro::Task<> loadShell();
    void stop();
    void copyReport();
    bool saveReport(const QString &path, bool json);
    QCoro::Task<> saveReportAs();

    // The extensions the installer's dialog lists.
    static QStringList installableExtensions();

Q_SIGNALS:
    void statusTextChanged();
    void busyChanged();
    void resultsRunningChanged();
    void batchResultsReady(const QString &text);
    void batchFailed(const QString &text, qsizetype firstFailure);
    void installFailed(const QString &text, const QVariantList &problems);

private:
    // One batch or script: what it reports, what stops it, and the log line
    // of its first failure.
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
        // The devices its items ran on, in order.
        QStringList serials;
    };

    // `notFiles` (dropped web addresses) are reported and counted as failed.
    QCoro::Task<> installPaths(QStringList paths, QStringList notFiles);
    BatchRun *startBatch(bool severalDevices);
    void reportItem(BatchRun *run, const brindle::ItemResult &result);
    // How every batch and script ends: the run gone, then the status line
    // cleared and the closing message `done`, with failures leading to the
    // log; no `done` when the operation threw (that was reported).
    void endBatch(BatchRun *run, const std::optional<QString> &done, int failed, const QString &counts = {});
    QCoro::Task<> runOnDevices(QList<brindle::DeviceJobs> jobs, QString what);
    void setResultsRunning(bool running);
    bool refuseWhileResultsRun();
    void setStatusText(const QString &text);

    DeviceDesk *m_desk;
    QString m_statusText;
    QList<QPointer<BatchRun>> m_running;
    BatchResultsModel m_results;
    bool m_resultsRunning = false;
};

// What a run on one device says at its end besides its counts: the devices
// when the user moved the run to others, and why its last items never ran
// (`items` says how many, with %1 for the number).
QString deviceNote(const QStringList &serials, const brindle::BatchSummary &summary, const QString &items);
