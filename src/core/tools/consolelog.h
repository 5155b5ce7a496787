// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QObject>
#include <QString>

#include <deque>

namespace brindle {

// Every console line of this run, kept for the window's Log: the newest
// 10,000 lines or 4 MiB, whichever is less; what is dropped is counted.
class ConsoleLog : public QObject {
    Q_OBJECT

public:
    static ConsoleLog *instance();

    // What a line reports: known when it is printed, never read back from its text.
    enum class Kind : quint8 { Plain, Error };

    static constexpr qsizetype maxLines = 10000;
    static constexpr qsizetype maxBytes = 4 * 1024 * 1024;

    // One line break at the end of `line` is dropped.
    void append(const QString &line, Kind kind = Kind::Plain);
    qsizetype size() const { return qsizetype(m_lines.size()); }
    const QString &at(qsizetype row) const { return m_lines[size_t(row)].text; }
    Kind kindAt(qsizetype row) const { return m_lines[size_t(row)].kind; }
    // Lines dropped from the front so far.
    qsizetype dropped() const { return m_dropped; }
    // The number of every line ever appended, so that a place survives drops:
    // row = sequence - dropped().
    qsizetype lastSequence() const { return m_dropped + size() - 1; }

Q_SIGNALS:
    // Emitted after a line was added and `removed` old ones went.
    void appended(qsizetype removed);

private:
    struct Line {
        QString text;
        Kind kind;
    };
    std::deque<Line> m_lines;
    qsizetype m_bytes = 0;
    qsizetype m_dropped = 0;
};

} // namespace brindle
