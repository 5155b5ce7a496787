#pragma once

#include <QString>
#include <QStringList>
#include <QCoroTask>

#include <optional>

// Everything that differs between Windows and Linux lives here.
namespace brindle::platform {

// Folder of the running executable, without a trailing separator.
QString programDir();

// The tool folder beside the program, or the system's copy.
QString adbPath();
QString aaptPath();
// The same rules, for a given program folder (tests use folders with blanks).
QString adbPathIn(const QString &dir);
QString aaptPathIn(const QString &dir);

// adb named bare, left to the system's program search.
QString bareAdb();

struct Command {
    QString program;
    QStringList arguments;
};

// How a command line is started in a console window of its own:
// cmd.exe's "start" on Windows, a terminal emulator on Linux.
// Empty when no terminal can be found.
std::optional<Command> consoleCommand(const QStringList &adbArguments);

// Starts adb with `adbArguments` in a console window of its own, where the
// user answers whatever it asks. Throws Failure when that cannot be done.
QCoro::Task<> startAdbInConsole(QStringList adbArguments);

// The sentence that says where the program can be installed.
QString installableOn();

} // namespace brindle::platform
