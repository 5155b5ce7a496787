// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QObject>
#include <QString>
#include <QStringView>

#include <deque>

namespace brindle {

// Every console line of this run, kept for the window's Log: the newest
// 10,000 lines or 16 MiB of text, whichever is less; what is dropped is counted.
// An entry is what one print gave (a tool's whole output, say) and counts as
// the lines it holds. The newest entry is always kept whole, whatever its
// size, so that what was printed last can be copied or saved in full; older
// ones go from the front, the oldest losing its first lines when that is
// enough.
class ConsoleLog : public QObject {
    Q_OBJECT

public:
    static ConsoleLog *instance();

    // What a line reports: known when it is printed, never read back from its text.
    enum class Kind : quint8 { Plain, Error };

    static constexpr qsizetype maxLines = 10000;
    static constexpr qsizetype maxBytes = 16 * 1024 * 1024;

    // One line break at the end of `line` is dropped.
    void append(const QString &line, Kind kind = Kind::Plain);
    // Entries held, oldest first.
    qsizetype size() const { return qsizetype(m_entries.size()); }
    QStringView view(qsizetype row) const
    {
        const Entry &entry = m_entries[size_t(row)];
        return QStringView(entry.text).mid(entry.start);
    }
    QString at(qsizetype row) const
    {
        const Entry &entry = m_entries[size_t(row)];
        return entry.start == 0 ? entry.text : entry.text.mid(entry.start);
    }
    Kind kindAt(qsizetype row) const { return m_entries[size_t(row)].kind; }
    qsizetype lineCountAt(qsizetype row) const { return m_entries[size_t(row)].lines; }
    // Lines held, over every entry.
    qsizetype lineCount() const { return m_lines; }
    // Entries dropped from the front so far.
    qsizetype dropped() const { return m_dropped; }
    // Lines dropped so far: those of dropped entries and those cut from the
    // front of the oldest one.
    qsizetype droppedLines() const { return m_droppedLines; }
    // Lines cut from the front of the oldest entry held (it is shown from there).
    qsizetype cutFromFirst() const { return m_cutFromFirst; }
    // The number of every entry ever appended, so that a place survives drops:
    // row = sequence - dropped().
    qsizetype lastSequence() const { return m_dropped + size() - 1; }
    // Every entry held, one after the other on lines of their own.
    QString text() const;

Q_SIGNALS:
    // Emitted after an entry was added and old lines went.
    void appended();

private:
    struct Entry {
        QString text;
        // Where what is kept begins: a cut moves it rather than the text.
        qsizetype start;
        qsizetype lines;
        Kind kind;
    };
    void dropOld();
    std::deque<Entry> m_entries;
    qsizetype m_lines = 0;
    qsizetype m_bytes = 0;
    qsizetype m_dropped = 0;
    qsizetype m_droppedLines = 0;
    qsizetype m_cutFromFirst = 0;
};

} // namespace brindle
