// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "tools/commands.h"

#include <QString>
#include <QStringList>
#include <QCoroTask>

#include <optional>

// Everything that differs between Windows and Linux lives here. Each
// platform's rule is a plain function, built and tested everywhere; the
// preprocessor only chooses which one runs.
namespace brindle::platform {

// Folder of the running executable, without a trailing separator.
QString programDir();

// The tool folder beside the program, or the system's copy.
QString adbPath();
QString aaptPath();
// The same rules, for a given program folder (tests use folders with blanks).
QString adbPathIn(const QString &dir);
QString aaptPathIn(const QString &dir);
// Windows: "<dir>\platform-tools\adb.exe", without an existence check (the run reports it).
QString windowsAdbPathIn(const QString &dir);
QString windowsAaptPathIn(const QString &dir);
// Linux: "<dir>/platform-tools/<tool>" when it exists, otherwise the system's copy.
QString linuxAdbPathIn(const QString &dir);
QString linuxAaptPathIn(const QString &dir);

// adb named bare ("adb.exe" on Windows), left to the system's program
// search; when that search finds no such program, the copy in
// platform-tools beside the program, so that adb shipped there is found.
QString bareAdb();
// The same for another spelling of the bare name (the scan runs "adb").
QString bareAdb(const QString &name);
inline QString windowsBareAdb() { return QStringLiteral("adb.exe"); }
inline QString linuxBareAdb() { return QStringLiteral("adb"); }
// The rules, for a given program folder and PATH value. Windows searches the
// program's own folder, then PATH (the names with and without ".exe" are one).
QString windowsBareAdbIn(const QString &dir, const QString &path, const QString &name);
QString linuxBareAdbIn(const QString &dir, const QString &path, const QString &name);

// Windows: the PATH for the console that runs adb through cmd's "start",
// which searches only the current folder and PATH: the folder where the
// bare adb was found goes in front when PATH alone would miss it.
QString windowsConsolePathIn(const QString &dir, const QString &path);

// What to do when adb cannot be started: where it goes on this platform.
QString adbMissingAdvice();
QString windowsAdbMissingAdvice();
QString linuxAdbMissingAdvice();

// How a command line is started in a console window of its own:
// cmd.exe's "start" on Windows, a terminal emulator on Linux.
// Empty when no terminal can be found.
std::optional<Command> consoleCommand(const QStringList &adbArguments);

// Starts adb with `adbArguments` in a console window of its own, where the
// user answers whatever it asks. Throws Failure when that cannot be done.
QCoro::Task<> startAdbInConsole(QStringList adbArguments);

// Why discovery finds nothing in a build without a DNS-SD backend.
QString discoveryUnavailableText();

#ifdef Q_OS_WIN
// Loads a DLL for the rest of the run (null when it cannot). A bare name
// comes from the system folder only, never from beside the program or the
// current folder; a full path is loaded as it is.
void *loadLibrary(const QString &name);
// A function of a loaded DLL, or null when it has none of that name.
void *libraryFunction(void *library, const char *name);
#endif

// The sentence that says where the program can be installed.
QString installableOn();
QString windowsInstallableOn();
QString linuxInstallableOn();

} // namespace brindle::platform
