// SPDX-License-Identifier: Apache-2.0
#include "batchcontrol.h"

#include "devicedesk.h"
#include "filechooser.h"
#include "install/batchreport.h"
#include "install/installproblems.h"
#include "installproblemsstate.h"
#include "script/scriptrunner.h"
#include "tools/console.h"
#include "tools/consolelog.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QStringDecoder>

using namespace brindle;

// Runs installs and scripts as coroutines, on one device or on several. An entry point gathers its
// files, takes a BatchRun from startBatch(), hands the run's progress and stop signal to the
// operation and passes the outcome to endBatch(), which deletes the run. Failures come back
// through reportItem(), which prints them and remembers their log lines. Runs on several devices
// also fill m_results, and m_resultsRunning keeps those to one at a time. Where work follows a
// co_await, a QPointer tells whether this object still exists.
BatchControl::BatchControl(DeviceDesk *desk, QObject *parent)
    : StateBase(parent)
    , m_desk(desk)
{
    // An identity may be read after the table was set up; this fills in the heading then.
    // setModel() ignores a serial the table doesn't have.
    connect(desk, &DeviceDesk::identityRead, &m_results, &BatchResultsModel::setModel);
}

void BatchControl::setStatusText(const QString &text)
{
    m_statusText = limitForDisplay(text);
    Q_EMIT statusTextChanged();
}

BatchControl::BatchRun *BatchControl::startBatch(bool severalDevices)
{
    // A child: it goes with this state, and the operation stops with it.
    auto *run = new BatchRun(this);
    run->severalDevices = severalDevices;
    connect(&run->progress, &Progress::status, this, &BatchControl::setStatusText);
    connect(&run->progress, &Progress::consoleLine, this, [](const QString &line) { printLine(line); });
    // The run is the context object, so the connection ends with it and the captured pointer can't
    // be used after the delete in endBatch().
    connect(&run->progress, &Progress::itemFinished, run,
            [this, run](const ItemResult &result) { reportItem(run, result); });
    // These come after the connection to reportItem(), and Qt calls slots in connection order: a
    // failed cell has its log line before finished() sets its state. finished() leaves the log
    // line alone.
    if (severalDevices) {
        connect(&run->progress, &Progress::itemStarted, &m_results, &BatchResultsModel::started);
        connect(&run->progress, &Progress::itemFinished, &m_results, &BatchResultsModel::finished);
    }
    m_running.append(run);
    // Qt clears QPointers before it emits destroyed, so the entry to remove is found by being
    // null, not by comparing addresses.
    connect(run, &QObject::destroyed, this, [this] {
        m_running.removeIf([](const QPointer<BatchRun> &r) { return r.isNull(); });
        Q_EMIT busyChanged();
    });
    Q_EMIT busyChanged();
    return run;
}

void BatchControl::reportItem(BatchRun *run, const ItemResult &result)
{
    // Done before the outcome is looked at, so devices where items succeeded count too. Items that
    // ran on A, A and B leave the list A, B, which deviceNote() turns into words.
    if (!run->severalDevices && !result.serial.isEmpty() && !run->serials.contains(result.serial))
        run->serials.append(result.serial);
    if (result.outcome != ItemResult::Outcome::Failed)
        return;
    // On one device the line names it after the file; several put it in front.
    const QString line = run->severalDevices ? printError(installFailureWhat(result, false), result.serial)
                                             : printError(installFailureWhat(result, run->install));
    // The sequence is read right after printError(), so that it belongs to the line just printed;
    // printing anything in between would point the reader to another line. Later failures leave
    // the first one in place.
    if (run->firstFailure < 0)
        run->firstFailure = ConsoleLog::instance()->lastSequence();
    if (run->severalDevices)
        m_results.setLogLine(result.item, result.serial, ConsoleLog::instance()->lastSequence());
    // Both lists grow together: entry i of failureLines is the log line of entry i of failures.
    // endBatch() hands them on as a pair.
    if (run->install) {
        run->failures.append(result);
        run->failureLines.append(ConsoleLog::instance()->lastSequence());
    }
    setStatusText(line);
}

// Only asks the operations to stop, on one device and on several alike. A run leaves m_running
// when its operation has returned and endBatch() deletes it.
void BatchControl::stop()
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
    // 3 and 1 give "3 installed, 1 skipped". Two zeros give an empty text, which the callers leave
    // out of the closing message.
    return parts.join(QStringLiteral(", "));
}

} // namespace

