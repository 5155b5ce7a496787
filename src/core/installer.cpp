/*
 * Installs a list of APK files and APK sets through adb, on one device or on several at once.
 * installApks takes the files one after another, and each goes by its path to the plain or the set
 * route; both compare version codes with the installed package before they install. A Failure on
 * the way becomes that file's result, while a stop ends the batch and a tool that cannot start
 * throws out of it. Progress and stop signal are held in QPointers, because either may be
 * destroyed while a coroutine waits; progress must be tested again after a wait before it is used.
 * installOnDevices starts one such batch per serial and adds up their summaries.
 */
#include "installer.h"

#include "apkmanifest.h"
#include "apkset.h"
#include "commands.h"
#include "lines.h"
#include "packages.h"
#include "versioncode.h"
#include "ziparchive.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace brindle {

namespace {

using Outcome = ItemResult::Outcome;

ItemResult failedItem(const QString &path, const QString &reason) { return ItemResult{path, Outcome::Failed, reason}; }

// What a batch learns about its device once and uses for every set.
struct DeviceFacts {
    std::optional<QStringList> abis;
};

// How the comparison with the installed package ended: with the file's end
// (skipped or failed), or with the go-ahead and the package's name.
struct Verdict {
    Verdict(std::optional<ItemResult> end_, QString packageName_ = {})
        : end(std::move(end_))
        , packageName(std::move(packageName_))
    { }
    // Set when the file is finished and nothing may be installed. When it is unset, packageName is
    // not empty, because compareWithDevice refuses a manifest that names no package.
    std::optional<ItemResult> end;
    QString packageName;
};

// Reads the APK's manifest (`apk`, the file itself or a set's base) and the
// installed package; `path` is the file as the user chose it.
QCoro::Task<Verdict> compareWithDevice(QString path, QString apk, QString serial, QPointer<Progress> progress,
                                       QPointer<StopSignal> stop)
{
    const ToolResult dump = co_await runTool(commands::manifestDump(apk), stop);
    // The result returned here is not read: installApks leaves its loop on a null progress before
    // it looks at the item. The same holds for the other early returns of this kind.
    if (!progress)
        co_return Verdict{ItemResult{path}};
    if (dump.failed())
        co_return Verdict{
            failedItem(path, QStringLiteral("cannot read its manifest: %1").arg(dump.combinedOutput().trimmed()))};
    const ApkManifestInfo manifest = getPackageInfor(dump.standardOutput);
    // The look-up prints nothing, so the manifest's line goes first either way.
    Q_EMIT progress->consoleLine(manifest.toCompactJson());
    const auto packageName = manifest.value(QStringLiteral("packagename"));
    if (!packageName || packageName->isEmpty())
        co_return Verdict{failedItem(path, QStringLiteral("its manifest names no package"))};

    const std::optional<DevicePackageInfo> installed = co_await findInstalledPackage(serial, *packageName, stop);
    if (!progress)
        co_return Verdict{ItemResult{path}};
    Q_EMIT progress->consoleLine(installed ? installed->toCompactJson() : QStringLiteral("null"));
    if (installed) {
        // The two missing values end differently. An APK without a version counts as 0, so an
        // installed package with code 0 or higher makes it skipped; a device without a version
        // code gives an empty text, which does not parse and fails the file.
        const QString apkVersion = manifest.value(QStringLiteral("version")).value_or(QStringLiteral("0"));
        const QString deviceVersion = installed->value(QStringLiteral("versionCode")).value_or(QString());
        const auto apkCode = parseVersionCode(apkVersion);
        const auto deviceCode = parseVersionCode(deviceVersion);
        if (!apkCode || !deviceCode)
            co_return Verdict{failedItem(path,
                                         QStringLiteral("version code is not a number (APK \"%1\", device \"%2\")")
                                             .arg(apkVersion, deviceVersion))};
        // Equal codes are skipped as well. With 142 on the device, an APK with 142 or 140 is left
        // alone and one with 143 goes on to the install.
        if (*deviceCode >= *apkCode) {
            Q_EMIT progress->consoleLine(QStringLiteral("ignore ") + path);
            Q_EMIT progress->status(QStringLiteral("Ignore ") + path);
            co_return Verdict{ItemResult{path, Outcome::Skipped}};
        }
    }
    // Reached when the package is not installed or is older than the file.
    co_return Verdict{std::nullopt, *packageName};
}

QCoro::Task<ItemResult> installPlainApk(QString path, QString serial, QPointer<Progress> progress,
                                        QPointer<StopSignal> stop)
{
    // A plain APK is both the file the user chose and the one whose manifest is read, hence the
    // path twice.
    const Verdict verdict = co_await compareWithDevice(path, path, serial, progress, stop);
    if (!progress)
        co_return ItemResult{path};
    if (verdict.end)
        co_return *verdict.end;

    Q_EMIT progress->status(QStringLiteral("Install ") + path);
    const ToolResult install = co_await runTool(commands::install(serial, path), stop);
    if (!progress)
        co_return ItemResult{path};
    // Passed on before the answer is judged, so adb's output shows for a refused install too.
    Q_EMIT progress->consoleLine(install.standardOutput);
    if (commands::adbReportsFailure(install))
        co_return failedItem(path, commands::adbFailureText(install, QStringLiteral("install")));
    Q_EMIT progress->status(install.combinedOutput());
    co_return ItemResult{path, Outcome::Done};
}

// A name of our own for an unpacked entry: the archive's names never
// become paths, and two splits of one name in different folders stay two.
QString localName(int number, const QString &entryName, const QString &suffix)
{
    // Number 3 with "splits/config fr.apk" gives "03-config_fr.apk". A name without a slash is
    // used whole, since lastIndexOf then gives -1 and the cut starts at 0.
    QString plain;
    for (const QChar c : entryName.mid(entryName.lastIndexOf(u'/') + 1).left(80)) {
        // The test for codes below 128 is needed because isLetterOrNumber also accepts letters of
        // other scripts.
        const bool keep = (c.unicode() < 128 && c.isLetterOrNumber()) || c == u'.' || c == u'_' || c == u'-';
        plain += keep ? c : u'_';
    }
    // Cutting to 80 characters can take the suffix away, so it is tested and added afterwards.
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
    // The copy is also refused when progress is gone. Stopped is thrown then too, and installApks
    // ends the batch either way.
    if (!complete)
        throw Stopped();
}

// Only the base is unpacked before the version check, so a set that is skipped costs one entry
// instead of all. The facts are a reference into the frame of installApks, which awaits this task
// and so outlives it.
QCoro::Task<ItemResult> installApkSet(QString path, QString serial, DeviceFacts &facts, QPointer<Progress> progress,
                                      QPointer<StopSignal> stop)
{
    // Owned by this frame: the temporary folder goes when the file is done,
    // whichever way it ends.
    const ZipArchive zip(path);
    const QList<SetEntry> &entries = zip.entries();
    const int manifestIndex = xapkManifestIndex(entries);
    // A negative index means the set has no such manifest, and the plan is made from the entries
    // with empty bytes. A manifest above 1 MiB makes read throw, which fails the file.
    const QByteArray manifest = manifestIndex >= 0 ? zip.read(manifestIndex, 1 << 20) : QByteArray();
    const SetPlan plan = planApkSet(entries, manifest);
    // Checked before anything is unpacked or sent, so a set with an unusable expansion file name
    // fails while the device is still untouched.
    for (int index : plan.obbs) {
        if (obbFileName(entries[index].name).isEmpty())
            throw Failure(QStringLiteral("its expansion file \"%1\" has no plain file name").arg(entries[index].name));
    }
    const QTemporaryDir temp(QDir::tempPath() + QStringLiteral("/brindle-set-XXXXXX"));
    if (!temp.isValid())
        throw Failure(QStringLiteral("cannot make a temporary folder: %1").arg(temp.errorString()));

    // The base has number 0 and the splits count from 1, so their local names cannot collide.
    // Expansion files start at 0 again but end in ".obb".
    const QString baseApk = temp.filePath(localName(0, entries[plan.base].name, QStringLiteral(".apk")));
    co_await unpack(zip, plan.base, baseApk, progress, stop);
    if (!progress)
        co_return ItemResult{path};
    const Verdict verdict = co_await compareWithDevice(path, baseApk, serial, progress, stop);
    if (!progress)
        co_return ItemResult{path};
    if (verdict.end)
        co_return *verdict.end;

    QList<int> splits = plan.splits;
    // The device is asked for its ABIs only when some split depends on them.
    if (hasAbiSplits(entries, splits)) {
        if (!facts.abis) {
            const Command getprop = commands::getprop(serial, QString::fromLatin1(commands::abiListProperty));
            const ToolResult abis = co_await runTool(getprop, stop);
            if (!progress)
                co_return ItemResult{path};
            if (abis.failed())
                co_return failedItem(path, abis.failureText(QStringLiteral("reading the device's ABIs")));
            facts.abis = parseAbiList(abis.standardOutput);
        }
        splits = splitsForDevice(entries, splits, *facts.abis);
    }
    // The two lists run in parallel, base first: local paths for adb, and the archive's own names
    // for the console line.
    QStringList apks{baseApk};
    QStringList names{entries[plan.base].name};
    for (int i = 0; i < splits.size(); ++i) {
        const QString target = temp.filePath(localName(i + 1, entries[splits[i]].name, QStringLiteral(".apk")));
        co_await unpack(zip, splits[i], target, progress, stop);
        if (!progress)
            co_return ItemResult{path};
        apks.append(target);
        names.append(entries[splits[i]].name);
    }
    Q_EMIT progress->consoleLine(QStringLiteral("APKs of ") + path + QStringLiteral(": ")
                                 + names.join(QStringLiteral(", ")));

    Q_EMIT progress->status(QStringLiteral("Install ") + path);
    // Base and splits go in one install-multiple command, since splits cannot be installed apart
    // from their base.
    const ToolResult install = co_await runTool(commands::installMultiple(serial, apks), stop);
    if (!progress)
        co_return ItemResult{path};
    Q_EMIT progress->consoleLine(install.standardOutput);
    if (commands::adbReportsFailure(install))
        co_return failedItem(path, commands::adbFailureText(install, QStringLiteral("install-multiple")));

    // Expansion files follow only after a successful install. They are unpacked and pushed one at
    // a time, so the temporary folder holds at most one of them beside the APKs.
    for (int i = 0; i < plan.obbs.size(); ++i) {
        const int index = plan.obbs[i];
        const QString local = temp.filePath(localName(i, entries[index].name, QStringLiteral(".obb")));
        co_await unpack(zip, index, local, progress, stop);
        if (!progress)
            co_return ItemResult{path};
        const QString remote = commands::obbPath(verdict.packageName, obbFileName(entries[index].name));
        Q_EMIT progress->status(QStringLiteral("Push ") + remote);
        const ToolResult push = co_await runTool(commands::push(serial, local, remote), stop);
        if (!progress)
            co_return ItemResult{path};
        // Removed before the push is judged, so the space is free again whether or not it worked.
        QFile::remove(local);
        Q_EMIT progress->consoleLine(push.standardOutput);
        // The app is already on the device at this point, so the reason says so although the item
        // counts as failed. The remaining expansion files are not pushed.
        if (commands::adbReportsFailure(push))
            co_return failedItem(path,
                                 QStringLiteral("installed, but its expansion file did not reach %1: %2")
                                     .arg(remote, commands::adbFailureText(push, QStringLiteral("push"))));
    }
    // Shown last, so that adb's answer to the install is not covered by the push messages.
    Q_EMIT progress->status(install.combinedOutput());
    co_return ItemResult{path, Outcome::Done};
}

// A coroutine without a wait, so that installOne can return the same task type for each kind of
// file.
QCoro::Task<ItemResult> notInstallable(QString path)
{
    co_return failedItem(path, QStringLiteral("not an APK file or APK set, not installable"));
}

// One file's way through the batch; says how it ended.
QCoro::Task<ItemResult> installOne(const QString &path, const QString &serial, DeviceFacts &facts,
                                   QPointer<Progress> progress, QPointer<StopSignal> stop)
{
    // This function is no coroutine; it only hands on the task of the chosen one. The path and
    // serial references are safe to take because those coroutines copy them into their own
    // parameters.
    if (isApkSetPath(path))
        return installApkSet(path, serial, facts, progress, stop);
    if (path.endsWith(QLatin1String(".apk"), Qt::CaseInsensitive))
        return installPlainApk(path, serial, progress, stop);
    return notInstallable(path);
}

} // namespace

