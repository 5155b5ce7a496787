// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>

// Reading a device's log: the binary entries of `logcat -B` and what they
// say about the device's processes. Nothing here runs anything.
namespace brindle::logcat {

// Android's priorities; Unknown is what an entry without a valid one shows.
enum class Level : quint8 { Unknown = 0, Verbose = 2, Debug = 3, Info = 4, Warn = 5, Error = 6, Fatal = 7 };
QChar levelLetter(Level level);
// "V", "verbose", "W", "warn", "warning", "A", "assert", "F", "fatal" ... in any case.
std::optional<Level> levelFromText(QStringView text);

// One log entry; the views point into the decoder's buffer and live for
// the call that hands them over.
struct Entry {
    quint32 sec = 0; // since the epoch, UTC
    quint32 nsec = 0;
    qint32 pid = 0;
    qint32 tid = 0;
    qint32 uid = -1; // only from Android 7 on (entry header v4)
    Level level = Level::Unknown;
    QByteArrayView tag;
    QByteArrayView message; // may hold several lines
};

// Cuts `logcat -B` output into entries. Header versions 1 to 4 are told
// apart by their header size (v1 has none: 20 bytes). Output that is no log
// (an error that the device's shell printed) makes the decoder give up:
// broken() and brokenText() then say so.
class BinaryDecoder {
public:
    // `undoPtyLineEnds`: the output came through a shell's terminal, which
    // turned every LF into CRLF; CRLF is turned back into LF (exact, as the
    // terminal adds a CR before every LF and nothing else).
    explicit BinaryDecoder(bool undoPtyLineEnds = false);
    void feed(QByteArrayView data, const std::function<void(const Entry &)> &sink);
    bool broken() const { return m_broken; }
    // What followed the last good entry once the output stopped being log
    // entries, at most 4 KiB of it.
    QByteArray brokenText() const { return m_junk; }
    qint64 entries() const { return m_entries; }

private:
    QByteArray m_pending;
    qsizetype m_offset = 0;
    bool m_undoCr = false;
    bool m_heldCr = false;
    bool m_broken = false;
    QByteArray m_junk;
    qint64 m_entries = 0;
};

// "MM-DD HH:MM:SS.mmm" in the local time of this computer.
QString formatTime(quint32 sec, quint32 nsec);

// Which process belongs to which package, for `package:`. Android names an
// app's processes after its package ("com.example.notes" or
// "com.example.notes:sync"), so a process name gives the package. Names are
// learned from `ps` when the log starts and from the ActivityManager's
// "Start proc" lines as processes start (a restarted app gets a new PID
// there). Since Android 7 every entry also carries its UID, which an app
// keeps across restarts: the UID of a known process maps its package too,
// so lines of a new process match before its "Start proc" line is read.
// (Apps that share a UID show under the package seen last.)
class ProcessTable {
public:
    // 0 means no known package; ids stay valid for the table's life.
    quint32 packageOf(qint32 pid, qint32 uid) const;
    QByteArrayView packageName(quint32 id) const { return m_names.at(id); }
    // Reads `ps` output (toolbox's and toybox's): the PID, NAME and USER columns.
    void readProcessList(QByteArrayView psOutput);
    // Learns from one log line; true when it started a process.
    bool learn(QByteArrayView tag, QByteArrayView message);
    void setProcess(qint32 pid, QByteArrayView processName, qint32 uid = -1);
    // Changes when a known PID or UID changes its package.
    quint64 generation() const { return m_generation; }
    quint32 packageCount() const { return quint32(m_names.size()); }
    // "u0_a87" or "u0a87" is UID 10087; "u10_a3" is 1010003; -1 for others.
    static qint32 uidFromUserName(QByteArrayView name);

private:
    quint32 idOf(QByteArrayView packageName);
    QHash<qint32, quint32> m_byPid;
    QHash<qint32, quint32> m_byUid;
    QHash<QByteArray, quint32> m_ids;
    QList<QByteArray> m_names{QByteArray()};
    quint64 m_generation = 0;
};

} // namespace brindle::logcat
