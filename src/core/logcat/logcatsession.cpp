// SPDX-License-Identifier: Apache-2.0
#include "logcat/logcatsession.h"

#include "tools/commands.h"

namespace brindle {

// Both helpers are children of the session, so Qt deletes them with it. Nothing runs yet: start()
// sets off prepare(), which reads the SDK level and the processes and then opens the stream.
LogcatSession::LogcatSession(QString serial, QObject *parent)
    : QObject(parent)
    , m_serial(std::move(serial))
    , m_stop(new StopSignal(this))
    , m_stream(new ToolStream(this))
{
    connect(m_stream, &ToolStream::output, this, &LogcatSession::read);
    connect(m_stream, &ToolStream::finished, this, &LogcatSession::runEnded);
}

LogcatSession::~LogcatSession()
{
    // Ends the runs in flight (getprop, ps, the wait for the device, a
    // clear): each process is told to end, and its coroutine, resumed once it
    // has, finds the session gone and returns. The stream ends with m_stream.
    m_stop->stop();
    // Children are deleted in ~QObject, after the members of this class are gone: by then no
    // signal of the stream may reach read() or runEnded().
    m_stream->disconnect(this);
}

void LogcatSession::start() { prepare(true); }

void LogcatSession::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}

void LogcatSession::fail(const QString &text)
{
    setState(State::Stopped);
    Q_EMIT failed(text);
}

// Runs ahead of each logcat run. The SDK level and the model are read for the first one only; the
// process list is read again after a reconnect, because a restarted device hands out new PIDs.
QCoro::Task<> LogcatSession::prepare(bool first)
{
    // The session may be deleted during a co_await. These two live in the coroutine's own frame
    // and can still be read then; members may be touched only once self has been checked.
    QPointer self(this);
    const QPointer<StopSignal> stop = m_stop;
    try {
        if (first) {
            const ToolResult sdk = co_await runTool(commands::getprop(m_serial, commands::sdkProperty), stop);
            if (!self)
                co_return;
            if (commands::adbReportsFailure(sdk)) {
                fail(commands::adbFailureText(sdk, QStringLiteral("getprop")));
                co_return;
            }
            bool ok = false;
            m_sdk = sdk.standardOutput.trimmed().toInt(&ok);
            // An output of 34 and a line end gives 34. Text that is no number, such as an error
            // message, gives ok = false and ends the session, since the later commands need this
            // level.
            if (!ok || m_sdk <= 0) {
                fail(QStringLiteral("The device's Android version could not be read: ")
                     + sdk.combinedOutput().trimmed());
                co_return;
            }
            const ToolResult model = co_await runTool(commands::getprop(m_serial, commands::modelProperty), stop);
            if (!self)
                co_return;
            if (!model.failed())
                Q_EMIT modelKnown(model.standardOutput.trimmed());
        }
        // Processes that run already; without them `package:` learns from the log alone.
        const ToolResult ps = co_await runTool(commands::processList(m_serial, m_sdk), stop);
        if (!self)
            co_return;
        if (!ps.failed()) {
            const quint64 before = m_processes.generation();
            m_processes.readProcessList(ps.standardOutput.toUtf8());
            if (m_processes.generation() != before)
                Q_EMIT processesChanged();
        }
    } catch (const Stopped &) {
        co_return;
    } catch (const std::exception &error) {
        if (self)
            fail(QString::fromUtf8(error.what()));
        co_return;
    }
    if (self)
        startStream();
}

void LogcatSession::startStream()
{
    // A fresh decoder, because the last run may have been cut off in the middle of an entry.
    m_decoder = logcat::BinaryDecoder(commands::logcatNeedsPtyUndo(m_sdk));
    m_runEntries = 0;
    // On the first run nothing has been taken yet, so nothing is skipped; later runs skip until
    // accept() meets an entry beyond the last one taken.
    m_skipping = m_haveLast;
    m_skipped = 0;
    try {
        m_stream->start(commands::logcat(m_serial, m_sdk));
    } catch (const Failure &error) {
        fail(error.message());
        return;
    }
    setState(State::Streaming);
}