QCoro::Task<BatchSummary> installApks(QStringList paths, Target target, QPointer<Progress> progress,
                                      QPointer<StopSignal> stop)
{
    BatchSummary summary;
    // Counts the files asked for, including those a stop keeps the batch from reaching.
    summary.items = int(paths.size());
    DeviceFacts facts;
    QString goneReason;
    for (const QString &path : paths) {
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
        if (!goneReason.isEmpty()) {
            // Every command would fail the same way: say so without running them.
            result = failedItem(path, QStringLiteral("not installed, the device went away: ") + goneReason);
        } else {
            try {
                result = co_await installOne(path, serial, facts, progress, stop);
            } catch (const Stopped &) {
                // Handlers are tried in order, so the two special cases stand before the general
                // Failure, which turns into an ordinary failed item.
                stopped = true;
            } catch (const ToolStartError &) {
                throw; // without the tool nothing else in the batch can work
            } catch (const Failure &e) {
                result = failedItem(path, e.message());
            }
        }
        if (!progress)
            break;
        // The file that was being worked on when the stop came gets no result and no itemFinished
        // signal.
        if (stopped) {
            summary.stopped = true;
            break;
        }
        // Only the first such reason is kept. Later items quote it, and taking theirs would put
        // the "not installed" prefix in front once more with each file.
        if (result.outcome == Outcome::Failed && goneReason.isEmpty() && commands::saysDeviceGone(result.reason))
            goneReason = firstLine(result.reason);
        result.serial = serial;
        // The signal must go out before the next line, which moves the result away.
        Q_EMIT progress->itemFinished(result);
        summary.add(std::move(result));
    }
    co_return summary;
}

