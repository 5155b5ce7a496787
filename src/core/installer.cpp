#include "installer.h"

#include "apkmanifest.h"
#include "commands.h"
#include "packages.h"
#include "versioncode.h"

namespace brindle {

namespace {

using Outcome = ItemResult::Outcome;

// One file's way through the batch; says how it ended.
QCoro::Task<ItemResult> installOne(QString path, QString serial, QPointer<Progress> progress)
{
    const auto failed = [&path](const QString &reason) { return ItemResult{path, Outcome::Failed, reason}; };
    if (!path.endsWith(QLatin1String(".apk"), Qt::CaseInsensitive))
        co_return failed(QStringLiteral("not an APK file"));

    const ToolResult dump = co_await runTool(commands::manifestDump(path));
    if (!progress)
        co_return ItemResult{path};
    if (dump.failed())
        co_return failed(QStringLiteral("cannot read its manifest: %1").arg(dump.combinedOutput().trimmed()));
    const ApkManifestInfo manifest = getPackageInfor(dump.standardOutput);
    // The look-up prints nothing, so the manifest's line goes first either way.
    Q_EMIT progress->consoleLine(manifest.toCompactJson());
    const auto packageName = manifest.value(QStringLiteral("packagename"));
    if (!packageName || packageName->isEmpty())
        co_return failed(QStringLiteral("its manifest names no package"));

    const std::optional<DevicePackageInfo> installed = co_await findInstalledPackage(serial, *packageName);
    if (!progress)
        co_return ItemResult{path};
    Q_EMIT progress->consoleLine(installed ? installed->toCompactJson() : QStringLiteral("null"));
    if (installed) {
        const QString apkVersion = manifest.value(QStringLiteral("version")).value_or(QStringLiteral("0"));
        const QString deviceVersion = installed->value(QStringLiteral("versionCode")).value_or(QString());
        const auto apk = parseVersionCode(apkVersion);
        const auto device = parseVersionCode(deviceVersion);
        if (!apk || !device)
            co_return failed(QStringLiteral("version code is not a number (APK \"%1\", device \"%2\")")
                                 .arg(apkVersion, deviceVersion));
        if (*device >= *apk) {
            Q_EMIT progress->consoleLine(QStringLiteral("ignore ") + path);
            Q_EMIT progress->status(QStringLiteral("Ignore ") + path);
            co_return ItemResult{path, Outcome::Skipped};
        }
    }

    Q_EMIT progress->status(QStringLiteral("Install ") + path);
    const ToolResult install = co_await runTool(commands::install(serial, path));
    if (!progress)
        co_return ItemResult{path};
    Q_EMIT progress->consoleLine(install.standardOutput);
    if (commands::adbReportsFailure(install))
        co_return failed(commands::adbFailureText(install, QStringLiteral("install")));
    Q_EMIT progress->status(install.combinedOutput());
    co_return ItemResult{path, Outcome::Done};
}

} // namespace

QCoro::Task<BatchSummary> installApks(QStringList paths, SerialSource serial, QPointer<Progress> progress)
{
    BatchSummary summary;
    summary.items = int(paths.size());
    for (const QString &path : paths) {
        if (!progress)
            break;
        ItemResult result;
        try {
            result = co_await installOne(path, serial(), progress);
        } catch (const ToolStartError &) {
            throw; // without the tool nothing else in the batch can work
        } catch (const Failure &e) {
            result = ItemResult{path, Outcome::Failed, e.message()};
        }
        if (!progress)
            break;
        if (result.outcome == Outcome::Failed) {
            const QString line = QStringLiteral("Error: %1: %2").arg(path, result.reason);
            Q_EMIT progress->consoleLine(line);
            Q_EMIT progress->status(line);
        }
        Q_EMIT progress->itemFinished(result);
        summary.add(std::move(result));
    }
    co_return summary;
}

} // namespace brindle
