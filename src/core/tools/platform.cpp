// SPDX-License-Identifier: Apache-2.0
#include "tools/platform.h"

#include "tools/errors.h"
#include "tools/toolrunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace brindle::platform {

namespace {

// Decides where adb and aapt2 are run from and how adb gets a console window of its own. The rules
// take the program folder, and where needed the PATH value, as arguments; thin wrappers chosen by
// the preprocessor feed them programDir() and the current environment. On Windows the bare name
// and the console's PATH both follow from findWindowsAdb(), so they agree on which adb is meant.
// No result is cached: a lookup sees the disk as it is at that call.
QString besideOnLinux(const QString &dir, const QString &name)
{
    const QString beside = dir + QStringLiteral("/platform-tools/") + name;
    return QFileInfo(beside).isFile() ? beside : QString();
}

// The folder of `folders` that holds `file`, or an empty text.
QString folderHolding(const QStringList &folders, const QString &file, bool mustBeExecutable)
{
    for (const QString &folder : folders) {
        // An empty folder would make the test look for "/adb.exe", a file at the root.
        if (folder.isEmpty())
            continue;
        const QFileInfo info(folder + QLatin1Char('/') + file);
        if (info.isFile() && (!mustBeExecutable || info.isExecutable()))
            return folder;
    }
    return {};
}

// "adb" becomes "adb.exe", while "ADB.EXE" stays as it is.
QString withExe(const QString &name)
{
    return name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive) ? name : name + QStringLiteral(".exe");
}

// Where Windows finds the bare adb: CreateProcess searches the program's own
// folder, then PATH; failing both, the copy beside the program is used.
enum class WindowsAdb { ProgramFolder, Path, PlatformTools, Nowhere };

QString windowsToolsFolder(const QString &dir) { return dir + QStringLiteral("\\platform-tools"); }

// The order is the rule: with adb.exe both on PATH and in platform-tools the answer is Path.
// PlatformTools therefore also says that the system's own search would miss it.
WindowsAdb findWindowsAdb(const QString &dir, const QString &path)
{
    const QString file = QStringLiteral("adb.exe");
    if (!folderHolding({dir}, file, false).isEmpty())
        return WindowsAdb::ProgramFolder;
    if (!folderHolding(path.split(QLatin1Char(';'), Qt::SkipEmptyParts), file, false).isEmpty())
        return WindowsAdb::Path;
    if (!folderHolding({windowsToolsFolder(dir)}, file, false).isEmpty())
        return WindowsAdb::PlatformTools;
    return WindowsAdb::Nowhere;
}

} // namespace

QString programDir()
{
    QString dir = QCoreApplication::applicationDirPath();
#ifdef Q_OS_WIN
    dir = QDir::toNativeSeparators(dir);
#endif
    // Callers append their own separator, so "/opt/b/" becomes "/opt/b"; a lone "/" is kept rather
    // than cut to an empty text.
    while (dir.size() > 1 && (dir.endsWith(QLatin1Char('/')) || dir.endsWith(QLatin1Char('\\'))))
        dir.chop(1);
    return dir;
}

QString windowsAdbPathIn(const QString &dir) { return dir + QStringLiteral("\\platform-tools\\adb.exe"); }
QString windowsAaptPathIn(const QString &dir) { return dir + QStringLiteral("\\platform-tools\\aapt2.exe"); }

// The copy beside the program wins here, the reverse of linuxBareAdbIn(). Without one the bare
// name is returned, and PATH is searched only when adb is started.
QString linuxAdbPathIn(const QString &dir)
{
    const QString beside = besideOnLinux(dir, QStringLiteral("adb"));
    return beside.isEmpty() ? linuxBareAdb() : beside;
}

QString linuxAaptPathIn(const QString &dir)
{
    const QString beside = besideOnLinux(dir, QStringLiteral("aapt2"));
    if (!beside.isEmpty())
        return beside;
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("aapt2"));
    if (!onPath.isEmpty())
        return onPath;
    // The last resort is returned without a check, so a missing aapt2 shows only when it is run.
    return QStringLiteral("/usr/lib/android-sdk/build-tools/debian/aapt2");
}

// Only PlatformTools needs a full path: for "C:\b" and "adb" it is "C:\b\platform-tools\adb.exe".
// When adb is nowhere the name comes back unchanged, and starting it reports the failure.
QString windowsBareAdbIn(const QString &dir, const QString &path, const QString &name)
{
    if (findWindowsAdb(dir, path) != WindowsAdb::PlatformTools)
        return name;
    // Not where the system looks: the copy beside the program, by its path.
    return windowsToolsFolder(dir) + QLatin1Char('\\') + withExe(name);
}

QString linuxBareAdbIn(const QString &dir, const QString &path, const QString &name)
{
    // The execute permission is asked for because the system's search passes over files without
    // it.
    if (!folderHolding(path.split(QLatin1Char(':'), Qt::SkipEmptyParts), name, true).isEmpty())
        return name;
    const QString beside = besideOnLinux(dir, name);
    return beside.isEmpty() ? name : beside;
}