namespace {

// "SERIAL: " before every line of `text`.
QString withSerial(const QString &serial, const QString &text)
{
    QStringList lines = text.split(u'\n');
    // A final line break would otherwise yield a line with nothing but the serial. For serial S,
    // "a\nb\n" becomes "S: a\nS: b"; an empty text stays one line, "S: ".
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
    // The batch is also the context object, so the connection ends with it and the captured
    // pointer is not used after its death.
    QObject::connect(device, &Progress::consoleLine, batch,
                     [batch, serial](const QString &line) { Q_EMIT batch->consoleLine(withSerial(serial, line)); });
    QObject::connect(device, &Progress::status, batch, [batch, serial](const QString &text) {
        // An empty status stays empty; with a serial in front it would show as text.
        Q_EMIT batch->status(text.isEmpty() ? text : withSerial(serial, text));
    });
    // Passed on unchanged, because installApks has already put the serial into the result.
    QObject::connect(device, &Progress::itemFinished, batch, &Progress::itemFinished);
    return device;
}

struct DeviceRun {
    BatchSummary summary;
    // Why the batch ended early on this device (a tool that cannot start).
    QString error;
};

QCoro::Task<DeviceRun> runOnDevice(QStringList paths, QString serial, QPointer<Progress> progress,
                                   QPointer<StopSignal> stop)
{
    DeviceRun run;
    // The error is returned as a value, so that trouble on one device does not throw through the
    // loop in installOnDevices and cut off the counting for the others.
    try {
        run.summary = co_await installApks(paths, fixedTarget(serial), progress, stop);
    } catch (const Failure &e) {
        run.error = e.message();
    }
    co_return run;
}

} // namespace