QString deviceNote(const QStringList &serials, const BatchSummary &summary, const QString &items)
{
    QStringList parts;
    // A single device is the normal case and isn't named. Serials A and B give "on A, then B".
    if (serials.size() > 1)
        parts.append(QStringLiteral("on ") + serials.join(QStringLiteral(", then ")));
    // The number goes into the caller's wording first, then the reason in front of it: 2 items not
    // reached read as the reason, a comma and "2 files not installed".
    if (summary.notReached > 0)
        parts.append(QStringLiteral("%1, %2").arg(summary.deviceGone, items.arg(summary.notReached)));
    return parts.join(QStringLiteral("; "));
}

void BatchControl::endBatch(BatchRun *run, const std::optional<QString> &done, int failed, const QString &counts)
{
    // Copied out because the run is deleted before the closing message is sent, and these values
    // are needed to choose and fill it.
    const qsizetype firstFailure = run->firstFailure;
    const bool severalDevices = run->severalDevices;
    const QVariantList problems =
        run->install ? InstallProblemsState::rowsOf(run->failures, run->failureLines) : QVariantList();
    // Deleting the run takes it out of m_running and emits busyChanged(), so the signals below go
    // out when this run no longer counts as busy. Callers must not touch their run pointer after
    // endBatch() either.
    delete run;
    // A batch that threw keeps the step it stopped at in the status line.
    if (!done)
        return;
    setStatusText(QString());
    // "Install done 5 files!" with 2 failures and the counts "3 installed" becomes "Install done 5
    // files! (2 failed) 3 installed".
    QString text = failed == 0 ? *done : *done + QStringLiteral(" (%1 failed)").arg(failed);
    if (!counts.isEmpty())
        text += u' ' + counts;
    // The results table takes precedence, failures or not. On one device a clean end is a plain
    // message, a failed install opens with its problem rows, and what remains, such as a failed
    // script, leads to the log line of its first failure.
    if (severalDevices)
        Q_EMIT batchResultsReady(text);
    else if (failed == 0)
        showMessage(text);
    else if (!problems.isEmpty())
        Q_EMIT installFailed(text, problems);
    else
        Q_EMIT batchFailed(text, firstFailure);
}

QStringList BatchControl::installableExtensions()
{
    return {QStringLiteral("apk"), QStringLiteral("apks"), QStringLiteral("xapk"), QStringLiteral("apkm")};
}

QCoro::Task<> BatchControl::installApks()
{
    QPointer self(this);
    if (m_desk->refuseIfGone())
        co_return;
    const auto chosen = co_await FileChooser::instance()->choose(installableExtensions(), true);
    if (!self || !chosen)
        co_return;
    const QStringList none; // a variable: no temporary inside co_await (g++ 12)
    co_await installPaths(*chosen, none);
}

// The lists are taken by value: the coroutine keeps its own copies, while references could dangle
// once it suspends and the caller's arguments are gone.
QCoro::Task<> BatchControl::installPaths(QStringList paths, QStringList notFiles)
{
    QPointer self(this);
    BatchRun *run = startBatch(false);
    // Set before the first item is reported, since reportItem() reads it to decide whether to
    // collect failures for the problem rows.
    run->install = true;
    // Taken now: the device the user gave this batch, whatever the program
    // selects while it runs.
    const Target target = m_desk->target();
    for (const QString &item : std::as_const(notFiles)) {
        ItemResult notAFile{item, ItemResult::Outcome::Failed,
                            QStringLiteral("not a file on this computer, not installable")};
        // With the serial set, reportItem() also records this device, so it comes first in the
        // closing note if the run moves on to another one.
        notAFile.serial = target->serial;
        reportItem(run, notAFile);
    }
    const auto summary = co_await orReport(brindle::installApks(paths, target, &run->progress, &run->stopSignal));
    if (!self)
        co_return; // the run went with this state
    if (!summary) {
        endBatch(run, std::nullopt, 0);
        co_return;
    }
    // The summary covers only the paths given to the installer, so the items refused above are
    // added here and in the file counts below. Three paths and one web address end as "Install
    // done 4 files!".
    const int failed = summary->failed + int(notFiles.size());
    const QString text = summary->stopped
        ? QStringLiteral("Install stopped after %1 files!").arg(summary->results.size() + notFiles.size())
        : QStringLiteral("Install done %1 files!").arg(paths.size() + notFiles.size());
    QStringList counts;
    if (const QString c = countsText(summary->done, summary->skipped); !c.isEmpty())
        counts.append(c);
    // The wording keeps its %1 for deviceNote() to fill in; only the choice between singular and
    // plural is made here.
    if (const QString note = deviceNote(run->serials, *summary,
                                        summary->notReached == 1 ? QStringLiteral("%1 file not installed")
                                                                 : QStringLiteral("%1 files not installed"));
        !note.isEmpty())
        counts.append(note);
    // Counts and device note are separated by a semicolon, as in "2 installed, 1 skipped; on A,
    // then B".
    endBatch(run, text, failed, counts.join(QStringLiteral("; ")));
}

