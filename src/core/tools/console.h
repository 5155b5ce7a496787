// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QString>

#include <functional>

namespace brindle {

// One plain line on standard output, flushed at once so that it interleaves
// correctly with the tools' own output, and kept in the window's log.
void printLine(const QString &line);

// The text of a failure for the console and the window: "Error: <what>",
// or "SERIAL: Error: <what>" when a batch on several devices names the
// device. The one place that makes it.
QString errorText(const QString &what, const QString &serial = {});
// Prints errorText(what, serial) as a failure (the Log knows it as one)
// and gives the line.
QString printError(const QString &what, const QString &serial = {});

// Also hands every printed line to `observer` (tests read the console so);
// an empty function removes it.
void setConsoleObserver(std::function<void(const QString &)> observer);
// Whether lines reach standard output (fuzzers turn it off).
void setConsoleEcho(bool echo);

} // namespace brindle
