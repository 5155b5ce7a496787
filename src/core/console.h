#pragma once

#include <QString>

#include <functional>

namespace brindle {

// One plain line on standard output, flushed at once so that it interleaves
// correctly with the tools' own output, and kept in the window's log.
void printLine(const QString &line);

// Also hands every printed line to `observer` (tests read the console so);
// an empty function removes it.
void setConsoleObserver(std::function<void(const QString &)> observer);
// Whether lines reach standard output (fuzzers turn it off).
void setConsoleEcho(bool echo);

} // namespace brindle
