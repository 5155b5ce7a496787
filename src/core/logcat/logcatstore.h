// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "logcat/logcat.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace brindle::logcat {

// The newest lines of a device's log, kept compactly: one fixed-size record
// a line and the message bytes in blocks of 16,384 lines, tags stored once.
// Lines are numbered from 0 in arrival order ("sequence numbers"); when more
// than `capacity` are held the oldest go, and dropped() counts them.
// A message of several lines is held as several lines with one header, as
// logcat prints it.
class LogStore {
public:
    enum Flag : quint8 { Note = 1, CrashStart = 2 };
    struct Row {
        quint32 sec;
        quint32 nsec;
        qint32 pid;
        qint32 tid;
        qint32 uid;
        quint32 tag;
        quint32 package; // the process's package when the line came (0: unknown then)
        quint32 offset;  // of the message in its block's bytes
        quint32 length;
        quint32 crash; // the crash block it belongs to, 0 for none
        Level level;
        quint8 flags;
    };

    explicit LogStore(qint64 capacity = 1000000);
    ~LogStore();

    qint64 first() const { return m_first; }
    qint64 end() const { return m_end; }
    qint64 size() const { return m_end - m_first; }
    qint64 capacity() const { return m_capacity; }
    // Lines that the ring let go to make room (not those Clear removed).
    qint64 dropped() const { return m_dropped; }

    const Row &row(qint64 seq) const;
    QByteArrayView message(qint64 seq) const;
    QByteArrayView tag(quint32 id) const { return m_tags.at(id); }
    quint32 tagCount() const { return quint32(m_tags.size()); }

    void append(const Entry &entry, quint32 package);
    // A line of the program's own ("Device disconnected"), shown whatever the filter.
    void appendNote(const QString &text);
    // Forgets every line held (numbers go on from where they were).
    void clear();

    // The line as logcat's threadtime format prints it.
    QString lineText(qint64 seq) const;

    // Crash blocks: a Java crash (AndroidRuntime's "FATAL EXCEPTION"), an ANR
    // (ActivityManager's "ANR in"), a native crash (DEBUG's "*** *** ***"),
    // each with the lines that its process logs under the same tag after it.
    quint32 crashCount() const { return m_crashes; }
    // The block's lines that are still held, one a line.
    QString crashText(quint32 crash) const;

private:
    struct Block;
    Block &blockFor(qint64 seq);
    const Block &blockOf(qint64 seq) const;
    void dropOldest();
    quint32 tagId(QByteArrayView tag);
    void appendRow(Row row, QByteArrayView text);
    quint32 crashFor(const Entry &entry, quint32 tag);

    qint64 m_capacity;
    qint64 m_first = 0;
    qint64 m_end = 0;
    qint64 m_dropped = 0;
    qint64 m_firstBlock = 0; // block number of m_blocks[0]
    std::vector<std::unique_ptr<Block>> m_blocks;
    QList<QByteArray> m_tags;
    QHash<QByteArray, quint32> m_tagIds;
    // Crash blocks still open, by PID: which crash, under which tag.
    struct OpenCrash {
        quint32 crash;
        quint32 tag;
    };
    QHash<qint32, OpenCrash> m_openCrashes;
    quint32 m_crashes = 0;
    QHash<quint32, std::pair<qint64, qint64>> m_crashRows; // first and last line
    quint32 m_androidRuntime = 0;
    quint32 m_activityManager = 0;
    quint32 m_debug = 0;
};

} // namespace brindle::logcat
