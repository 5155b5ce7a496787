// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QString>
#include <QStringList>
#include <QCoroTask>

#include "tools/errors.h"
#include "tools/stopsignal.h"

#include <QPointer>
#include <QProcessEnvironment>

class QProcess;

namespace brindle {

// A program and its arguments.
struct Command {
    QString program;
    QStringList arguments;
};

struct ToolResult {
    int exitCode = 0;
    bool crashed = false;
    QString standardOutput;
    QString standardError;

    // A run that exited non-zero or died counts as failed.
    bool failed() const { return crashed || exitCode != 0; }
    // Standard output, then standard error when there is any: what the user sees.
    QString combinedOutput() const;
    // "<what> failed (exit code N): <output>", or "<what> was killed: ..."
    QString failureText(const QString &what) const;
};

// Runs `program` with `arguments` (each one argument, no shell), standard input
// closed, and waits without a time limit for the exit and both streams.
// Throws ToolStartError when the program cannot be started (see
// waitUntilStarted).
// With `stopWith`, Stop ends the run (terminate, then kill after a grace)
// and the run throws Stopped; so does a run asked for after Stop.
QCoro::Task<ToolResult> runTool(QString program, QStringList arguments, QPointer<StopSignal> stopWith = {});
QCoro::Task<ToolResult> runTool(Command command, QPointer<StopSignal> stopWith = {});
// The same in an environment of its own (a child that needs another PATH).
QCoro::Task<ToolResult> runTool(Command command, QPointer<StopSignal> stopWith, QProcessEnvironment environment);

// How long the UI thread waits for a started program to be reported
// running. Qt 6.4 execs it inside start() (vfork on Linux, CreateProcess on
// Windows), so the report comes at once; the bound keeps a start that never
// reports from freezing the window for good.
constexpr int toolStartTimeoutMs = 10000;

// Waits until `process`, just started, runs. Throws ToolStartError when it
// could not start, or did not within `timeoutMs`: that one is killed and
// reaped without emitting its signals.
void waitUntilStarted(QProcess &process, const QString &program, int timeoutMs = toolStartTimeoutMs);

// Ends every run still in flight (terminate, then kill after `graceMs`) and
// starts no more: when the window closes, nothing the program started may
// go on working on a device after it. The adb server that adb forks is
// adb's own and stays.
void endRunningTools(int graceMs = 1000);

// For runs that stream (toolstream.h): registered, they are ended by
// endRunningTools with the rest; `toolsEnding()` says no run may start.
void trackRunningTool(QProcess *process);
void untrackRunningTool(QProcess *process);
bool toolsEnding();

} // namespace brindle
