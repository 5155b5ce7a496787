#pragma once

#include <QString>
#include <QStringView>

#include <functional>

namespace brindle {

// One plain line on standard output, flushed at once so that it interleaves
// correctly with the tools' own output, and kept in the window's log.
void printLine(const QString &line);

// A line that reports a failure: "Error: ...", or "SERIAL: Error: ..." in a
// batch on several devices.
bool isErrorLine(QStringView line);

// Also hands every printed line to `observer` (tests read the console so);
// an empty function removes it.
void setConsoleObserver(std::function<void(const QString &)> observer);
// Whether lines reach standard output (fuzzers turn it off).
void setConsoleEcho(bool echo);

} // namespace brindle