QCoro::Task<> BatchControl::installOnDevices(QStringList serials)
{
    QPointer self(this);
    if (serials.isEmpty()) {
        reportError(QStringLiteral("no device is ready"));
        co_return;
    }
    if (refuseWhileResultsRun())
        co_return;
    const auto chosen = co_await FileChooser::instance()->choose(installableExtensions(), true);
    // Asked again because another batch may have started while the dialog was open. From here to
    // setResultsRunning(true) in runOnDevices() nothing suspends, as a QCoro task starts running
    // at once, so no second batch can slip in between.
    if (!self || !chosen || refuseWhileResultsRun())
        co_return;
    // The devices adb lists but that are not ready get a column too: the
    // table then says why nothing reached them.
    QStringList all = serials;
    for (const DeviceScan::Waiting &device : m_desk->waiting()) {
        if (!all.contains(device.serial))
            all.append(device.serial);
    }
    QList<BatchResultsModel::Device> columns;
    QList<DeviceJobs> jobs;
    for (const QString &serial : std::as_const(all)) {
        columns.append({serial, m_desk->devices()->modelOf(serial)});
        // Devices that aren't ready get jobs as well; runOnDevices() sorts them out and reports
        // each of their files as failed.
        DeviceJobs device{serial, {}};
        for (const QString &path : *chosen)
            device.files.append(InstallJob{path, Remedy::None, {}});
        jobs.append(device);
    }
    // Must come before the run: started() and finished() look cells up by file and serial, and
    // drop what the table doesn't know.
    m_results.reset(*chosen, columns);
    co_await runOnDevices(jobs, QStringLiteral("Install"));
}

bool BatchControl::refuseWhileResultsRun()
{
    if (!m_resultsRunning)
        return false;
    // One table at a time: a second batch would mix its cells into it.
    reportError(QStringLiteral("a batch on several devices is running: wait for its end, or stop it"));
    return true;
}

QCoro::Task<> BatchControl::retryFailed()
{
    // Asked before the jobs are taken, because takeFailedForRetry() sets the failed cells back to
    // waiting. A refusal after it would leave them waiting for a run that never comes.
    if (refuseWhileResultsRun())
        co_return;
    const QList<DeviceJobs> jobs = m_results.takeFailedForRetry();
    if (jobs.isEmpty())
        co_return;
    // Nothing of this object is used after the wait, so no QPointer is needed here.
    co_await runOnDevices(jobs, QStringLiteral("Retry"));
}

void BatchControl::setResultsRunning(bool running)
{
    if (m_resultsRunning == running)
        return;
    m_resultsRunning = running;
    Q_EMIT resultsRunningChanged();
}

QCoro::Task<> BatchControl::runOnDevices(QList<DeviceJobs> jobs, QString what)
{
    QPointer self(this);
    BatchRun *run = startBatch(true);
    setResultsRunning(true);
    QList<DeviceJobs> ready;
    int notReady = 0;
    int files = 0;
    for (const DeviceJobs &device : std::as_const(jobs)) {
        // The message names the longest list, not the sum: a retry of 3 files on one device and 1
        // on another says "3 files on 2 devices".
        files = std::max(files, int(device.files.size()));
        const QString why = m_desk->notReadyReason(device.serial);
        // Until a list is read, every device is taken as there.
        if (why.isEmpty() && (!m_desk->devicesKnown() || m_desk->deviceSerials().contains(device.serial))) {
            ready.append(device);
            continue;
        }
        for (const InstallJob &job : device.files) {
            ItemResult result{job.path, ItemResult::Outcome::Failed,
                              why.isEmpty() ? QStringLiteral("not installed, the device is not connected") : why};
            result.serial = device.serial;
            // The package name is kept in the result, from where a later retry takes it into its
            // new job.
            result.packageName = job.packageName;
            // Sent through the run's own signal so that the log and the table both receive it,
            // just as for a result from the installer. A device with 2 files adds 2 to notReady.
            Q_EMIT run->progress.itemFinished(result);
            ++notReady;
        }
    }
    const auto summary = co_await orReport(brindle::installOnDevices(ready, &run->progress, &run->stopSignal));
    if (!self)
        co_return;
    // Cleared before endBatch(), also when the operation threw: whoever answers the closing signal
    // with a retry would otherwise be refused.
    setResultsRunning(false);
    if (!summary) {
        endBatch(run, std::nullopt, 0);
        co_return;
    }
    const int devices = int(jobs.size());
    const QString text = summary->stopped
        ? QStringLiteral("%1 stopped after %2 files on %3 devices!").arg(what).arg(summary->finished).arg(devices)
        : QStringLiteral("%1 done %2 files on %3 devices!").arg(what).arg(files).arg(devices);
    // The operation was given only the ready devices, so its failures don't include those counted
    // in notReady.
    endBatch(run, text, summary->failed + notReady, countsText(summary->done, summary->skipped));
}

