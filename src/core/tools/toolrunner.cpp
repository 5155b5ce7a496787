// SPDX-License-Identifier: Apache-2.0
#include "tools/toolrunner.h"

#include <QCoroProcess>
#include <QEventLoop>
#include <QProcess>
#include <QSet>
#include <QSignalBlocker>
#include <QTimer>

#include <optional>

namespace brindle {

namespace {

// The runs in flight, so that the program can end them when it ends.
QSet<QProcess *> &inFlight()
{
    static QSet<QProcess *> processes;
    return processes;
}
bool g_ending = false;

struct InFlight {
    QProcess *process;
    explicit InFlight(QProcess *p)
        : process(p)
    {
        inFlight().insert(process);
    }
    ~InFlight() { inFlight().remove(process); }
};

// Turns the event loop until every run has ended or `ms` have passed. The
// runs end through their own signals, as any run does.
void waitForRunsToEnd(int ms)
{
    if (inFlight().isEmpty())
        return;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&loop] {
        if (inFlight().isEmpty())
            loop.quit();
    });
    deadline.start(ms);
    check.start(10);
    loop.exec();
}

} // namespace

QString ToolResult::combinedOutput() const
{
    if (standardError.isEmpty())
        return standardOutput;
    if (standardOutput.isEmpty())
        return standardError;
    QString out = standardOutput;
    if (!out.endsWith(QLatin1Char('\n')))
        out += QLatin1Char('\n');
    return out + standardError;
}

QString ToolResult::failureText(const QString &what) const
{
    QString text =
        crashed ? what + QStringLiteral(" was killed") : what + QStringLiteral(" failed (exit code %1)").arg(exitCode);
    const QString output = combinedOutput().trimmed();
    if (!output.isEmpty())
        text += QStringLiteral(": ") + output;
    return text;
}

namespace {

QCoro::Task<ToolResult> run(QString program, QStringList arguments, QPointer<StopSignal> stopWith,
                            std::optional<QProcessEnvironment> environment)
{
    if (stopWith && stopWith->isStopping())
        throw Stopped();
    // The process lives in the coroutine frame: whoever started the run may be
    // gone by the time it ends, and the frame still owns what it awaits.
    if (g_ending)
        throw Failure(QStringLiteral("%1 was not started: the program is closing").arg(program));
    QProcess process;
    const InFlight registered(&process);
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::SeparateChannels);
    if (environment)
        process.setProcessEnvironment(*environment);

    // Starting is quick (fork and exec, or CreateProcess) and its failure must
    // be seen at once; only the run itself is awaited.
    process.start(QIODevice::ReadOnly);
    waitUntilStarted(process, program);
    if (stopWith) {
        // The process is the context: the connection ends with this run.
        QObject::connect(stopWith.data(), &StopSignal::stopping, &process, [&process] {
            process.terminate();
            QTimer::singleShot(1000, &process, &QProcess::kill);
        });
    }
    if (process.state() != QProcess::NotRunning)
        co_await qCoro(process).waitForFinished(-1);
    if (stopWith && stopWith->isStopping())
        throw Stopped();

    ToolResult result;
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    result.exitCode = process.exitCode();
    result.standardOutput = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.standardError = QString::fromLocal8Bit(process.readAllStandardError());
    co_return result;
}

} // namespace

void waitUntilStarted(QProcess &process, const QString &program, int timeoutMs)
{
    if (process.waitForStarted(timeoutMs))
        return;
    if (process.state() == QProcess::NotRunning) {
        const QString reason = process.errorString();
        throw ToolStartError(program, reason.isEmpty() ? QStringLiteral("failed to start") : reason);
    }
    // Still starting: it is not left to start later, behind the error.
    const QSignalBlocker quiet(&process);
    process.kill();
    process.waitForFinished(timeoutMs);
    throw ToolStartError(program, QStringLiteral("it did not start within %1 s").arg(timeoutMs / 1000.0));
}

QCoro::Task<ToolResult> runTool(QString program, QStringList arguments, QPointer<StopSignal> stopWith)
{
    co_return co_await run(std::move(program), std::move(arguments), std::move(stopWith), std::nullopt);
}

QCoro::Task<ToolResult> runTool(Command command, QPointer<StopSignal> stopWith, QProcessEnvironment environment)
{
    co_return co_await run(std::move(command.program), std::move(command.arguments), std::move(stopWith),
                           std::move(environment));
}

void endRunningTools(int graceMs)
{
    g_ending = true;
    for (QProcess *process : inFlight())
        process->terminate();
    waitForRunsToEnd(graceMs);
    for (QProcess *process : inFlight())
        process->kill();
    waitForRunsToEnd(1000);
}

void trackRunningTool(QProcess *process) { inFlight().insert(process); }

void untrackRunningTool(QProcess *process) { inFlight().remove(process); }

bool toolsEnding() { return g_ending; }

QCoro::Task<ToolResult> runTool(Command command, QPointer<StopSignal> stopWith)
{
    co_return co_await runTool(std::move(command.program), std::move(command.arguments), std::move(stopWith));
}

} // namespace brindle
