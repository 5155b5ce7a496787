// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "tools/toolrunner.h"

#include <QByteArray>
#include <QObject>
#include <QProcess>

namespace brindle {

// A run whose output is read while it goes on (a log that never ends by
// itself), on the UI thread. It follows the tool runner's rules: an argument
// list without a shell, standard input closed, ended by endRunningTools when
// the program ends, and by stop() or the destructor when its owner goes.
class ToolStream : public QObject {
    Q_OBJECT

public:
    explicit ToolStream(QObject *parent = nullptr);
    // Kills a run still going: its owner is gone, nobody reads it any more.
    ~ToolStream() override;

    // Throws ToolStartError when the program cannot be started, Failure when
    // the program is closing.
    void start(const Command &command);
    // Terminate, then kill after `graceMs`; finished() follows.
    void stop(int graceMs = 1000);
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    bool isStopping() const { return m_stopping; }

Q_SIGNALS:
    void output(const QByteArray &chunk);
    // The run ended; `result.standardOutput` is empty (it went to output()),
    // `result.standardError` holds at most its last 64 KiB.
    void finished(const brindle::ToolResult &result);

private:
    void readOutput();
    void readError();
    void ended();

    QProcess m_process;
    QByteArray m_error;
    bool m_stopping = false;
};

} // namespace brindle
