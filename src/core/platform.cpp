#include "platform.h"

#include "parsers.h"
#include "toolrunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace brindle::platform {

namespace {

QString toolIn(const QString &dir, const QString &name)
{
#ifdef Q_OS_WIN
    // The tools ship beside the program; no existence check, the run reports it.
    return dir + QStringLiteral("\\platform-tools\\") + name + QStringLiteral(".exe");
#else
    const QString beside = dir + QStringLiteral("/platform-tools/") + name;
    if (QFileInfo(beside).isFile())
        return beside;
    return QString();
#endif
}

} // namespace

QString programDir()
{
    QString dir = QCoreApplication::applicationDirPath();
#ifdef Q_OS_WIN
    dir = QDir::toNativeSeparators(dir);
#endif
    while (dir.size() > 1 && (dir.endsWith(QLatin1Char('/')) || dir.endsWith(QLatin1Char('\\'))))
        dir.chop(1);
    return dir;
}

QString adbPathIn(const QString &dir)
{
    const QString beside = toolIn(dir, QStringLiteral("adb"));
    if (!beside.isEmpty())
        return beside;
    return QStringLiteral("adb");
}

QString aaptPathIn(const QString &dir)
{
    const QString beside = toolIn(dir, QStringLiteral("aapt2"));
    if (!beside.isEmpty())
        return beside;
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("aapt2"));
    if (!onPath.isEmpty())
        return onPath;
    return QStringLiteral("/usr/lib/android-sdk/build-tools/debian/aapt2");
}

QString adbPath() { return adbPathIn(programDir()); }
QString aaptPath() { return aaptPathIn(programDir()); }

QString bareAdb()
{
#ifdef Q_OS_WIN
    return QStringLiteral("adb.exe");
#else
    return QStringLiteral("adb");
#endif
}

std::optional<Command> consoleCommand(const QStringList &adbArguments)
{
#ifdef Q_OS_WIN
    // cmd's "start" opens the console window; the command is one argument.
    return Command{QStringLiteral("cmd.exe"),
                   {QStringLiteral("/c"), QStringLiteral("start adb ") + adbArguments.join(QLatin1Char(' '))}};
#else
    QStringList argv{QStringLiteral("adb")};
    argv += adbArguments;

    QStringList candidates{QStringLiteral("x-terminal-emulator")};
    const QString fromEnv = qEnvironmentVariable("TERMINAL");
    if (!fromEnv.isEmpty())
        candidates << fromEnv;
    candidates << QStringLiteral("gnome-terminal") << QStringLiteral("konsole") << QStringLiteral("xfce4-terminal")
               << QStringLiteral("mate-terminal") << QStringLiteral("xterm");

    for (const QString &name : candidates) {
        const QString path = QStandardPaths::findExecutable(name);
        if (path.isEmpty())
            continue;
        const QString base = QFileInfo(path).fileName();
        QStringList args;
        // Each of these takes the command as an argument list, never as a
        // string for a shell to split.
        if (base == QLatin1String("gnome-terminal"))
            args << QStringLiteral("--");
        else if (base == QLatin1String("xfce4-terminal") || base == QLatin1String("mate-terminal"))
            args << QStringLiteral("-x");
        else
            args << QStringLiteral("-e");
        args += argv;
        return Command{path, args};
    }
    return std::nullopt;
#endif
}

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
    co_return;
#endif
}

QString installableOn()
{
#ifdef Q_OS_WIN
    return QStringLiteral("Ứng dụng có thể cài đặt cho Windows 7(x64) trở lên");
#else
    return QStringLiteral("Ứng dụng có thể cài đặt cho Linux (x64)");
#endif
}

} // namespace brindle::platform
