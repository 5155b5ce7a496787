// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "devices/devices.h"
#include "tools/adboutput.h"
#include "tools/commands.h"
#include "tools/toolrunner.h"

#include <QSet>
#include <QString>
#include <QCoroTask>

#include <optional>

// What the program does with the packages of a device. Names that are not
// package names are refused (Failure) before anything runs: the device shell
// joins its arguments into one command line.
namespace brindle {

// `pm list package` with the kind's option; throws Failure when a run fails.
// RemovedForUser runs `-u` and the plain list and keeps what only `-u` lists.
QCoro::Task<PackageList> listPackages(QString serial, commands::PackageKind kind = commands::PackageKind::All);

// What the rows of the package list mark: the system's packages, those
// disabled, and those removed for user 0 (still on the device).
struct PackageMarks {
    QSet<QString> system;
    QSet<QString> disabled;
    QSet<QString> removedForUser;
};
// The three lists behind the marks; throws Failure when a run fails.
QCoro::Task<PackageMarks> readPackageMarks(QString serial);

// `dumpsys package NAME`, run as it is.
QCoro::Task<ToolResult> dumpPackage(QString serial, QString packageName, QPointer<StopSignal> stopWith = {});

// The installed package, or nothing when the device does not know it.
// Throws Failure for a failed look-up or a dump without a version code.
QCoro::Task<std::optional<DevicePackageInfo>> findInstalledPackage(QString serial, QString packageName,
                                                                   QPointer<StopSignal> stopWith = {});
// What a `dumpsys package` run says: the package, or nothing when the device
// does not know it; throws Failure for a failed run or a dump without a
// version code.
std::optional<DevicePackageInfo> readPackageDump(const ToolResult &result, const QString &packageName);

// "Uninstall" and "Disable User" (removal for user 0). The result is adb's;
// judge it with commands::adbReportsFailure.
QCoro::Task<ToolResult> uninstallPackage(QString serial, QString packageName);
QCoro::Task<ToolResult> removePackageForUser0(QString serial, QString packageName);
// "Restore" (install-existing for user 0, through `pm` where the device has
// no `cmd`) and "Enable"; judged the same way.
QCoro::Task<ToolResult> restorePackageForUser0(QString serial, QString packageName);
QCoro::Task<ToolResult> enablePackageForUser0(QString serial, QString packageName);

} // namespace brindle
