// SPDX-License-Identifier: Apache-2.0
#include "tools/console.h"

#include "tools/consolelog.h"

#include <cstdio>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace brindle {

namespace {
// Sends each printed line to the console log, then to an observer if one is set, then to standard
// output while echo is on. printLine and printError both go through print, which keeps that order.
// The observer and the echo flag are process-wide; turning echo off silences standard output only.
std::function<void(const QString &)> &observer()
{
    static std::function<void(const QString &)> o;
    return o;
}
} // namespace

bool g_echo = true;

namespace {

#ifdef Q_OS_WIN
// A console shows every character when given UTF-16; the ANSI code page
// would turn "Tải về" into "T?i v?". A pipe or file gets UTF-8, which loses
// nothing either.
void writeOut(const QString &line)
{
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    // GetConsoleMode succeeds only for a real console, so a pipe or file falls through to the
    // UTF-8 branch.
    if (out != nullptr && out != INVALID_HANDLE_VALUE && GetConsoleMode(out, &mode)) {
        // WriteConsoleW bypasses stdio's buffer, so text waiting there must go out first to keep
        // the order.
        std::fflush(stdout);
        const QString withEnd = line + QStringLiteral("\r\n");
        DWORD written = 0;
        WriteConsoleW(out, reinterpret_cast<const wchar_t *>(withEnd.utf16()), DWORD(withEnd.size()), &written,
                      nullptr);
        return;
    }
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
#else
void writeOut(const QString &line)
{
    const QByteArray bytes = line.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
    // Output to a pipe is buffered in blocks; without the flush a reader would see lines late.
    std::fflush(stdout);
}
#endif

} // namespace

void setConsoleEcho(bool echo) { g_echo = echo; }

// An empty function removes the observer, as print tests it before calling.
void setConsoleObserver(std::function<void(const QString &)> o) { observer() = std::move(o); }

namespace {

void print(const QString &line, ConsoleLog::Kind kind)
{
    ConsoleLog::instance()->append(line, kind);
    if (observer())
        observer()(line);
    if (!g_echo)
        return;
    writeOut(line);
}

} // namespace

void printLine(const QString &line) { print(line, ConsoleLog::Kind::Plain); }

QString errorText(const QString &what, const QString &serial)
{
    const QString text = QStringLiteral("Error: ") + what;
    // ("x", "S") gives "S: Error: x".
    return serial.isEmpty() ? text : serial + QStringLiteral(": ") + text;
}

QString printError(const QString &what, const QString &serial)
{
    const QString line = errorText(what, serial);
    print(line, ConsoleLog::Kind::Error);
    return line;
}

} // namespace brindle