void LogcatSession::read(const QByteArray &chunk)
{
    // One chunk can hold many entries, so accept() just sets these flags and each signal goes out
    // at most once a chunk.
    m_appendedInChunk = false;
    m_processesChangedInChunk = false;
    m_decoder.feed(chunk, [this](const logcat::Entry &entry) { accept(entry); });
    if (m_processesChangedInChunk)
        Q_EMIT processesChanged();
    if (m_appendedInChunk)
        Q_EMIT appended();
}

void LogcatSession::accept(const logcat::Entry &entry)
{
    // Counted before the skip: a run that merely replays known entries still shows that logcat
    // works, and runEnded() must not take it for an empty one.
    ++m_runEntries;
    if (m_skipping) {
        // A new run replays the buffer: what was taken before is dropped.
        const bool before = entry.sec < m_lastSec || (entry.sec == m_lastSec && entry.nsec < m_lastNsec);
        const bool same = entry.sec == m_lastSec && entry.nsec == m_lastNsec;
        // Say the last entry had sec 100, nsec 5, and two entries had that stamp. The replay drops
        // nsec 4, then two entries of nsec 5 (m_skipped goes to 1, then 2); a third one is new and
        // ends the skip.
        if (before || (same && m_skipped < m_sameStamp)) {
            if (same)
                ++m_skipped;
            return;
        }
        m_skipping = false;
    }
    if (m_haveLast && entry.sec == m_lastSec && entry.nsec == m_lastNsec) {
        ++m_sameStamp;
    } else {
        m_haveLast = true;
        m_lastSec = entry.sec;
        m_lastNsec = entry.nsec;
        m_sameStamp = 1;
    }
    const quint64 generation = m_processes.generation();
    m_processes.learn(entry.tag, entry.message);
    if (m_processes.generation() != generation)
        m_processesChangedInChunk = true;
    m_store.append(entry, m_processes.packageOf(entry.pid, entry.uid));
    m_appendedInChunk = true;
}

void LogcatSession::runEnded(const ToolResult &result)
{
    if (m_stream->isStopping() || toolsEnding() || m_state == State::Stopped) {
        setState(State::Stopped);
        return;
    }
    if (m_decoder.broken()) {
        const QString said =
            QString(QString::fromUtf8(m_decoder.brokenText()) + QLatin1Char('\n') + result.standardError).trimmed();
        fail(QStringLiteral("logcat did not give a log: ") + said);
        return;
    }
    m_emptyRuns = m_runEntries > 0 ? 0 : m_emptyRuns + 1;
    // Twice in a row without a single entry: not a device that went away.
    if (m_emptyRuns >= 2) {
        fail(result.failureText(QStringLiteral("logcat")));
        return;
    }
    // m_runEntries keeps its value until startStream(), so waitAndRestart() adds the reconnect
    // note only if this note was written.
    if (m_runEntries > 0) {
        m_store.appendNote(disconnectedNote());
        Q_EMIT appended();
    }
    setState(State::Waiting);
    waitAndRestart();
}

QCoro::Task<> LogcatSession::waitAndRestart()
{
    QPointer self(this);
    const QPointer<StopSignal> stop = m_stop;
    try {
        const ToolResult waited = co_await runTool(commands::waitForDevice(m_serial), stop);
        if (!self)
            co_return;
        if (waited.failed()) {
            fail(waited.failureText(QStringLiteral("adb wait-for-device")));
            co_return;
        }
    } catch (const Stopped &) {
        co_return;
    } catch (const std::exception &error) {
        if (self)
            fail(QString::fromUtf8(error.what()));
        co_return;
    }
    if (m_runEntries > 0) {
        m_store.appendNote(reconnectedNote());
        Q_EMIT appended();
    }
    co_await prepare(false);
}

QCoro::Task<> LogcatSession::clearDeviceLog()
{
    // Until prepare() has read the level m_sdk is 0, and 21 is used. No member is touched after
    // the wait, so no QPointer check is needed; Stopped passes on to the caller.
    const ToolResult result = co_await runTool(commands::clearLogcat(m_serial, m_sdk > 0 ? m_sdk : 21), m_stop);
    if (commands::adbReportsFailure(result))
        throw Failure(commands::adbFailureText(result, QStringLiteral("logcat -c")));
}

} // namespace brindle
