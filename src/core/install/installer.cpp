// SPDX-License-Identifier: Apache-2.0
#include "install/installer.h"

#include "install/deviceturns.h"
#include "install/apkmanifest.h"
#include "install/apkset.h"
#include "tools/commands.h"
#include "install/installproblems.h"
#include "tools/lines.h"
#include "apps/packages.h"
#include "tools/validation.h"
#include "install/versioncode.h"
#include "install/ziparchive.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QCoroSignal>

#include <QHash>
#include <QTimer>

#include <chrono>
#include <deque>
#include <memory>
#include <variant>
#include <vector>

namespace brindle {

namespace {

using Outcome = ItemResult::Outcome;

ItemResult failedItem(const QString &path, const QString &reason) { return ItemResult{path, Outcome::Failed, reason}; }

// Whoever started the batch has gone: nothing more was sent for the file.
ItemResult abandoned(const QString &path) { return ItemResult{path, Outcome::NotRun}; }

// Hears when a manifest that another device's run reads is there.
class PendingRead : public QObject {
    Q_OBJECT

Q_SIGNALS:
    void done();
};

// The manifests of a batch's files, each read once however many devices
// take the file: the first run to need it reads it, the others wait.
class ManifestReads {
public:
    // `key` names the file as the user chose it, `apk` what aapt2 reads.
    QCoro::Task<ToolResult> dump(QString key, QString apk, QPointer<StopSignal> stop);

private:
    struct Entry {
        PendingRead pending;
        bool finished = false;
        ToolResult result;
        std::exception_ptr error;
    };
    QHash<QString, std::shared_ptr<Entry>> m_entries;
};

QCoro::Task<ToolResult> ManifestReads::dump(QString key, QString apk, QPointer<StopSignal> stop)
{
    std::shared_ptr<Entry> entry = m_entries.value(key);
    if (!entry) {
        entry = std::make_shared<Entry>();
        m_entries.insert(key, entry);
        try {
            entry->result = co_await runTool(commands::manifestDump(apk), stop);
        } catch (...) {
            entry->error = std::current_exception();
        }
        entry->finished = true;
        Q_EMIT entry->pending.done();
    }
    while (!entry->finished)
        co_await qCoro(&entry->pending, &PendingRead::done);
    if (entry->error)
        std::rethrow_exception(entry->error);
    // A copy: QCoro moves from what co_return names, and the others want it too.
    ToolResult copy = entry->result;
    co_return copy;
}

// What a batch learns about its device once and uses for every file.
struct DeviceFacts {
    std::optional<QStringList> abis; // in the splits' spelling
    bool sdkAsked = false;
    std::optional<int> sdk;
    // Shared by the devices of one batch; none: each file read where it runs.
    std::shared_ptr<ManifestReads> manifests;
};

QCoro::Task<ToolResult> readManifest(QString path, QString apk, DeviceFacts &facts, QPointer<StopSignal> stop)
{
    if (facts.manifests)
        co_return co_await facts.manifests->dump(path, apk, stop);
    co_return co_await runTool(commands::manifestDump(apk), stop);
}

ItemResult refusedItem(const QString &path, const QString &reason, InstallProblem problem)
{
    ItemResult result = failedItem(path, reason);
    result.problem = std::move(problem);
    return result;
}

// The table's problem for `code`, as the program's own finding (no code:
// adb did not say it).
InstallProblem foundBeforeAdb(QStringView code)
{
    InstallProblem problem = explainInstallFailure(code).value_or(InstallProblem{});
    problem.code.clear();
    return problem;
}

// The device's API level, asked once a batch; nothing when it cannot be read.
QCoro::Task<std::optional<int>> deviceSdk(QString serial, DeviceFacts &facts, QPointer<StopSignal> stop)
{
    if (!facts.sdkAsked) {
        facts.sdkAsked = true;
        const Command getprop = commands::getprop(serial, QString::fromLatin1(commands::sdkProperty));
        const ToolResult sdk = co_await runTool(getprop, stop);
        bool ok = false;
        const int level = sdk.standardOutput.trimmed().toInt(&ok);
        if (!sdk.failed() && ok && level > 0)
            facts.sdk = level;
    }
    co_return facts.sdk;
}

// How the comparison with the installed package ended: with the file's end
// (skipped or failed), or with the go-ahead and the package's name.
struct Verdict {
    Verdict(std::optional<ItemResult> end_, QString packageName_ = {}, ManifestFacts manifest_ = {},
            qint64 versionCode_ = 0)
        : end(std::move(end_))
        , packageName(std::move(packageName_))
        , manifest(std::move(manifest_))
        , versionCode(versionCode_)
    { }
    std::optional<ItemResult> end;
    QString packageName;
    ManifestFacts manifest;
    qint64 versionCode = 0; // the APK's
};

// Reads the APK's manifest (`apk`, the file itself or a set's base) and the
// installed package; `path` is the file as the user chose it. `setBase`:
// `apk` is what a set offers as its base; `allowOlder`: no skip (the user
// asked for the older build).
QCoro::Task<Verdict> compareWithDevice(QString path, QString apk, QString serial, DeviceFacts &facts,
                                       QPointer<Progress> progress, QPointer<StopSignal> stop, bool setBase = false,
                                       bool allowOlder = false)
{
    const ToolResult dump = co_await readManifest(path, apk, facts, stop);
    if (!progress)
        co_return Verdict{abandoned(path)};
    if (dump.failed())
        co_return Verdict{
            failedItem(path, QStringLiteral("cannot read its manifest: %1").arg(dump.combinedOutput().trimmed()))};
    const ApkManifestInfo manifest = getPackageInfor(dump.standardOutput);
    const ManifestFacts manifestFacts = readManifestFacts(dump.standardOutput);
    // The look-up prints nothing, so the manifest's line goes first either way.
    Q_EMIT progress->consoleLine(manifest.toCompactJson());
    const auto packageName = manifest.value(QStringLiteral("packagename"));
    if (!packageName || packageName->isEmpty())
        co_return Verdict{failedItem(path, QStringLiteral("its manifest names no package"))};
    if (setBase && !manifestFacts.split.isEmpty()) {
        InstallProblem problem;
        problem.cause = QStringLiteral("the set has no base APK, only the split %1").arg(manifestFacts.split);
        problem.whatToDo = QStringLiteral("take the whole set as it was built, with its base APK");
        co_return Verdict{refusedItem(path, problem.cause, problem)};
    }

    const std::optional<DevicePackageInfo> installed = co_await findInstalledPackage(serial, *packageName, stop);
    if (!progress)
        co_return Verdict{abandoned(path)};
    Q_EMIT progress->consoleLine(installed ? installed->toCompactJson() : QStringLiteral("null"));
    const QString apkVersion = manifest.value(QStringLiteral("version")).value_or(QStringLiteral("0"));
    const auto apkCode = parseVersionCode(apkVersion);
    if (installed) {
        const QString deviceVersion = installed->value(QStringLiteral("versionCode")).value_or(QString());
        const auto deviceCode = parseVersionCode(deviceVersion);
        if (!apkCode || !deviceCode)
            co_return Verdict{failedItem(path,
                                         QStringLiteral("version code is not a number (APK \"%1\", device \"%2\")")
                                             .arg(apkVersion, deviceVersion))};
        if (*deviceCode >= *apkCode && !allowOlder) {
            const QString why =
                skipReason(installed->value(QStringLiteral("versionName")).value_or(QString()), *deviceCode, *apkCode);
            Q_EMIT progress->consoleLine(QStringLiteral("ignore ") + path);
            Q_EMIT progress->consoleLine(why);
            Q_EMIT progress->status(QStringLiteral("Ignore ") + path + QLatin1Char('\n') + why);
            ItemResult skipped{path, Outcome::Skipped, why};
            skipped.packageName = *packageName;
            co_return Verdict{skipped};
        }
    }
    co_return Verdict{std::nullopt, *packageName, manifestFacts, apkCode.value_or(0)};
}

// Stop ended the install run: the device may have finished it all the
// same, so it is asked (briefly: Stop must not wait on a hung device).
QCoro::Task<std::optional<ItemResult>> installedDespiteStop(QString path, QString serial, Verdict verdict)
{
    StopSignal limit;
    QTimer::singleShot(std::chrono::seconds(5), &limit, &StopSignal::stop);
    std::optional<DevicePackageInfo> now;
    try {
        now = co_await findInstalledPackage(serial, verdict.packageName, &limit);
    } catch (const Failure &) {
        co_return std::nullopt;
    }
    const auto code =
        now ? parseVersionCode(now->value(QStringLiteral("versionCode")).value_or(QString())) : std::optional<qint64>();
    if (!code || *code != verdict.versionCode)
        co_return std::nullopt;
    ItemResult done{path, Outcome::Done, QStringLiteral("installed before Stop took effect")};
    done.packageName = verdict.packageName;
    co_return done;
}

// The install run; after Stop, what the device did with the file.
QCoro::Task<std::variant<ToolResult, ItemResult>> runInstall(Command command, QString path, QString serial,
                                                             const Verdict &verdict, QPointer<StopSignal> stop)
{
    std::optional<ToolResult> install;
    try {
        install = co_await runTool(std::move(command), stop);
    } catch (const Stopped &) { }
    if (install)
        co_return *install;
    const std::optional<ItemResult> done = co_await installedDespiteStop(path, serial, verdict);
    if (!done)
        throw Stopped();
    co_return *done;
}

// Refused before anything is sent: an APK that needs a newer Android than
// the device has.
QCoro::Task<std::optional<ItemResult>> checkBeforeInstall(QString path, ManifestFacts manifest, QString serial,
                                                          DeviceFacts &facts, QPointer<StopSignal> stop)
{
    if (!manifest.minSdk)
        co_return std::nullopt;
    const std::optional<int> sdk = co_await deviceSdk(serial, facts, stop);
    if (!sdk || *manifest.minSdk <= *sdk)
        co_return std::nullopt;
    InstallProblem problem = foundBeforeAdb(u"INSTALL_FAILED_OLDER_SDK");
    InstallFacts known;
    known.minSdk = manifest.minSdk;
    known.deviceSdk = sdk;
    completeProblem(problem, known);
    co_return refusedItem(path, problem.cause, problem);
}

// A refused install with its cause, what to do and the remedy, when the
// table knows adb's answer; the facts it names are read from the device.
QCoro::Task<ItemResult> refused(QString path, QString apk, ManifestFacts manifest, ToolResult install, QString what,
                                QString serial, DeviceFacts &facts, QPointer<StopSignal> stop)
{
    ItemResult result = failedItem(path, commands::adbFailureText(install, what));
    std::optional<InstallProblem> problem = explainInstallFailure(install.combinedOutput());
    if (!problem)
        co_return result;
    InstallFacts known;
    known.minSdk = manifest.minSdk;
    known.targetSdk = manifest.targetSdk;
    switch (problem->needs) {
    case InstallProblem::Needs::ApiLevels:
        known.deviceSdk = co_await deviceSdk(serial, facts, stop);
        break;
    case InstallProblem::Needs::Abis: {
        const Command getprop = commands::getprop(serial, QString::fromLatin1(commands::abiListProperty));
        const ToolResult abis = co_await runTool(getprop, stop);
        if (!abis.failed())
            known.deviceAbis = abis.standardOutput.trimmed().split(u',', Qt::SkipEmptyParts);
        try {
            const ZipArchive zip(apk);
            QStringList names;
            for (const SetEntry &entry : zip.entries())
                names.append(entry.name);
            known.apkAbis = nativeAbis(names);
        } catch (const Failure &) {
            // Without the APK's list the cause names the device's alone.
        }
        break;
    }
    case InstallProblem::Needs::FreeSpace: {
        const ToolResult df = co_await runTool(commands::freeSpace(serial), stop);
        if (!df.failed())
            known.freeKiB = parseFreeKiB(df.standardOutput);
        break;
    }
    case InstallProblem::Needs::Nothing:
    case InstallProblem::Needs::TargetSdk:
        break;
    }
    completeProblem(*problem, known);
    result.problem = std::move(problem);
    co_return result;
}

ItemResult named(ItemResult result, const QString &packageName)
{
    result.packageName = packageName;
    return result;
}

// The checks before anything is sent: the comparison with the installed
// package, then what the device cannot take. The file's end when it ends
// there, otherwise the go-ahead.
QCoro::Task<std::variant<ItemResult, Verdict>> checkFile(QString path, QString apk, QString serial, DeviceFacts &facts,
                                                         QPointer<Progress> progress, QPointer<StopSignal> stop,
                                                         bool setBase, bool allowOlder)
{
    Verdict verdict = co_await compareWithDevice(path, apk, serial, facts, progress, stop, setBase, allowOlder);
    if (!progress)
        co_return abandoned(path);
    if (verdict.end)
        co_return *verdict.end;
    const std::optional<ItemResult> early = co_await checkBeforeInstall(path, verdict.manifest, serial, facts, stop);
    if (!progress)
        co_return abandoned(path);
    if (early)
        co_return named(*early, verdict.packageName);
    co_return verdict;
}

// Sends the install (`what` names adb's command for its failure): the
// file's end when it ended there, nothing when the device took it (with
// adb's answer in `output`).
QCoro::Task<std::optional<ItemResult>> sendInstall(Command command, QString what, QString path, QString apk,
                                                   Verdict verdict, QString serial, DeviceFacts &facts,
                                                   QPointer<Progress> progress, QPointer<StopSignal> stop,
                                                   QString &output)
{
    Q_EMIT progress->status(QStringLiteral("Install ") + path);
    const auto ran = co_await runInstall(std::move(command), path, serial, verdict, stop);
    if (!progress)
        co_return abandoned(path);
    if (const auto *done = std::get_if<ItemResult>(&ran))
        co_return *done;
    const ToolResult &install = std::get<ToolResult>(ran);
    Q_EMIT progress->consoleLine(install.standardOutput);
    if (commands::adbReportsFailure(install)) {
        const ItemResult result = co_await refused(path, apk, verdict.manifest, install, what, serial, facts, stop);
        co_return named(result, verdict.packageName);
    }
    output = install.combinedOutput();
    co_return std::nullopt;
}

QCoro::Task<ItemResult> installPlainApk(QString path, QString serial, DeviceFacts &facts,
                                        commands::InstallOptions options, QPointer<Progress> progress,
                                        QPointer<StopSignal> stop)
{
    auto checked = co_await checkFile(path, path, serial, facts, progress, stop, false, options.allowOlder);
    if (auto *end = std::get_if<ItemResult>(&checked))
        co_return *end;
    const Verdict verdict = std::get<Verdict>(std::move(checked));
    Command command = commands::install(serial, path, options);
    const QString what = QStringLiteral("install");
    QString output;
    const std::optional<ItemResult> end =
        co_await sendInstall(std::move(command), what, path, path, verdict, serial, facts, progress, stop, output);
    if (end)
        co_return *end;
    Q_EMIT progress->status(output);
    co_return named(ItemResult{path, Outcome::Done}, verdict.packageName);
}

// A name of our own for an unpacked entry: the archive's names never
// become paths, and two splits of one name in different folders stay two.
QString localName(int number, const QString &entryName, const QString &suffix)
{
    QString plain;
    for (const QChar c : entryName.mid(entryName.lastIndexOf(u'/') + 1).left(80)) {
        const bool keep = (c.unicode() < 128 && c.isLetterOrNumber()) || c == u'.' || c == u'_' || c == u'-';
        plain += keep ? c : u'_';
    }
    if (!plain.endsWith(suffix, Qt::CaseInsensitive))
        plain += suffix;
    return QStringLiteral("%1-%2").arg(number, 2, 10, QLatin1Char('0')).arg(plain);
}

// Unpacks one entry; Stop while it copies throws Stopped.
QCoro::Task<> unpack(const ZipArchive &zip, int index, QString target, QPointer<Progress> progress,
                     QPointer<StopSignal> stop)
{
    // In a variable: g++ 12 destroys a lambda made inside co_await twice.
    std::function<bool()> goOn = [progress, stop] { return progress && !(stop && stop->isStopping()); };
    const bool complete = co_await zip.extract(index, target, std::move(goOn));
    if (!complete)
        throw Stopped();
}

QCoro::Task<ItemResult> installApkSet(QString path, QString serial, DeviceFacts &facts,
                                      commands::InstallOptions options, QPointer<Progress> progress,
                                      QPointer<StopSignal> stop)
{
    // Owned by this frame: the temporary folder goes when the file is done,
    // whichever way it ends.
    const ZipArchive zip(path);
    const QList<SetEntry> &entries = zip.entries();
    const int manifestIndex = xapkManifestIndex(entries);
    const QByteArray manifest = manifestIndex >= 0 ? zip.read(manifestIndex, 1 << 20) : QByteArray();
    const SetPlan plan = planApkSet(entries, manifest);
    for (int index : plan.obbs) {
        if (obbFileName(entries[index].name).isEmpty())
            throw Failure(QStringLiteral("its expansion file \"%1\" has no plain file name").arg(entries[index].name));
    }
    const QTemporaryDir temp(QDir::tempPath() + QStringLiteral("/brindle-set-XXXXXX"));
    if (!temp.isValid())
        throw Failure(QStringLiteral("cannot make a temporary folder: %1").arg(temp.errorString()));

    const QString baseApk = temp.filePath(localName(0, entries[plan.base].name, QStringLiteral(".apk")));
    co_await unpack(zip, plan.base, baseApk, progress, stop);
    if (!progress)
        co_return abandoned(path);
    auto checked = co_await checkFile(path, baseApk, serial, facts, progress, stop, true, options.allowOlder);
    if (auto *end = std::get_if<ItemResult>(&checked))
        co_return *end;
    const Verdict verdict = std::get<Verdict>(std::move(checked));

    QList<int> splits = plan.splits;
    if (hasAbiSplits(entries, splits)) {
        if (!facts.abis) {
            const Command getprop = commands::getprop(serial, QString::fromLatin1(commands::abiListProperty));
            const ToolResult abis = co_await runTool(getprop, stop);
            if (!progress)
                co_return abandoned(path);
            if (abis.failed())
                co_return failedItem(path, abis.failureText(QStringLiteral("reading the device's ABIs")));
            facts.abis = parseAbiList(abis.standardOutput);
        }
        try {
            splits = splitsForDevice(entries, splits, *facts.abis);
        } catch (const Failure &e) {
            InstallProblem problem;
            problem.cause = e.message();
            problem.whatToDo = QStringLiteral("use a set built for the device's ABI, or a universal APK");
            co_return named(refusedItem(path, e.message(), problem), verdict.packageName);
        }
    }
    QStringList apks{baseApk};
    QStringList names{entries[plan.base].name};
    for (int i = 0; i < splits.size(); ++i) {
        const QString target = temp.filePath(localName(i + 1, entries[splits[i]].name, QStringLiteral(".apk")));
        co_await unpack(zip, splits[i], target, progress, stop);
        if (!progress)
            co_return abandoned(path);
        apks.append(target);
        names.append(entries[splits[i]].name);
    }
    Q_EMIT progress->consoleLine(QStringLiteral("APKs of ") + path + QStringLiteral(": ")
                                 + names.join(QStringLiteral(", ")));

    Command command = commands::installMultiple(serial, apks, options);
    const QString what = QStringLiteral("install-multiple");
    QString output;
    // Its expansion files are pushed only after the device took the set.
    const std::optional<ItemResult> end =
        co_await sendInstall(std::move(command), what, path, baseApk, verdict, serial, facts, progress, stop, output);
    if (end)
        co_return *end;

    for (int i = 0; i < plan.obbs.size(); ++i) {
        const int index = plan.obbs[i];
        const QString local = temp.filePath(localName(i, entries[index].name, QStringLiteral(".obb")));
        co_await unpack(zip, index, local, progress, stop);
        if (!progress)
            co_return abandoned(path);
        const QString remote = commands::obbPath(verdict.packageName, obbFileName(entries[index].name));
        Q_EMIT progress->status(QStringLiteral("Push ") + remote);
        const ToolResult push = co_await runTool(commands::push(serial, local, remote), stop);
        if (!progress)
            co_return abandoned(path);
        QFile::remove(local);
        Q_EMIT progress->consoleLine(push.standardOutput);
        if (commands::adbReportsFailure(push))
            co_return named(failedItem(path,
                                       QStringLiteral("installed, but its expansion file did not reach %1: %2")
                                           .arg(remote, commands::adbFailureText(push, QStringLiteral("push")))),
                            verdict.packageName);
    }
    Q_EMIT progress->status(output);
    co_return named(ItemResult{path, Outcome::Done}, verdict.packageName);
}

QCoro::Task<ItemResult> notInstallable(QString path)
{
    co_return failedItem(path, QStringLiteral("not an APK file or APK set, not installable"));
}

// One file's way through the batch; says how it ended.
QCoro::Task<ItemResult> installOne(const QString &path, const QString &serial, DeviceFacts &facts,
                                   QPointer<Progress> progress, QPointer<StopSignal> stop,
                                   commands::InstallOptions options = {})
{
    if (isApkSetPath(path))
        return installApkSet(path, serial, facts, options, progress, stop);
    if (path.endsWith(QLatin1String(".apk"), Qt::CaseInsensitive))
        return installPlainApk(path, serial, facts, options, progress, stop);
    return notInstallable(path);
}

commands::InstallOptions optionsFor(Remedy remedy)
{
    commands::InstallOptions options;
    options.allowOlder = remedy == Remedy::InstallOlder;
    options.testBuild = remedy == Remedy::InstallTestBuild;
    options.bypassLowTargetSdk = remedy == Remedy::InstallAnyway;
    return options;
}

QCoro::Task<ItemResult> installWithRemedyOn(QString path, QString serial, Remedy remedy, QString packageName,
                                            DeviceFacts &facts, QPointer<Progress> progress, QPointer<StopSignal> stop)
{
    if (!progress)
        co_return abandoned(path);
    if (remedy == Remedy::UninstallAndInstall) {
        if (!isValidPackageName(packageName))
            co_return failedItem(path, refusedPackageName(packageName));
        Q_EMIT progress->status(QStringLiteral("Uninstall ") + packageName);
        const ToolResult uninstall = co_await runTool(commands::uninstall(serial, packageName), stop);
        if (!progress)
            co_return abandoned(path);
        Q_EMIT progress->consoleLine(uninstall.standardOutput);
        if (commands::adbReportsFailure(uninstall))
            co_return failedItem(
                path,
                QStringLiteral("not installed, uninstalling %1 failed: %2")
                    .arg(packageName, commands::adbFailureText(uninstall, QStringLiteral("uninstall"))));
    }
    ItemResult result = co_await installOne(path, serial, facts, progress, stop, optionsFor(remedy));
    if (remedy == Remedy::InstallOlder && result.problem
        && result.problem->code == QLatin1String("INSTALL_FAILED_VERSION_DOWNGRADE")) {
        // "-d" was refused as well: the device and the app are release builds.
        result.problem->whatToDo = QStringLiteral("only debuggable builds or devices allow installing an older build; "
                                                  "uninstall the installed one first (its data is deleted)");
        result.problem->remedy = Remedy::UninstallAndInstall;
    }
    co_return result;
}

// One file of a batch, with its remedy if it has one.
QCoro::Task<ItemResult> installJob(const InstallJob &job, const QString &serial, DeviceFacts &facts,
                                   QPointer<Progress> progress, QPointer<StopSignal> stop)
{
    if (job.remedy == Remedy::None)
        return installOne(job.path, serial, facts, progress, stop);
    return installWithRemedyOn(job.path, serial, job.remedy, job.packageName, facts, progress, stop);
}

QList<InstallJob> plainJobs(const QStringList &paths)
{
    QList<InstallJob> jobs;
    for (const QString &path : paths)
        jobs.append(InstallJob{path, Remedy::None, {}});
    return jobs;
}

// The files one after the other on the device that `target` names at each.
QCoro::Task<BatchSummary> installJobs(QList<InstallJob> jobs, Target target, QPointer<Progress> progress,
                                      QPointer<StopSignal> stop, std::shared_ptr<ManifestReads> manifests)
{
    BatchSummary summary;
    summary.items = int(jobs.size());
    DeviceFacts facts;
    facts.manifests = std::move(manifests);
    // adb said that this device went (its first line), while it was the target.
    std::optional<QString> goneSerial;
    QString goneReason;
    for (const InstallJob &job : std::as_const(jobs)) {
        if (!progress)
            break;
        if (stop && stop->isStopping()) {
            summary.stopped = true;
            break;
        }
        // Read once per file: a device picked in mid-batch takes the rest.
        const QString serial = target->serial;
        ItemResult result;
        bool stopped = false;
        if (!target->gone.isEmpty()) {
            // Never sent elsewhere: the user gave the batch this device.
            result = failedItem(job.path, QStringLiteral("not installed, ") + target->gone);
            summary.deviceGone = target->gone;
            ++summary.notReached;
        } else if (goneSerial == serial) {
            // Every command would fail the same way: say so without running them.
            result = failedItem(job.path, QStringLiteral("not installed, the device went away: ") + goneReason);
            summary.deviceGone = serial + QStringLiteral(" is no longer connected");
            ++summary.notReached;
        } else {
            Q_EMIT progress->itemStarted(job.path, serial);
            try {
                result = co_await installJob(job, serial, facts, progress, stop);
            } catch (const Stopped &) {
                stopped = true;
            } catch (const ToolStartError &) {
                throw; // without the tool nothing else in the batch can work
            } catch (const Failure &e) {
                result = failedItem(job.path, e.message());
            }
        }
        if (!progress)
            break;
        if (stopped) {
            summary.stopped = true;
            break;
        }
        if (result.outcome == Outcome::Failed && goneSerial != serial && commands::saysDeviceGone(result.reason)) {
            goneSerial = serial;
            goneReason = firstLine(result.reason);
        }
        result.item = job.path;
        result.serial = serial;
        if (result.packageName.isEmpty())
            result.packageName = job.packageName;
        Q_EMIT progress->itemFinished(result);
        summary.add(std::move(result));
    }
    co_return summary;
}

} // namespace

QCoro::Task<ItemResult> installWithRemedy(QString path, QString serial, Remedy remedy, QString packageName,
                                          QPointer<Progress> progress, QPointer<StopSignal> stop)
{
    ItemResult result;
    DeviceFacts facts;
    try {
        result = co_await installWithRemedyOn(path, serial, remedy, packageName, facts, progress, stop);
    } catch (const Stopped &) {
        throw;
    } catch (const ToolStartError &) {
        throw;
    } catch (const Failure &e) {
        result = failedItem(path, e.message());
    }
    result.item = path;
    result.serial = serial;
    if (result.packageName.isEmpty())
        result.packageName = packageName;
    co_return result;
}

QCoro::Task<BatchSummary> installApks(QStringList paths, Target target, QPointer<Progress> progress,
                                      QPointer<StopSignal> stop)
{
    QList<InstallJob> jobs = plainJobs(paths);
    co_return co_await installJobs(std::move(jobs), std::move(target), progress, stop, nullptr);
}

namespace {

// "SERIAL: " before every line of `text`.
QString withSerial(const QString &serial, const QString &text)
{
    QStringList lines = text.split(u'\n');
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    for (QString &line : lines)
        line = serial + QStringLiteral(": ") + line;
    return lines.join(u'\n');
}

// A child of the batch's progress for one device: it goes with it and hands
// on every line with the serial in front; its results carry the serial.
// Made outside the coroutine, where g++ 12 handles the lambdas' copies.
Progress *deviceProgress(Progress *batch, const QString &serial)
{
    auto *device = new Progress(batch);
    QObject::connect(device, &Progress::consoleLine, batch,
                     [batch, serial](const QString &line) { Q_EMIT batch->consoleLine(withSerial(serial, line)); });
    QObject::connect(device, &Progress::status, batch, [batch, serial](const QString &text) {
        Q_EMIT batch->status(text.isEmpty() ? text : withSerial(serial, text));
    });
    QObject::connect(device, &Progress::itemFinished, batch, &Progress::itemFinished);
    QObject::connect(device, &Progress::itemStarted, batch, &Progress::itemStarted);
    return device;
}

struct DeviceRun {
    BatchSummary summary;
    // Why the batch ended early on this device (a tool that cannot start).
    QString error;
};

QCoro::Task<DeviceRun> runOnDevice(DeviceJobs device, std::shared_ptr<DeviceTurns> turns,
                                   std::shared_ptr<ManifestReads> manifests, QPointer<Progress> progress,
                                   QPointer<StopSignal> stop)
{
    DeviceRun run;
    std::shared_ptr<DeviceTurns> queue = turns; // a variable: no temporary inside co_await (g++ 12)
    co_await DeviceTurns::take(std::move(queue));
    try {
        Target target = fixedTarget(device.serial);
        run.summary = co_await installJobs(device.files, std::move(target), progress, stop, manifests);
    } catch (const Failure &e) {
        run.error = e.message();
    }
    turns->give();
    co_return run;
}

} // namespace

QCoro::Task<MultiDeviceSummary> installOnDevices(QList<DeviceJobs> jobs, QPointer<Progress> progress,
                                                 QPointer<StopSignal> stop)
{
    MultiDeviceSummary total;
    total.devices = int(jobs.size());
    for (const DeviceJobs &device : std::as_const(jobs))
        total.items = std::max(total.items, int(device.files.size()));
    if (!progress)
        co_return total;
    auto turns = std::make_shared<DeviceTurns>(maxDevicesAtOnce);
    auto manifests = std::make_shared<ManifestReads>();
    std::vector<QCoro::Task<DeviceRun>> runs;
    std::vector<QPointer<Progress>> devices;
    for (const DeviceJobs &device : std::as_const(jobs)) {
        devices.emplace_back(deviceProgress(progress, device.serial));
        runs.push_back(runOnDevice(device, turns, manifests, devices.back(), stop));
    }
    // They all started (the first few run, the rest wait their turn); the
    // order of awaiting them changes nothing.
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const DeviceRun run = co_await runs[i];
        if (!progress)
            co_return total;
        const DeviceJobs &device = jobs[qsizetype(i)];
        const qsizetype finished = run.summary.results.size();
        total.finished += int(finished);
        total.done += run.summary.done;
        total.skipped += run.summary.skipped;
        total.failed += run.summary.failed;
        total.stopped = total.stopped || run.summary.stopped;
        if (!run.error.isEmpty()) {
            // Nothing more ran there: the files it did not reach failed too.
            for (qsizetype at = finished; at < device.files.size(); ++at) {
                ItemResult unreached{device.files[at].path, Outcome::Failed, run.error};
                unreached.serial = device.serial;
                Q_EMIT progress->itemFinished(unreached);
                ++total.failed;
            }
        }
    }
    for (const QPointer<Progress> &device : devices) {
        if (device)
            device->deleteLater();
    }
    co_return total;
}

QCoro::Task<MultiDeviceSummary> installOnDevices(QStringList paths, QStringList serials, QPointer<Progress> progress,
                                                 QPointer<StopSignal> stop)
{
    QList<DeviceJobs> jobs;
    for (const QString &serial : serials)
        jobs.append(DeviceJobs{serial, plainJobs(paths)});
    co_return co_await installOnDevices(std::move(jobs), progress, stop);
}

} // namespace brindle

#include "installer.moc"