QString windowsConsolePathIn(const QString &dir, const QString &path)
{
    QString front;
    switch (findWindowsAdb(dir, path)) {
    case WindowsAdb::ProgramFolder:
        front = dir;
        break;
    case WindowsAdb::PlatformTools:
        front = windowsToolsFolder(dir);
        break;
    // PATH alone finds adb here, or nothing does; either way a folder in front would not help.
    case WindowsAdb::Path:
    case WindowsAdb::Nowhere:
        return path;
    }
    // With an empty PATH no ";" is added, which would leave an empty entry behind it.
    return path.isEmpty() ? front : front + QLatin1Char(';') + path;
}

QString windowsAdbMissingAdvice()
{
    return QStringLiteral("Put adb.exe, AdbWinApi.dll and AdbWinUsbApi.dll from Android's SDK Platform-Tools into "
                          "the folder platform-tools beside brindle.exe, or add their folder to PATH.");
}

QString linuxAdbMissingAdvice()
{
    return QStringLiteral("Install the Debian package \u201cadb\u201d, or put adb into a folder named platform-tools "
                          "beside the program.");
}

#ifdef Q_OS_WIN
// Both halves define the same functions; one added to a single half is missing when the other
// platform's build links.
QString adbPathIn(const QString &dir) { return windowsAdbPathIn(dir); }
QString aaptPathIn(const QString &dir) { return windowsAaptPathIn(dir); }
QString bareAdb(const QString &name) { return windowsBareAdbIn(programDir(), qEnvironmentVariable("PATH"), name); }
QString bareAdb() { return bareAdb(windowsBareAdb()); }
QString installableOn() { return windowsInstallableOn(); }
QString adbMissingAdvice() { return windowsAdbMissingAdvice(); }
#else
QString adbPathIn(const QString &dir) { return linuxAdbPathIn(dir); }
QString aaptPathIn(const QString &dir) { return linuxAaptPathIn(dir); }
QString bareAdb(const QString &name) { return linuxBareAdbIn(programDir(), qEnvironmentVariable("PATH"), name); }
QString bareAdb() { return bareAdb(linuxBareAdb()); }
QString installableOn() { return linuxInstallableOn(); }
QString adbMissingAdvice() { return linuxAdbMissingAdvice(); }
#endif

QString adbPath() { return adbPathIn(programDir()); }
QString aaptPath() { return aaptPathIn(programDir()); }

std::optional<Command> consoleCommand(const QStringList &adbArguments)
{
#ifdef Q_OS_WIN
    return commands::windowsConsoleCommand(adbArguments);
#else
    QStringList candidates{QStringLiteral("x-terminal-emulator")};
    // $TERMINAL is tried second, so it counts only where x-terminal-emulator is not found. It is
    // looked up as one program name: a value with options, such as "xterm -e", finds nothing and
    // the next candidate is tried.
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

// The arguments are taken by value because the coroutine can outlive the caller's list once it is
// suspended.
QCoro::Task<> startAdbInConsole(QStringList adbArguments)
{
    const auto command = consoleCommand(adbArguments);
    if (!command)
        throw Failure(QStringLiteral("no terminal program found to run adb %1 (install one, or set $TERMINAL)")
                          .arg(adbArguments.join(QLatin1Char(' '))));
#ifdef Q_OS_WIN
    // "start" opens the window and returns at once. It searches only the
    // current folder and PATH, so that one child gets the adb folder on PATH.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Only this copy of the environment changes, not the program's own PATH. Names ignore case on
    // Windows, so an existing "Path" is replaced, not doubled.
    environment.insert(QStringLiteral("PATH"),
                       windowsConsolePathIn(programDir(), environment.value(QStringLiteral("PATH"))));
    co_await runTool(*command, {}, environment);
#else
    // The terminal stays open for as long as the user needs it; nothing waits for it.
    if (!QProcess::startDetached(command->program, command->arguments))
        throw Failure(QStringLiteral("cannot start %1").arg(command->program));
    // Nothing is awaited in this branch; this statement is what makes the function a coroutine
    // here, so that its errors reach the caller through the task.
    co_return;
#endif
}

QString discoveryUnavailableText() { return QStringLiteral("DNS-SD is not available on this platform"); }

#ifdef Q_OS_WIN
void *loadLibrary(const QString &name)
{
    const bool bare = !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
    const QString native = QDir::toNativeSeparators(name);
    // The altered search lets a DLL given by full path find its own dependencies in its folder,
    // and needs the backslashes made above. `native` must live through the call, as utf16() points
    // into it.
    return LoadLibraryExW(reinterpret_cast<LPCWSTR>(native.utf16()), nullptr,
                          bare ? LOAD_LIBRARY_SEARCH_SYSTEM32 : LOAD_WITH_ALTERED_SEARCH_PATH);
}

// The caller must cast the result back to the function's exact signature, calling convention
// included; nothing checks it.
void *libraryFunction(void *library, const char *name)
{
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), name));
}
#endif

QString windowsInstallableOn() { return QStringLiteral("Ứng dụng có thể cài đặt cho Windows 10(x64) trở lên"); }
QString linuxInstallableOn() { return QStringLiteral("Ứng dụng có thể cài đặt cho Linux (x64)"); }

} // namespace brindle::platform
