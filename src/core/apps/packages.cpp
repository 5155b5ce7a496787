// SPDX-License-Identifier: Apache-2.0
#include "apps/packages.h"

#include "tools/commands.h"
#include "tools/validation.h"

namespace brindle {

namespace {

// The callers are coroutines, so the Failure thrown here is kept in their task and reaches whoever
// awaits it, not the line that makes the call.
void checkName(const QString &packageName)
{
    if (!isValidPackageName(packageName))
        throw Failure(refusedPackageName(packageName));
}

} // namespace

namespace {

QCoro::Task<PackageList> readPackageList(QString serial, commands::PackageKind kind)
{
    ToolResult result = co_await runTool(commands::listPackages(serial, kind));
    // A failed run must not pass for a list: if the plain listing came back empty that way,
    // listPackages would report every package as removed.
    if (result.failed())
        throw Failure(result.failureText(QStringLiteral("listing the packages")));
    co_return PackageList(std::move(result.standardOutput));
}

} // namespace

QCoro::Task<PackageList> listPackages(QString serial, commands::PackageKind kind)
{
    // Other kinds need one run, because the option passed to the tool already selects the
    // packages.
    if (kind != commands::PackageKind::RemovedForUser)
        co_return co_await readPackageList(serial, kind);
    const PackageList everything = co_await readPackageList(serial, kind);
    // The plain list is subtracted from the wider one: a, b and c without a and b leaves c, which
    // is still on the device but not installed for the user.
    const PackageList installed = co_await readPackageList(serial, commands::PackageKind::All);
    co_return everything.without(installed);
}

namespace {
QSet<QString> nameSet(const PackageList &list)
{
    // The list is held in a local because both iterators below must come from the same object.
    const QStringList names = list.names();
    return QSet<QString>(names.cbegin(), names.cend());
}
} // namespace

// Makes four runs one after another: one each for the system and disabled sets and two for the
// removed one. If one fails, the exception leaves here and the sets read so far are dropped, so a
// caller never gets partial marks.
QCoro::Task<PackageMarks> readPackageMarks(QString serial)
{
    PackageMarks marks;
    marks.system = nameSet(co_await readPackageList(serial, commands::PackageKind::System));
    marks.disabled = nameSet(co_await readPackageList(serial, commands::PackageKind::Disabled));
    marks.removedForUser = nameSet(co_await brindle::listPackages(serial, commands::PackageKind::RemovedForUser));
    co_return marks;
}

QCoro::Task<ToolResult> dumpPackage(QString serial, QString packageName, QPointer<StopSignal> stopWith)
{
    checkName(packageName);
    co_return co_await runTool(commands::dumpPackage(serial, packageName), std::move(stopWith));
}

QCoro::Task<std::optional<DevicePackageInfo>> findInstalledPackage(QString serial, QString packageName,
                                                                   QPointer<StopSignal> stopWith)
{
    // dumpPackage has checked the name by the time this returns. The result is passed on unjudged,
    // since readPackageDump has to see the output of a failed run too.
    const ToolResult result = co_await dumpPackage(serial, packageName, std::move(stopWith));
    co_return readPackageDump(result, packageName);
}

std::optional<DevicePackageInfo> readPackageDump(const ToolResult &result, const QString &packageName)
{
    // This test comes before the check for failure, so that a run which both names the package as
    // unknown and fails gives nothing instead of a Failure.
    if (reportsPackageNotFound(result.standardOutput, packageName))
        return std::nullopt;
    if (result.failed())
        throw Failure(result.failureText(QStringLiteral("package look-up")));
    return parseDevicePackageInfo(result.standardOutput, packageName);
}

QCoro::Task<ToolResult> uninstallPackage(QString serial, QString packageName)
{
    checkName(packageName);
    co_return co_await runTool(commands::uninstall(serial, packageName));
}

QCoro::Task<ToolResult> removePackageForUser0(QString serial, QString packageName)
{
    checkName(packageName);
    co_return co_await runTool(commands::removeForUser0(serial, packageName));
}

QCoro::Task<ToolResult> restorePackageForUser0(QString serial, QString packageName)
{
    checkName(packageName);
    const ToolResult result = co_await runTool(commands::restoreForUser0(serial, packageName));
    // Only a missing cmd leads to the second run. Another failure is returned as it is, since
    // trying again through pm would hide the first answer.
    if (!commands::reportsNoCmd(result))
        co_return result;
    co_return co_await runTool(commands::restoreForUser0WithPm(serial, packageName));
}

QCoro::Task<ToolResult> enablePackageForUser0(QString serial, QString packageName)
{
    checkName(packageName);
    co_return co_await runTool(commands::enableForUser0(serial, packageName));
}

} // namespace brindle