QCoro::Task<MultiDeviceSummary> installOnDevices(QStringList paths, QStringList serials, QPointer<Progress> progress,
                                                 QPointer<StopSignal> stop)
{
    MultiDeviceSummary total;
    total.items = int(paths.size());
    total.devices = int(serials.size());
    // Must come before the loop, since deviceProgress connects to the object without a test.
    if (!progress)
        co_return total;
    std::vector<QCoro::Task<DeviceRun>> runs;
    std::vector<QPointer<Progress>> devices;
    for (const QString &serial : serials) {
        devices.emplace_back(deviceProgress(progress, serial));
        runs.push_back(runOnDevice(paths, serial, devices.back(), stop));
    }
    // They all run already; each is awaited in turn.
    for (std::size_t i = 0; i < runs.size(); ++i) {
        // Awaited in the order of the serials. A slow first device delays only the counting of the
        // others, not their work.
        const DeviceRun run = co_await runs[i];
        // The children went with their parent, so there is nothing left to delete on this way out.
        if (!progress)
            co_return total;
        const qsizetype finished = run.summary.results.size();
        // Summed over the devices: two devices with 3 results each give 6 finished, while items
        // stays 3.
        total.finished += int(finished);
        total.failed += run.summary.failed;
        total.stopped = total.stopped || run.summary.stopped;
        if (!run.error.isEmpty()) {
            // Nothing more ran there: the files it did not reach failed too.
            for (qsizetype at = finished; at < paths.size(); ++at) {
                ItemResult unreached{paths[at], Outcome::Failed, run.error};
                unreached.serial = serials[qsizetype(i)];
                Q_EMIT progress->itemFinished(unreached);
                ++total.failed;
            }
        }
    }
    // Without this the children would stay until the batch's progress dies and pile up with each
    // call on the same object.
    for (const QPointer<Progress> &device : devices) {
        if (device)
            device->deleteLater();
    }
    co_return total;
}

} // namespace brindle
