/*
 * Runs the adb commands for devices and packages as coroutines and hands their output to the
 * parsers. Scanning, listing and looking up throw Failure when the command fails; the other calls
 * return the ToolResult for the caller to judge. A package name is checked before it goes into a
 * command.
 */
#include "packages.h"

#include "commands.h"
#include "validation.h"

namespace brindle {

namespace {

void checkName(const QString &packageName)
{
    if (!isValidPackageName(packageName))
        throw Failure(refusedPackageName(packageName));
}

} // namespace

QCoro::Task<DeviceScan> scanDevices()
{
    const ToolResult result = co_await runTool(commands::devices());
    if (result.failed())
        throw Failure(result.failureText(QStringLiteral("adb devices")));
    co_return parseDeviceList(result.standardOutput);
}

QCoro::Task<ToolResult> killAdbServer() { co_return co_await runTool(commands::killServer()); }

// The strings are taken by value here and below: the coroutine's frame then owns them while it
// waits, whatever the caller does with its own.
QCoro::Task<PackageList> listPackages(QString serial)
{
    ToolResult result = co_await runTool(commands::listPackages(serial));
    if (result.failed())
        throw Failure(result.failureText(QStringLiteral("listing the packages")));
    co_return PackageList(std::move(result.standardOutput));
}

QCoro::Task<ToolResult> dumpPackage(QString serial, QString packageName)
{
    checkName(packageName);
    co_return co_await runTool(commands::dumpPackage(serial, packageName));
}

QCoro::Task<std::optional<DevicePackageInfo>> findInstalledPackage(QString serial, QString packageName)
{
    const ToolResult result = co_await dumpPackage(serial, packageName);
    // Tested before failed(), so a package that is not there gives nullopt and not a Failure,
    // whatever the exit code.
    if (reportsPackageNotFound(result.standardOutput, packageName))
        co_return std::nullopt;
    if (result.failed())
        throw Failure(result.failureText(QStringLiteral("package look-up")));
    co_return parseDevicePackageInfo(result.standardOutput, packageName);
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

} // namespace brindle
