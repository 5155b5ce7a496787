// SPDX-License-Identifier: Apache-2.0
#include "tools/toolstream.h"

#include <QTimer>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace brindle {

namespace {
constexpr qsizetype maxErrorBytes = 64 * 1024;
}

ToolStream::ToolStream(QObject *parent)
    : QObject(parent)
{
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setStandardInputFile(QProcess::nullDevice());
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &ToolStream::readOutput);
    connect(&m_process, &QProcess::readyReadStandardError, this, &ToolStream::readError);
    connect(&m_process, &QProcess::finished, this, &ToolStream::ended);
#ifdef Q_OS_LINUX
    // A pipe holds 64 KiB: a fast tool then waits for every turn of the event
    // loop, and what it has not written yet falls behind. 1 MiB (the most an
    // unprivileged process may ask for) is read in one turn.
    m_process.setChildProcessModifier([] { ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20); });
#endif
}

ToolStream::~ToolStream()
{
    untrackRunningTool(&m_process);
    if (isRunning()) {
        m_process.disconnect(this);
        m_process.kill();
        m_process.waitForFinished(1000);
    }
}

void ToolStream::start(const Command &command)
{
    if (toolsEnding())
        throw Failure(QStringLiteral("%1 was not started: the program is closing").arg(command.program));
    m_stopping = false;
    m_error.clear();
    m_process.setProgram(command.program);
    m_process.setArguments(command.arguments);
    m_process.start(QIODevice::ReadOnly);
    waitUntilStarted(m_process, command.program);
    trackRunningTool(&m_process);
}

void ToolStream::stop(int graceMs)
{
    if (!isRunning() || m_stopping)
        return;
    m_stopping = true;
    m_process.terminate();
    QTimer::singleShot(graceMs, &m_process, [this] {
        if (isRunning())
            m_process.kill();
    });
}

void ToolStream::readOutput()
{
    const QByteArray chunk = m_process.readAllStandardOutput();
    if (!chunk.isEmpty())
        Q_EMIT output(chunk);
}

void ToolStream::readError()
{
    m_error += m_process.readAllStandardError();
    if (m_error.size() > maxErrorBytes)
        m_error = m_error.right(maxErrorBytes);
}

void ToolStream::ended()
{
    // What was still in the pipes when it ended.
    readOutput();
    readError();
    untrackRunningTool(&m_process);
    ToolResult result;
    result.crashed = m_process.exitStatus() == QProcess::CrashExit;
    result.exitCode = m_process.exitCode();
    result.standardError = QString::fromLocal8Bit(m_error);
    Q_EMIT finished(result);
}

} // namespace brindle
