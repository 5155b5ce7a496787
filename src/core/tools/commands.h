// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "tools/toolrunner.h"

#include <QString>
#include <QStringList>

// Every command line the program issues, as argument lists, and how their
// results are judged. Nothing here runs anything.
namespace brindle::commands {

using brindle::Command;

// The scan names adb bare (found as platform.h's bareAdb says); the other
// device commands use the adb beside the program, or the system's.
Command devices();
// `adb track-devices`: the device list again at every change, until it ends.
Command trackDevices();
// `adb devices -l`: the same list with each device's product, model and transport.
Command devicesWithDetails();
// Which packages a list shows; each is `pm list package` with its option.
// RemovedForUser is `-u` (every package, also those removed for the user);
// packages.h takes the plain list from it.
enum class PackageKind { All, UserInstalled, System, Disabled, RemovedForUser };
Command listPackages(const QString &serial, PackageKind kind = PackageKind::All);
Command dumpPackage(const QString &serial, const QString &packageName);
// What lifts a refusal: "-d" (an older build), "-t" (a test-only APK),
// "--bypass-low-target-sdk-block" (adb hands it on to pm).
struct InstallOptions {
    bool allowOlder = false;
    bool testBuild = false;
    bool bypassLowTargetSdk = false;
};
Command install(const QString &serial, const QString &apkPath, InstallOptions options = {});
// An APK set: the base and the chosen splits in one session.
Command installMultiple(const QString &serial, const QStringList &apkPaths, InstallOptions options = {});
// `df -k /data`: the free space an install needs.
Command freeSpace(const QString &serial);
// `adb push LOCAL REMOTE` (an APK set's expansion files).
Command push(const QString &serial, const QString &localPath, const QString &remotePath);
// Where an expansion file of `packageName` goes on the device.
QString obbPath(const QString &packageName, const QString &fileName);
// `getprop KEY`; KEY is one of the program's own constants.
Command getprop(const QString &serial, const QString &key);
// `getprop` with no key: every property, one "[key]: [value]" line each.
Command allProperties(const QString &serial);
// The ABIs the device runs, best first ("arm64-v8a,armeabi-v7a,...").
inline constexpr char abiListProperty[] = "ro.product.cpu.abilist";
// The device's API level ("34").
inline constexpr char sdkProperty[] = "ro.build.version.sdk";
inline constexpr char modelProperty[] = "ro.product.model";
// The device's log as binary entries (`logcat -B`), from buffers main,
// system and, from Android 5 (SDK 21) on, crash. `adb exec-out` has no
// terminal to turn LF into CRLF, but Android 4 has no exec service: there
// it runs through `adb shell`, and the reader undoes the terminal's CRLF
// (logcatNeedsPtyUndo).
Command logcat(const QString &serial, int sdk);
bool logcatNeedsPtyUndo(int sdk);
// `logcat -c` of the same buffers.
Command clearLogcat(const QString &serial, int sdk);
// The device's processes (`ps -A` from Android 8 on; plain `ps` lists them all before).
Command processList(const QString &serial, int sdk);
// `adb -s SERIAL wait-for-device`: returns once the device is back.
Command waitForDevice(const QString &serial);
Command uninstall(const QString &serial, const QString &packageName);
// The device shell gets one argument: "pm uninstall --user 0 NAME".
Command removeForUser0(const QString &serial, const QString &packageName);
// "Restore": installs a package removed for user 0 again. Android 6 has no
// `cmd`, so the same through `pm` there.
Command restoreForUser0(const QString &serial, const QString &packageName);
Command restoreForUser0WithPm(const QString &serial, const QString &packageName);
// True when the device shell has no `cmd` program (Android 6 and older).
bool reportsNoCmd(const ToolResult &result);
// "Enable": `pm enable --user 0 NAME`.
Command enableForUser0(const QString &serial, const QString &packageName);
// One line of a script: the bare adb, the serial, then the line's pieces.
Command scriptLine(const QString &serial, const QStringList &pieces);
Command killServer();
Command adbVersion();
Command pair(const QString &endpoint);
Command connect(const QString &endpoint);
// Pairing in the window: the secret is one argument, never shown.
Command pairWithSecret(const QString &endpoint, const QString &secret);
Command disconnect(const QString &endpoint);
// `aapt2 d xmltree` of the APK's manifest.
Command manifestDump(const QString &apkPath);

// How a command line is started in a console window of its own: cmd.exe's
// "start" with the adb command as one argument.
Command windowsConsoleCommand(const QStringList &adbArguments);
// A terminal emulator found at `terminalPath`, given the adb command as a
// list (never a string for a shell to split).
Command terminalCommand(const QString &terminalPath, const QStringList &adbArguments);

// True when adb says it failed: a non-zero exit, a killed run, or the failure
// texts that adb prints with exit code 0 ("Failure [...]", "failed to install").
bool adbReportsFailure(const ToolResult &result);
// What to tell the user about such a run of `what`: the exit code and output
// of a run that failed, otherwise adb's own failure text.
QString adbFailureText(const ToolResult &result, const QString &what);
// True when adb's text says the device is gone ("device '...' not found",
// "device offline", a closed connection): its other commands fail too.
bool saysDeviceGone(const QString &adbText);

} // namespace brindle::commands
