#pragma once

#include <QString>
#include <QStringList>
#include <QCoroTask>

#include <stdexcept>

namespace brindle {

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

// A tool that could not be started at all (missing file, not executable).
class ToolStartError : public std::runtime_error {
public:
    ToolStartError(const QString &program, const QString &reason);
    QString program;
    QString reason;
    QString message() const { return QString::fromUtf8(what()); }
};

// Runs `program` with `arguments` (each one argument, no shell), standard input
// closed, and waits without a time limit for the exit and both streams.
// Throws ToolStartError when the program cannot be started.
QCoro::Task<ToolResult> runTool(QString program, QStringList arguments);

} // namespace brindle
