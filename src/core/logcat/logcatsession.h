// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "logcat/logcat.h"
#include "logcat/logcatstore.h"
#include "tools/stopsignal.h"
#include "tools/toolstream.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QCoroTask>

namespace brindle {

// One device's log, streamed into a LogStore until the session goes. When
// the device goes away, a note says so, `adb wait-for-device` waits for it,
// and a new logcat run carries on: it replays the device's buffer, and what
// was already taken (everything up to the last entry's time stamp, and as
// many entries of that very time stamp as were taken) is dropped.
class LogcatSession : public QObject {
    Q_OBJECT

public:
    enum class State { Starting, Streaming, Waiting, Stopped };
    Q_ENUM(State)

    explicit LogcatSession(QString serial, QObject *parent = nullptr);
    // Ends the logcat run and any wait for the device.
    ~LogcatSession() override;

    void start();
    State state() const { return m_state; }
    QString serial() const { return m_serial; }
    int sdk() const { return m_sdk; }
    logcat::LogStore &store() { return m_store; }
    const logcat::ProcessTable &processes() const { return m_processes; }

    // `logcat -c` on the device; throws Failure when adb says it failed.
    QCoro::Task<> clearDeviceLog();

    static QString disconnectedNote()
    {
        return QStringLiteral("Device disconnected: waiting for it to come back\u2026");
    }
    static QString reconnectedNote() { return QStringLiteral("Device connected again"); }

Q_SIGNALS:
    // New lines are in the store (also notes).
    void appended();
    // A process started or became known: lines may now belong to a package.
    void processesChanged();
    void modelKnown(const QString &model);
    void stateChanged();
    // The log cannot go on; the session stops.
    void failed(const QString &text);

private:
    QCoro::Task<> prepare(bool first);
    QCoro::Task<> waitAndRestart();
    void startStream();
    void read(const QByteArray &chunk);
    void accept(const logcat::Entry &entry);
    void runEnded(const ToolResult &result);
    void setState(State state);
    void fail(const QString &text);

    QString m_serial;
    int m_sdk = 0;
    State m_state = State::Starting;
    logcat::LogStore m_store;
    logcat::ProcessTable m_processes;
    logcat::BinaryDecoder m_decoder;
    StopSignal *m_stop;
    ToolStream *m_stream;
    bool m_appendedInChunk = false;
    bool m_processesChangedInChunk = false;
    // Where the log was when a run ended: the last time stamp taken and how
    // many entries with exactly that stamp were taken.
    bool m_haveLast = false;
    quint32 m_lastSec = 0;
    quint32 m_lastNsec = 0;
    qint64 m_sameStamp = 0;
    bool m_skipping = false;
    qint64 m_skipped = 0;
    qint64 m_runEntries = 0;
    int m_emptyRuns = 0;
};

} // namespace brindle
