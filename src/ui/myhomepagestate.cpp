// SPDX-License-Identifier: Apache-2.0
#include "myhomepagestate.h"

#include "install/batchreport.h"
#include "tools/commands.h"
#include "tools/console.h"
#include "tools/consolelog.h"
#include "filechooser.h"
#include "iconfont.h"
#include "install/installer.h"
#include "install/installproblems.h"
#include "installproblemsstate.h"
#include "apps/packages.h"
#include "tools/platform.h"
#include "script/scriptrunner.h"
#include "update/update.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QSaveFile>
#include <QStringDecoder>

using namespace brindle;

MyHomePageState::MyHomePageState(QObject *parent)
    : StateBase(parent)
    , m_tracker(this)
{
    connect(&m_tracker, &DeviceTracker::devicesChanged, this, [this](const DeviceScan &scan) {
        // Newer than any scan still in flight.
        ++m_scanGeneration;
        applyDevices(scan);
        // The selection moves only when its device has gone.
        if (!scan.serials.contains(m_selectedSerial) && !scan.serials.isEmpty())
            setSelectedSerial(scan.serials.first());
    });
}

void MyHomePageState::setSelectedSerial(const QString &serial)
{
    if (m_selectedSerial == serial)
        return;
    m_selectedSerial = serial;
    m_target->serial = serial;
    m_devices.setSelected(serial);
    Q_EMIT selectedSerialChanged();
    Q_EMIT selectedReadyChanged();
}

void MyHomePageState::setStatusText(const QString &text)
{
    m_statusText = limitForDisplay(text);
    Q_EMIT statusTextChanged();
}

void MyHomePageState::setWaitingDevices(const QStringList &devices)
{
    if (m_waitingDevices == devices)
        return;
    m_waitingDevices = devices;
    Q_EMIT waitingDevicesChanged();
}

void MyHomePageState::setAdbMissing(bool missing)
{
    if (m_adbMissing == missing)
        return;
    m_adbMissing = missing;
    Q_EMIT adbMissingChanged();
}

void MyHomePageState::setDeviceSerials(const QStringList &serials)
{
    if (m_deviceSerials == serials)
        return;
    m_deviceSerials = serials;
    Q_EMIT deviceSerialsChanged();
    Q_EMIT selectedReadyChanged();
}

QString MyHomePageState::adbPath() const { return platform::adbPath(); }
QString MyHomePageState::aaptPath() const { return platform::aaptPath(); }

namespace {
std::optional<QUrl> &manifestOverride()
{
    static std::optional<QUrl> url;
    return url;
}
} // namespace

void MyHomePageState::setManifestUrl(const QUrl &url) { manifestOverride() = url; }

namespace {
bool g_deviceTracking = true;
} // namespace

void MyHomePageState::setDeviceTracking(bool on) { g_deviceTracking = on; }

void MyHomePageState::start()
{
    printLine(aaptPath());
    checkDevice();
}

void MyHomePageState::startDeferred()
{
    brindle::setProgramIcon();
    checkForUpdate();
    // The devices' properties and adb's news of changes: their runs started
    // in the frame that first names the device, and it waited for them.
    m_deferredStarted = true;
    if (m_firstScanDone) {
        readNewIdentities(m_deviceSerials);
        startTracking();
    }
}

void MyHomePageState::startTracking()
{
    if (g_deviceTracking && m_deferredStarted)
        m_tracker.start();
}

QCoro::Task<> MyHomePageState::checkForUpdate()
{
    const QUrl url = manifestOverride().value_or(manifestUrl());
    if (url.isEmpty())
        co_return;
    QPointer self(this);
    std::optional<UpdateOffer> offer;
    try {
        offer = co_await getUpdate(url);
    } catch (const std::exception &e) {
        // The check stays silent: the console only.
        printLine(QStringLiteral("Update check failed: ") + QString::fromUtf8(e.what()));
        co_return;
    }
    if (self && offer)
        Q_EMIT updateAvailable(offer->version, offer->time);
}