void BatchControl::copyReport()
{
    QGuiApplication::clipboard()->setText(reportCsv(m_results.reportRows()));
    showMessage(QStringLiteral("Report copied (CSV)"));
}

QCoro::Task<> BatchControl::saveReportAs()
{
    QPointer self(this);
    const QList<QPair<QString, QString>> types{{QStringLiteral("CSV files"), QStringLiteral("csv")},
                                               {QStringLiteral("JSON files"), QStringLiteral("json")}};
    const QString name = QStringLiteral("install-report");
    const auto chosen = co_await FileChooser::instance()->chooseSaveFile(types, name);
    if (!self || !chosen)
        co_return;
    // Checked only when the chooser asks for a new name. Otherwise saveReport() replaces the file
    // that is there.
    if (chosen->mustBeNew && QFileInfo::exists(chosen->path)) {
        reportError(QStringLiteral("%1 exists already: save the report under another name").arg(chosen->path));
        co_return;
    }
    // The type is a position in the list above, where 1 is JSON.
    saveReport(chosen->path, chosen->type == 1);
}

bool BatchControl::saveReport(const QString &path, bool json)
{
    // The file name's ending wins over the type chosen: "report.json" is written as JSON even with
    // CSV selected, while "report.txt" keeps the chosen type.
    if (path.endsWith(QLatin1String(".json"), Qt::CaseInsensitive))
        json = true;
    else if (path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        json = false;
    const QByteArray bytes = json ? reportJson(m_results.reportRows()) : reportCsv(m_results.reportRows()).toUtf8();
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and puts it in place in commit(), so a failure at any
    // of the three steps leaves an earlier report as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        reportError(QStringLiteral("cannot save the report to %1: %2").arg(path, file.errorString()));
        return false;
    }
    showMessage(QStringLiteral("Report saved to %1").arg(path));
    return true;
}

QCoro::Task<> BatchControl::installDropped(QList<QUrl> urls)
{
    // Local files go in as the dialog would hand them over, whatever they
    // are (the installer reports what it cannot install); a web address is
    // reported here and counted with them.
    if (m_desk->refuseIfGone())
        co_return;
    QStringList paths, remote;
    for (const QUrl &url : urls) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
        else
            remote.append(url.toDisplayString());
    }
    // A drop without any address starts no batch, so no "0 files" message appears.
    if (!paths.isEmpty() || !remote.isEmpty())
        co_await installPaths(paths, remote);
}

QCoro::Task<> BatchControl::loadShell()
{
    QPointer self(this);
    if (m_desk->refuseIfGone())
        co_return;
    const QStringList extensions(QStringLiteral("txt"));
    const auto chosen = co_await FileChooser::instance()->choose(extensions, false);
    // The check for an empty list protects first() below.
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
    // decode() returns a proxy that does its work when converted to QString. With auto here,
    // hasError() would be asked before anything was decoded.
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        reportError(QStringLiteral("%1 is not valid UTF-8 text; nothing was run").arg(path));
        co_return;
    }

    // Started only after the whole file was read and decoded, so a bad file can't leave a script
    // half run.
    BatchRun *run = startBatch(false);
    const Target target = m_desk->target();
    const auto summary = co_await orReport(runScript(text, target, &run->progress, &run->stopSignal));
    if (!self)
        co_return;
    if (!summary) {
        endBatch(run, std::nullopt, 0);
        co_return;
    }
    // The run's install flag was left false, so there are no problem rows and failed lines lead to
    // the log.
    endBatch(
        run, summary->stopped ? QStringLiteral("Shell stopped!") : QStringLiteral("Shell completed!"), summary->failed,
        deviceNote(run->serials, *summary,
                   summary->notReached == 1 ? QStringLiteral("%1 line not run") : QStringLiteral("%1 lines not run")));
}
