// SPDX-License-Identifier: Apache-2.0
#include "tools/commands.h"

#include "tools/platform.h"

#include <QFileInfo>

namespace brindle::commands {

namespace {

// Builds the program and argument list for each adb, aapt2 and terminal command, and judges the
// results of those that have run. Commands for one device pass through onDevice, which puts "-s
// SERIAL" in front of the subcommand, where adb expects its global options. Commands that concern
// the server, an endpoint or the list of devices carry no serial. installArguments and
// logcatBuffers hold the parts that related commands must share. After a run, adbReportsFailure
// decides whether it failed and adbFailureText gives the message for it.
QStringList onDevice(const QString &serial, QStringList arguments)
{
    return QStringList{QStringLiteral("-s"), serial} + arguments;
}

} // namespace

Command devices() { return {platform::bareAdb(QStringLiteral("adb")), {QStringLiteral("devices")}}; }

Command trackDevices() { return {platform::bareAdb(QStringLiteral("adb")), {QStringLiteral("track-devices")}}; }

Command devicesWithDetails()
{
    return {platform::bareAdb(QStringLiteral("adb")), {QStringLiteral("devices"), QStringLiteral("-l")}};
}

Command listPackages(const QString &serial, PackageKind kind)
{
    QStringList arguments{QStringLiteral("shell"), QStringLiteral("pm"), QStringLiteral("list"),
                          QStringLiteral("package")};
    switch (kind) {
    case PackageKind::All:
        break;
    case PackageKind::UserInstalled:
        arguments << QStringLiteral("-3");
        break;
    case PackageKind::System:
        // This "-s" belongs to pm and comes after "shell"; the one onDevice adds comes before it:
        // `adb -s X shell pm list package -s`.
        arguments << QStringLiteral("-s");
        break;
    case PackageKind::Disabled:
        arguments << QStringLiteral("-d");
        break;
    case PackageKind::RemovedForUser:
        arguments << QStringLiteral("-u");
        break;
    }
    return {platform::adbPath(), onDevice(serial, arguments)};
}

Command dumpPackage(const QString &serial, const QString &packageName)
{
    return {
        platform::adbPath(),
        onDevice(serial, {QStringLiteral("shell"), QStringLiteral("dumpsys"), QStringLiteral("package"), packageName})};
}

namespace {

QStringList installArguments(const QString &verb, InstallOptions options)
{
    // "-r" is always there, so a package already installed is replaced and keeps its data. With
    // allowOlder the list is "install -r -d", and the callers put the APK paths after it.
    QStringList arguments{verb, QStringLiteral("-r")};
    if (options.allowOlder)
        arguments << QStringLiteral("-d");
    if (options.testBuild)
        arguments << QStringLiteral("-t");
    if (options.bypassLowTargetSdk)
        arguments << QStringLiteral("--bypass-low-target-sdk-block");
    return arguments;
}

} // namespace

Command install(const QString &serial, const QString &apkPath, InstallOptions options)
{
    return {platform::adbPath(), onDevice(serial, installArguments(QStringLiteral("install"), options) << apkPath)};
}

Command installMultiple(const QString &serial, const QStringList &apkPaths, InstallOptions options)
{
    // Each path stays an argument of its own, so one with blanks in it is not split.
    return {platform::adbPath(),
            onDevice(serial, installArguments(QStringLiteral("install-multiple"), options) + apkPaths)};
}

Command freeSpace(const QString &serial)
{
    // "-k" fixes the unit to 1024-byte blocks, so whoever reads the numbers need not guess it.
    return {platform::adbPath(),
            onDevice(serial,
                     {QStringLiteral("shell"), QStringLiteral("df"), QStringLiteral("-k"), QStringLiteral("/data")})};
}

Command push(const QString &serial, const QString &localPath, const QString &remotePath)
{
    return {platform::adbPath(), onDevice(serial, {QStringLiteral("push"), localPath, remotePath})};
}

QString obbPath(const QString &packageName, const QString &fileName)
{
    return QStringLiteral("/sdcard/Android/obb/") + packageName + QLatin1Char('/') + fileName;
}

Command getprop(const QString &serial, const QString &key)
{
    return {platform::adbPath(), onDevice(serial, {QStringLiteral("shell"), QStringLiteral("getprop"), key})};
}

namespace {
// Shared by logcat and clearLogcat, so that clearing empties the same buffers that are read. SDK
// 20 gives main and system, 21 adds crash.
QStringList logcatBuffers(int sdk)
{
    QStringList buffers{QStringLiteral("-b"), QStringLiteral("main"), QStringLiteral("-b"), QStringLiteral("system")};
    if (sdk >= 21)
        buffers << QStringLiteral("-b") << QStringLiteral("crash");
    return buffers;
}
} // namespace

// logcat picks its service with this same test, so the command and the reader's CRLF handling
// cannot disagree: 20 gives true and "shell", 21 gives false and "exec-out".
bool logcatNeedsPtyUndo(int sdk) { return sdk < 21; }

Command logcat(const QString &serial, int sdk)
{
    const QString service = logcatNeedsPtyUndo(sdk) ? QStringLiteral("shell") : QStringLiteral("exec-out");
    return {
        platform::adbPath(),
        onDevice(serial, QStringList{service, QStringLiteral("logcat"), QStringLiteral("-B")} + logcatBuffers(sdk))};
}

Command clearLogcat(const QString &serial, int sdk)
{
    // Clearing returns no binary entries that a terminal could alter, so "shell" does for every
    // API level.
    return {platform::adbPath(),
            onDevice(serial,
                     QStringList{QStringLiteral("shell"), QStringLiteral("logcat")} + logcatBuffers(sdk)
                         + QStringList{QStringLiteral("-c")})};
}

Command processList(const QString &serial, int sdk)
{
    QStringList arguments{QStringLiteral("shell"), QStringLiteral("ps")};
    // From here on plain `ps` shows only the shell's own processes: 25 runs "ps", 26 runs "ps -A".
    if (sdk >= 26)
        arguments << QStringLiteral("-A");
    return {platform::adbPath(), onDevice(serial, arguments)};
}

Command waitForDevice(const QString &serial)
{
    return {platform::adbPath(), onDevice(serial, {QStringLiteral("wait-for-device")})};
}

Command allProperties(const QString &serial)
{
    return {platform::adbPath(), onDevice(serial, {QStringLiteral("shell"), QStringLiteral("getprop")})};
}

Command uninstall(const QString &serial, const QString &packageName)
{
    return {platform::adbPath(), onDevice(serial, {QStringLiteral("uninstall"), packageName})};
}

Command removeForUser0(const QString &serial, const QString &packageName)
{
    // The blank after the 0 is part of the literal; without it the package name would run into the
    // user number.
    return {platform::adbPath(),
            onDevice(serial, {QStringLiteral("shell"), QStringLiteral("pm uninstall --user 0 ") + packageName})};
}

Command restoreForUser0(const QString &serial, const QString &packageName)
{
    return {platform::adbPath(),
            onDevice(serial,
                     {QStringLiteral("shell"), QStringLiteral("cmd"), QStringLiteral("package"),
                      QStringLiteral("install-existing"), QStringLiteral("--user"), QStringLiteral("0"), packageName})};
}

// Differs from restoreForUser0 only in calling `pm` directly instead of `cmd package`.
// reportsNoCmd on the result of that command tells when this form is needed.
Command restoreForUser0WithPm(const QString &serial, const QString &packageName)
{
    return {platform::adbPath(),
            onDevice(serial,
                     {QStringLiteral("shell"), QStringLiteral("pm"), QStringLiteral("install-existing"),
                      QStringLiteral("--user"), QStringLiteral("0"), packageName})};
}

// 127 is the shell's exit code for a command it cannot find.
bool reportsNoCmd(const ToolResult &result)
{
    // Without shell_v2 the exit code is lost and only the shell's text says it.
    return result.exitCode == 127 || result.combinedOutput().contains(QLatin1String("cmd: not found"));
}

Command enableForUser0(const QString &serial, const QString &packageName)
{
    return {platform::adbPath(),
            onDevice(serial,
                     {QStringLiteral("shell"), QStringLiteral("pm"), QStringLiteral("enable"), QStringLiteral("--user"),
                      QStringLiteral("0"), packageName})};
}

// The pieces follow the serial directly, so the first must be an adb subcommand such as "install"
// or "shell".
Command scriptLine(const QString &serial, const QStringList &pieces)
{
    return {platform::bareAdb(), onDevice(serial, pieces)};
}

Command adbVersion() { return {platform::bareAdb(), {QStringLiteral("version")}}; }

Command killServer() { return {platform::bareAdb(), {QStringLiteral("kill-server")}}; }

// With no code in the arguments adb asks for it, so this form needs an input the user can type
// into; pairWithSecret does not.
Command pair(const QString &endpoint) { return {platform::bareAdb(), {QStringLiteral("pair"), endpoint}}; }

Command connect(const QString &endpoint) { return {platform::bareAdb(), {QStringLiteral("connect"), endpoint}}; }

Command pairWithSecret(const QString &endpoint, const QString &secret)
{
    // The secret is the last argument, so code that prints command lines has to leave it out.
    return {platform::bareAdb(), {QStringLiteral("pair"), endpoint, secret}};
}

Command disconnect(const QString &endpoint) { return {platform::bareAdb(), {QStringLiteral("disconnect"), endpoint}}; }

Command manifestDump(const QString &apkPath)
{
    // "--file" names the entry inside the APK; the APK itself comes last.
    return {platform::aaptPath(),
            {QStringLiteral("d"), QStringLiteral("xmltree"), QStringLiteral("--file"),
             QStringLiteral("AndroidManifest.xml"), apkPath}};
}

Command windowsConsoleCommand(const QStringList &adbArguments)
{
    // cmd's "start" opens the console window; the command is one argument.
    return {QStringLiteral("cmd.exe"),
            {QStringLiteral("/c"), QStringLiteral("start adb ") + adbArguments.join(QLatin1Char(' '))}};
}

Command terminalCommand(const QString &terminalPath, const QStringList &adbArguments)
{
    // Only the file name chooses the option, so the terminal may lie in any directory. A name not
    // listed below gets "-e".
    const QString base = QFileInfo(terminalPath).fileName();
    QStringList arguments;
    // How each terminal takes a command as an argument list.
    if (base == QLatin1String("gnome-terminal"))
        arguments << QStringLiteral("--");
    else if (base == QLatin1String("xfce4-terminal") || base == QLatin1String("mate-terminal"))
        arguments << QStringLiteral("-x");
    else
        arguments << QStringLiteral("-e");
    // The adb command must come last, since all that follows the option belongs to it:
    // `gnome-terminal -- adb version`.
    arguments << QStringLiteral("adb") << adbArguments;
    return {terminalPath, arguments};
}

bool adbReportsFailure(const ToolResult &result)
{
    if (result.failed())
        return true;
    const QString output = result.combinedOutput();
    // Reached only with exit code 0, where the text alone tells a refusal from a success. Both
    // streams are searched, so it does not matter which one adb wrote to.
    return output.contains(QLatin1String("Failure [")) || output.contains(QLatin1String("failed to install"));
}

QString adbFailureText(const ToolResult &result, const QString &what)
{
    // Meant for a run that adbReportsFailure calls failed. With exit code 0 the output itself is
    // the message, such as "Failure [X]"; for a successful run this would return its ordinary
    // output.
    return result.failed() ? result.failureText(what) : result.combinedOutput().trimmed();
}

bool saysDeviceGone(const QString &adbText)
{
    // Matched anywhere in the text and with case. "not found" alone is too wide: "error: device
    // 'X' not found" counts, "sh: foo: not found" does not. When it is ruled out the loop goes on,
    // as a later text may still match.
    static const char *const texts[] = {"not found",           "device offline",
                                        "error: closed",       "no devices/emulators found",
                                        "device unauthorized", "device still authorizing"};
    for (const char *text : texts) {
        if (!adbText.contains(QLatin1String(text)))
            continue;
        // "not found" only as adb says it of a device, not of a file or package.
        if (qstrcmp(text, "not found") == 0 && !adbText.contains(QLatin1String("error: device '")))
            continue;
        return true;
    }
    return false;
}

} // namespace brindle::commands
