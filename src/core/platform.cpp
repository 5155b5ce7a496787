/*
 * Finds the adb and aapt2 programs and starts adb in a console window of its own. A path lookup
 * starts from the running executable's folder, or from a folder the caller gives, and a
 * compile-time switch sends it to the Windows or the Linux rules; both sets of path rules are
 * built on either system. startAdbInConsole runs the command that consoleCommand picked.
 */
#include "platform.h"

#include "errors.h"
#include "toolrunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace brindle::platform {

namespace {

// An empty result means no such file, which sends the callers on to their next place; a folder of
// that name does not count.
QString besideOnLinux(const QString &dir, const QString &name)
{
    const QString beside = dir + QStringLiteral("/platform-tools/") + name;
    return QFileInfo(beside).isFile() ? beside : QString();
}

} // namespace

QString programDir()
{
    QString dir = QCoreApplication::applicationDirPath();
#ifdef Q_OS_WIN
    dir = QDir::toNativeSeparators(dir);
#endif
    // The size check keeps the root folder "/" from becoming empty. On Windows "C:\" becomes "C:",
    // and the path functions add the separator back.
    while (dir.size() > 1 && (dir.endsWith(QLatin1Char('/')) || dir.endsWith(QLatin1Char('\\'))))
        dir.chop(1);
    return dir;
}

QString windowsAdbPathIn(const QString &dir) { return dir + QStringLiteral("\\platform-tools\\adb.exe"); }
QString windowsAaptPathIn(const QString &dir) { return dir + QStringLiteral("\\platform-tools\\aapt2.exe"); }

QString linuxAdbPathIn(const QString &dir)
{
    const QString beside = besideOnLinux(dir, QStringLiteral("adb"));
    return beside.isEmpty() ? linuxBareAdb() : beside;
}

// Tries the program's folder, then PATH. The last, fixed path is returned without a check, so the
// result is never empty.
QString linuxAaptPathIn(const QString &dir)
{
    const QString beside = besideOnLinux(dir, QStringLiteral("aapt2"));
    if (!beside.isEmpty())
        return beside;
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("aapt2"));
    if (!onPath.isEmpty())
        return onPath;
    return QStringLiteral("/usr/lib/android-sdk/build-tools/debian/aapt2");
}

#ifdef Q_OS_WIN
QString adbPathIn(const QString &dir) { return windowsAdbPathIn(dir); }
QString aaptPathIn(const QString &dir) { return windowsAaptPathIn(dir); }
QString bareAdb() { return windowsBareAdb(); }
QString installableOn() { return windowsInstallableOn(); }
#else
QString adbPathIn(const QString &dir) { return linuxAdbPathIn(dir); }
QString aaptPathIn(const QString &dir) { return linuxAaptPathIn(dir); }
QString bareAdb() { return linuxBareAdb(); }
QString installableOn() { return linuxInstallableOn(); }
#endif

QString adbPath() { return adbPathIn(programDir()); }
QString aaptPath() { return aaptPathIn(programDir()); }

std::optional<Command> consoleCommand(const QStringList &adbArguments)
{
#ifdef Q_OS_WIN
    return commands::windowsConsoleCommand(adbArguments);
#else
    // The first name that is found wins, so $TERMINAL counts only where x-terminal-emulator is
    // absent.
    QStringList candidates{QStringLiteral("x-terminal-emulator")};
    const QString fromEnv = qEnvironmentVariable("TERMINAL");
    if (!fromEnv.isEmpty())
        candidates << fromEnv;
    candidates << QStringLiteral("gnome-terminal") << QStringLiteral("konsole") << QStringLiteral("xfce4-terminal")
               << QStringLiteral("mate-terminal") << QStringLiteral("xterm");
    for (const QString &name : candidates) {
        const QString path = QStandardPaths::findExecutable(name);
        if (!path.isEmpty())
            return commands::terminalCommand(path, adbArguments);
    }
    return std::nullopt;
#endif
}

// The arguments are taken by value, so the coroutine's frame owns them across the co_await.
QCoro::Task<> startAdbInConsole(QStringList adbArguments)
{
    const auto command = consoleCommand(adbArguments);
    if (!command)
        throw Failure(QStringLiteral("no terminal program found to run adb %1 (install one, or set $TERMINAL)")
                          .arg(adbArguments.join(QLatin1Char(' '))));
#ifdef Q_OS_WIN
    // "start" opens the window and returns at once.
    co_await runTool(command->program, command->arguments);
#else
    // The terminal stays open for as long as the user needs it; nothing waits for it.
    if (!QProcess::startDetached(command->program, command->arguments))
        throw Failure(QStringLiteral("cannot start %1").arg(command->program));
    // Makes this branch a coroutine too; without it the function would have no co_ keyword on
    // Linux.
    co_return;
#endif
}

QString windowsInstallableOn() { return QStringLiteral("Ứng dụng có thể cài đặt cho Windows 10(x64) trở lên"); }
QString linuxInstallableOn() { return QStringLiteral("Ứng dụng có thể cài đặt cho Linux (x64)"); }

} // namespace brindle::platform