namespace {

bool isToolStartError(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ToolStartError &) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

QCoro::Task<> MyHomePageState::checkDevice()
{
    QPointer self(this);
    // Scans may overlap (start-up and the return from the connect screen):
    // the one started last decides the list.
    const quint64 generation = ++m_scanGeneration;
    DeviceScan scan;
    try {
        scan = co_await scanDevices();
    } catch (...) {
        if (self && generation == m_scanGeneration) {
            setDeviceSerials({});
            setWaitingDevices({});
            setAdbMissing(isToolStartError(std::current_exception()));
            reportException(std::current_exception());
            // It tries again by itself, less often while adb is missing.
            self->startTracking();
            self->setFirstScanDone();
        }
        co_return;
    }
    if (!self || generation != m_scanGeneration)
        co_return;
    for (const QString &line : scan.matchedLines)
        printLine(line);
    applyDevices(scan);
    if (!scan.serials.isEmpty())
        setSelectedSerial(scan.serials.first());
    // From now on adb tells of every change itself.
    startTracking();
    setFirstScanDone();
}

void MyHomePageState::setFirstScanDone()
{
    if (m_firstScanDone)
        return;
    m_firstScanDone = true;
    Q_EMIT firstScanDoneChanged();
}

void MyHomePageState::applyDevices(const DeviceScan &scan)
{
    setAdbMissing(false);
    QStringList waiting;
    m_waiting = scan.waiting;
    for (const DeviceScan::Waiting &device : scan.waiting)
        waiting.append(describeWaitingDevice(device));
    setWaitingDevices(waiting);
    m_devicesKnown = true;
    m_devices.setDevices(scan);
    readNewIdentities(scan.serials);
    setDeviceSerials(scan.serials);
    // Also when only the waiting devices changed.
    Q_EMIT selectedReadyChanged();
}

void MyHomePageState::readNewIdentities(const QStringList &serials)
{
    if (!g_deviceTracking || !m_deferredStarted)
        return;
    for (const QString &serial : serials) {
        if (!m_identityAsked.contains(serial))
            readIdentity(serial);
    }
}

QCoro::Task<> MyHomePageState::readIdentity(QString serial)
{
    QPointer self(this);
    m_identityAsked.insert(serial);
    QMap<QString, QString> properties;
    try {
        properties = co_await readDeviceProperties(serial);
    } catch (const Failure &e) {
        // The desk shows the serial alone; it is asked again when it comes back.
        printLine(QStringLiteral("Reading the properties of %1: %2").arg(serial, e.message()));
        if (self)
            m_identityAsked.remove(serial);
        co_return;
    }
    if (!self)
        co_return;
    const DeviceIdentity identity = deviceIdentity(properties);
    m_devices.setIdentity(serial, identity);
    m_results.setModel(serial, identity.model);
}

bool MyHomePageState::selectedWaiting() const { return !notReadyReason(m_selectedSerial).isEmpty(); }

QString MyHomePageState::notReadyReason(const QString &serial) const
{
    for (const DeviceScan::Waiting &device : m_waiting) {
        if (device.serial == serial)
            return QStringLiteral("not installed, the device is %1: %2")
                .arg(device.state.section(QStringLiteral(" ("), 0, 0), waitingDeviceAdvice(device.state));
    }
    return {};
}

bool MyHomePageState::refuseIfGone()
{
    if (selectedReady())
        return false;
    reportError(QStringLiteral("%1 is not ready: connect it again, or pick another device").arg(m_selectedSerial));
    return true;
}

QCoro::Task<std::optional<DevicePackageInfo>> MyHomePageState::loadDevicePackageInfo(QString packageName)
{
    co_return co_await findInstalledPackage(m_selectedSerial, packageName);
}

MyHomePageState::BatchRun *MyHomePageState::startBatch(bool severalDevices)
{
    // A child: it goes with this state, and the operation stops with it.
    auto *run = new BatchRun(this);
    run->severalDevices = severalDevices;
    connect(&run->progress, &Progress::status, this, &MyHomePageState::setStatusText);
    connect(&run->progress, &Progress::consoleLine, this, [](const QString &line) { printLine(line); });
    connect(&run->progress, &Progress::itemFinished, run,
            [this, run](const ItemResult &result) { reportItem(run, result); });
    if (severalDevices) {
        connect(&run->progress, &Progress::itemStarted, &m_results, &BatchResultsModel::started);
        connect(&run->progress, &Progress::itemFinished, &m_results, &BatchResultsModel::finished);
    }
    m_running.append(run);
    connect(run, &QObject::destroyed, this, [this] {
        m_running.removeIf([](const QPointer<BatchRun> &r) { return r.isNull(); });
        Q_EMIT busyChanged();
    });
    Q_EMIT busyChanged();
    return run;
}

void MyHomePageState::reportItem(BatchRun *run, const ItemResult &result)
{
    if (result.outcome != ItemResult::Outcome::Failed)
        return;
    // On one device the line names it after the file; several put it in front.
    const QString line = run->severalDevices ? printError(installFailureWhat(result, false), result.serial)
                                             : printError(installFailureWhat(result, run->install));
    if (run->firstFailure < 0)
        run->firstFailure = ConsoleLog::instance()->lastSequence();
    if (run->severalDevices)
        m_results.setLogLine(result.item, result.serial, ConsoleLog::instance()->lastSequence());
    if (run->install) {
        run->failures.append(result);
        run->failureLines.append(ConsoleLog::instance()->lastSequence());
    }
    setStatusText(line);
}

void MyHomePageState::stop()
{
    for (const QPointer<BatchRun> &run : std::as_const(m_running)) {
        if (run)
            run->stopSignal.stop();
    }
}

namespace {

// What happened, beside the closing message's count of files.
QString countsText(int installed, int skipped)
{
    QStringList parts;
    if (installed > 0)
        parts.append(QStringLiteral("%1 installed").arg(installed));
    if (skipped > 0)
        parts.append(QStringLiteral("%1 skipped").arg(skipped));
    return parts.join(QStringLiteral(", "));
}

} // namespace

void MyHomePageState::endBatch(BatchRun *run, const std::optional<QString> &done, int failed, const QString &counts)
{
    const qsizetype firstFailure = run->firstFailure;
    const bool severalDevices = run->severalDevices;
    const QVariantList problems =
        run->install ? InstallProblemsState::rowsOf(run->failures, run->failureLines) : QVariantList();
    delete run;
    // A batch that threw keeps the step it stopped at in the status line.
    if (!done)
        return;
    setStatusText(QString());
    QString text = failed == 0 ? *done : *done + QStringLiteral(" (%1 failed)").arg(failed);
    if (!counts.isEmpty())
        text += u' ' + counts;
    if (severalDevices)
        Q_EMIT batchResultsReady(text);
    else if (failed == 0)
        showMessage(text);
    else if (!problems.isEmpty())
        Q_EMIT installFailed(text, problems);
    else
        Q_EMIT batchFailed(text, firstFailure);
}

QStringList MyHomePageState::installableExtensions()
{
    return {QStringLiteral("apk"), QStringLiteral("apks"), QStringLiteral("xapk"), QStringLiteral("apkm")};
}

QCoro::Task<> MyHomePageState::installApks()
{
    QPointer self(this);
    if (refuseIfGone())
        co_return;
    const auto chosen = co_await FileChooser::instance()->choose(installableExtensions(), true);
    if (!self || !chosen)
        co_return;
    const QStringList none; // a variable: no temporary inside co_await (g++ 12)
    co_await installPaths(*chosen, none);
}

QCoro::Task<> MyHomePageState::installPaths(QStringList paths, QStringList notFiles)
{
    QPointer self(this);
    BatchRun *run = startBatch(false);
    run->install = true;
    for (const QString &item : std::as_const(notFiles)) {
        ItemResult notAFile{item, ItemResult::Outcome::Failed,
                            QStringLiteral("not a file on this computer, not installable")};
        notAFile.serial = m_selectedSerial;
        reportItem(run, notAFile);
    }
    const auto summary = co_await orReport(brindle::installApks(paths, m_target, &run->progress, &run->stopSignal));
    if (!self)
        co_return; // the run went with this state
    if (!summary) {
        endBatch(run, std::nullopt, 0);
        co_return;
    }
    const int failed = summary->failed + int(notFiles.size());
    const QString text = summary->stopped
        ? QStringLiteral("Install stopped after %1 files!").arg(summary->results.size() + notFiles.size())
        : QStringLiteral("Install done %1 files!").arg(paths.size() + notFiles.size());
    endBatch(run, text, failed, countsText(summary->done, summary->skipped));
}

QCoro::Task<> MyHomePageState::installOnDevices(QStringList serials)
{
    QPointer self(this);
    if (serials.isEmpty()) {
        reportError(QStringLiteral("no device is ready"));
        co_return;
    }
    if (refuseWhileResultsRun())
        co_return;
    const auto chosen = co_await FileChooser::instance()->choose(installableExtensions(), true);
    if (!self || !chosen || refuseWhileResultsRun())
        co_return;
    // The devices adb lists but that are not ready get a column too: the
    // table then says why nothing reached them.
    QStringList all = serials;
    for (const DeviceScan::Waiting &device : std::as_const(m_waiting)) {
        if (!all.contains(device.serial))
            all.append(device.serial);
    }
    QList<BatchResultsModel::Device> columns;
    QList<DeviceJobs> jobs;
    for (const QString &serial : std::as_const(all)) {
        columns.append({serial, m_devices.modelOf(serial)});
        DeviceJobs device{serial, {}};
        for (const QString &path : *chosen)
            device.files.append(InstallJob{path, Remedy::None, {}});
        jobs.append(device);
    }
    m_results.reset(*chosen, columns);
    co_await runOnDevices(jobs, QStringLiteral("Install"));
}

bool MyHomePageState::refuseWhileResultsRun()
{
    if (!m_resultsRunning)
        return false;
    // One table at a time: a second batch would mix its cells into it.
    reportError(QStringLiteral("a batch on several devices is running: wait for its end, or stop it"));
    return true;
}

QCoro::Task<> MyHomePageState::retryFailed()
{
    if (refuseWhileResultsRun())
        co_return;
    const QList<DeviceJobs> jobs = m_results.takeFailedForRetry();
    if (jobs.isEmpty())
        co_return;
    co_await runOnDevices(jobs, QStringLiteral("Retry"));
}

void MyHomePageState::setResultsRunning(bool running)
{
    if (m_resultsRunning == running)
        return;
    m_resultsRunning = running;
    Q_EMIT resultsRunningChanged();
}

QCoro::Task<> MyHomePageState::runOnDevices(QList<DeviceJobs> jobs, QString what)
{
    QPointer self(this);
    BatchRun *run = startBatch(true);
    setResultsRunning(true);
    QList<DeviceJobs> ready;
    int notReady = 0;
    int files = 0;
    for (const DeviceJobs &device : std::as_const(jobs)) {
        files = std::max(files, int(device.files.size()));
        const QString why = notReadyReason(device.serial);
        // Until a list is read, every device is taken as there.
        if (why.isEmpty() && (!m_devicesKnown || m_deviceSerials.contains(device.serial))) {
            ready.append(device);
            continue;
        }
        for (const InstallJob &job : device.files) {
            ItemResult result{job.path, ItemResult::Outcome::Failed,
                              why.isEmpty() ? QStringLiteral("not installed, the device is not connected") : why};
            result.serial = device.serial;
            result.packageName = job.packageName;
            Q_EMIT run->progress.itemFinished(result);
            ++notReady;
        }
    }
    const auto summary = co_await orReport(brindle::installOnDevices(ready, &run->progress, &run->stopSignal));
    if (!self)
        co_return;
    setResultsRunning(false);
    if (!summary) {
        endBatch(run, std::nullopt, 0);
        co_return;
    }
    const int devices = int(jobs.size());
    const QString text = summary->stopped
        ? QStringLiteral("%1 stopped after %2 files on %3 devices!").arg(what).arg(summary->finished).arg(devices)
        : QStringLiteral("%1 done %2 files on %3 devices!").arg(what).arg(files).arg(devices);
    endBatch(run, text, summary->failed + notReady, countsText(summary->done, summary->skipped));
}

void MyHomePageState::copyReport()
{
    QGuiApplication::clipboard()->setText(reportCsv(m_results.reportRows()));
    showMessage(QStringLiteral("Report copied (CSV)"));
}

QCoro::Task<> MyHomePageState::saveReportAs()
{
    QPointer self(this);
    const QList<QPair<QString, QString>> types{{QStringLiteral("CSV files"), QStringLiteral("csv")},
                                               {QStringLiteral("JSON files"), QStringLiteral("json")}};
    const QString name = QStringLiteral("install-report");
    const auto chosen = co_await FileChooser::instance()->chooseSaveFile(types, name);
    if (!self || !chosen)
        co_return;
    if (chosen->mustBeNew && QFileInfo::exists(chosen->path)) {
        reportError(QStringLiteral("%1 exists already: save the report under another name").arg(chosen->path));
        co_return;
    }
    saveReport(chosen->path, chosen->type == 1);
}

bool MyHomePageState::saveReport(const QString &path, bool json)
{
    if (path.endsWith(QLatin1String(".json"), Qt::CaseInsensitive))
        json = true;
    else if (path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        json = false;
    const QByteArray bytes = json ? reportJson(m_results.reportRows()) : reportCsv(m_results.reportRows()).toUtf8();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        reportError(QStringLiteral("cannot save the report to %1: %2").arg(path, file.errorString()));
        return false;
    }
    showMessage(QStringLiteral("Report saved to %1").arg(path));
    return true;
}

QCoro::Task<> MyHomePageState::installDropped(QList<QUrl> urls)
{
    // Local files go in as the dialog would hand them over, whatever they
    // are (the installer reports what it cannot install); a web address is
    // reported here and counted with them.
    if (refuseIfGone())
        co_return;
    QStringList paths, remote;
    for (const QUrl &url : urls) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
        else
            remote.append(url.toDisplayString());
    }
    if (!paths.isEmpty() || !remote.isEmpty())
        co_await installPaths(paths, remote);
}

