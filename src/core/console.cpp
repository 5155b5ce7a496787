/*
 * Passes each line to the ConsoleLog, then to the observer if one is set, then to standard output
 * if echo is on. printLine and printError both go through print and differ in the kind they log.
 * The observer and the echo flag are shared by the whole process.
 */
#include "console.h"

#include "consolelog.h"

#include <cstdio>

namespace brindle {

namespace {
// A static inside the function is built on first use, so the observer can be set at any point of
// start-up.
std::function<void(const QString &)> &observer()
{
    static std::function<void(const QString &)> o;
    return o;
}
} // namespace

bool g_echo = true;

void setConsoleEcho(bool echo) { g_echo = echo; }

void setConsoleObserver(std::function<void(const QString &)> o) { observer() = std::move(o); }

namespace {

void print(const QString &line, ConsoleLog::Kind kind)
{
    ConsoleLog::instance()->append(line, kind);
    if (observer())
        observer()(line);
    if (!g_echo)
        return;
    const QByteArray bytes = line.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

void printLine(const QString &line) { print(line, ConsoleLog::Kind::Plain); }

// With "no space" and "SER1" this gives "SER1: Error: no space"; without a serial, "Error: no
// space".
QString errorText(const QString &what, const QString &serial)
{
    const QString text = QStringLiteral("Error: ") + what;
    return serial.isEmpty() ? text : serial + QStringLiteral(": ") + text;
}

QString printError(const QString &what, const QString &serial)
{
    const QString line = errorText(what, serial);
    print(line, ConsoleLog::Kind::Error);
    return line;
}

} // namespace brindle