QString MyHomePageState::modelOf(const QString &serial) const
{
    const QString model = m_devices.modelOf(serial);
    return model.isEmpty() ? m_deviceModels.value(serial).toString() : model;
}

QCoro::Task<> MyHomePageState::loadDeviceModels()
{
    QPointer self(this);
    const auto models = co_await orReport(readDeviceModels());
    if (!self || !models)
        co_return;
    QVariantMap shown;
    // adb writes the model's blanks as underscores ("Pixel_7_Pro").
    for (auto it = models->cbegin(); it != models->cend(); ++it)
        shown.insert(it.key(), QString(it.value()).replace(QLatin1Char('_'), QLatin1Char(' ')));
    m_deviceModels = shown;
    Q_EMIT deviceModelsChanged();
}

QCoro::Task<> MyHomePageState::loadShell()
{
    QPointer self(this);
    if (refuseIfGone())
        co_return;
    const QStringList extensions(QStringLiteral("txt"));
    const auto chosen = co_await FileChooser::instance()->choose(extensions, false);
    if (!self || !chosen || chosen->isEmpty())
        co_return;
    const QString path = chosen->first();

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        reportError(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        co_return;
    }
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(QStringConverter::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        reportError(QStringLiteral("%1 is not valid UTF-8 text; nothing was run").arg(path));
        co_return;
    }

    BatchRun *run = startBatch(false);
    const auto summary = co_await orReport(runScript(text, m_target, &run->progress, &run->stopSignal));
    if (!self)
        co_return;
    if (!summary) {
        endBatch(run, std::nullopt, 0);
        co_return;
    }
    endBatch(run, summary->stopped ? QStringLiteral("Shell stopped!") : QStringLiteral("Shell completed!"),
             summary->failed);
}
