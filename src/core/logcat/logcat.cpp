// SPDX-License-Identifier: Apache-2.0
#include "logcat/logcat.h"

#include <QDateTime>
#include <QtEndian>
#include <QList>

#include <cstring>

namespace brindle::logcat {

namespace {

// Turns the raw bytes of a binary log into entries and keeps the maps that give a log line its
// package. feed() buffers chunks of any size, checks each header and hands whole entries to the
// sink one at a time; the first implausible header ends decoding for good. ProcessTable is filled
// by readProcessList() and learn(), which both go through setProcess() and idOf(), and packageOf()
// reads the result. The ids it gives out are positions in one growing list of names, with 0 kept
// for "unknown". The remaining functions convert levels, times and user names.
constexpr qsizetype maxJunk = 4096;
// The largest header any logger version has had is 28 bytes; a little room
// for a later one, never text mistaken for a header.
constexpr quint16 maxHeader = 64;
// Linux's highest possible PID (PID_MAX_LIMIT).
constexpr qint32 maxPid = 4194304;

// Copies the bytes out because an entry can start at any offset in the buffer, where a direct
// quint16 read could be misaligned.
quint16 u16(const char *p)
{
    quint16 v;
    std::memcpy(&v, p, 2);
    return qFromLittleEndian(v);
}

quint32 u32(const char *p)
{
    quint32 v;
    std::memcpy(&v, p, 4);
    return qFromLittleEndian(v);
}

// Without a NUL the view runs to `end`, so a cut-off text still gives a usable view. Needs p <=
// end.
QByteArrayView untilNul(const char *p, const char *end)
{
    const void *nul = std::memchr(p, 0, end - p);
    return QByteArrayView(p, nul ? static_cast<const char *>(nul) : end);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Leaves `at` on the first character it did not take, so callers can tell "12" from "12x" by
// looking at `at` afterwards. Gives -1 when there is no digit at `at`.
qint32 readNumber(QByteArrayView text, qsizetype &at)
{
    qint64 value = 0;
    const qsizetype start = at;
    while (at < text.size() && isDigit(text[at]) && at - start < 10)
        value = value * 10 + (text[at++] - '0');
    return at > start && value <= maxPid * 1000LL ? qint32(value) : -1;
}

} // namespace

QChar levelLetter(Level level)
{
    switch (level) {
    case Level::Verbose:
        return QLatin1Char('V');
    case Level::Debug:
        return QLatin1Char('D');
    case Level::Info:
        return QLatin1Char('I');
    case Level::Warn:
        return QLatin1Char('W');
    case Level::Error:
        return QLatin1Char('E');
    // Fatal shows as A, which levelFromText() reads back as Fatal, just like F.
    case Level::Fatal:
        return QLatin1Char('A');
    case Level::Unknown:
        break;
    }
    return QLatin1Char('?');
}

std::optional<Level> levelFromText(QStringView text)
{
    struct Name {
        const char *name;
        Level level;
    };
    static const Name names[] = {{"v", Level::Verbose},    {"verbose", Level::Verbose}, {"d", Level::Debug},
                                 {"debug", Level::Debug},  {"i", Level::Info},          {"info", Level::Info},
                                 {"w", Level::Warn},       {"warn", Level::Warn},       {"warning", Level::Warn},
                                 {"e", Level::Error},      {"error", Level::Error},     {"a", Level::Fatal},
                                 {"assert", Level::Fatal}, {"f", Level::Fatal},         {"fatal", Level::Fatal}};
    for (const Name &n : names) {
        if (text.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0)
            return n.level;
    }
    return std::nullopt;
}

BinaryDecoder::BinaryDecoder(bool undoPtyLineEnds)
    : m_undoCr(undoPtyLineEnds)
{ }

void BinaryDecoder::feed(QByteArrayView data, const std::function<void(const Entry &)> &sink)
{
    // Once broken, the bytes are kept as they came, up to the limit: with 4000 held, at most 96
    // more are taken.
    if (m_broken) {
        m_junk += data.first(std::min(data.size(), maxJunk - m_junk.size())).toByteArray();
        return;
    }
    if (m_undoCr) {
        // A CR at the end of a chunk waits for the next chunk's first byte.
        QByteArray text;
        text.reserve(data.size() + 1);
        if (m_heldCr)
            text += '\r';
        text += data;
        // A CR at the very end may be the first half of a CRLF that the chunks split. Passing it
        // on now would leave a stray CR in the entry and shift everything after it.
        m_heldCr = text.endsWith('\r');
        if (m_heldCr)
            text.chop(1);
        text.replace("\r\n", "\n");
        m_pending += text;
    } else {
        m_pending += data;
    }

    const char *const base = m_pending.constData();
    const qsizetype size = m_pending.size();
    qsizetype at = m_offset;
    // 20 bytes is the smallest header, so every field read before the size check below is inside
    // the buffer.
    while (size - at >= 20) {
        const char *p = base + at;
        const quint16 length = u16(p);
        quint16 header = u16(p + 2);
        if (header == 0)
            header = 20; // v1: that field is padding
        const qint32 pid = qint32(u32(p + 4));
        const qint32 tid = qint32(u32(p + 8));
        const quint32 nsec = u32(p + 16);
        // Entries carry no marker to search for, so implausible values are the sign that this is
        // not a log. Nothing after such a header can be located, as its length cannot be relied on
        // either.
        if (header < 20 || header > maxHeader || nsec >= 1000000000u || pid < 0 || pid > maxPid || tid < 0
            || tid > maxPid) {
            m_broken = true;
            m_junk = m_pending.mid(at, maxJunk);
            break;
        }
        // An incomplete entry stays pending and its header is read again on the next feed(). A
        // 28-byte header with a length of 50 needs 78 bytes here.
        if (size - at < qsizetype(header) + length)
            break;
        Entry entry;
        entry.pid = pid;
        entry.tid = tid;
        entry.sec = u32(p + 12);
        entry.nsec = nsec;
        // The UID fills bytes 24 to 27, so a shorter header has payload there instead.
        if (header >= 28)
            entry.uid = qint32(u32(p + 24));
        const char *payload = p + header;
        const char *end = payload + length;
        // The payload is a priority byte, the tag, a NUL, then the message. An empty payload has
        // no priority byte to read, and the entry goes out with its defaults.
        if (length > 0) {
            const quint8 priority = quint8(payload[0]);
            entry.level = priority >= 2 && priority <= 7 ? Level(priority) : Level::Unknown;
            entry.tag = untilNul(payload + 1, end);
            // If the tag had no NUL it reaches `end`, this pointer lies past it and the message
            // stays empty.
            const char *message = entry.tag.data() + entry.tag.size() + 1;
            if (message < end) {
                QByteArrayView text = untilNul(message, end);
                while (text.endsWith('\n'))
                    text.chop(1);
                entry.message = text;
            }
        }
        ++m_entries;
        // The entry's views and `base` point into m_pending, so the buffer must not change before
        // the loop ends; the sink must not call feed() on this decoder.
        sink(entry);
        at += header + length;
    }
    if (m_broken) {
        m_pending.clear();
        m_offset = 0;
        return;
    }
    // Keep the unread rest at the front once it is worth the move.
    if (at == size) {
        m_pending.clear();
        m_offset = 0;
    } else if (at > 65536) {
        // Moving the rest after every chunk would copy it again and again; below this size
        // m_offset just remembers where to go on.
        m_pending.remove(0, at);
        m_offset = 0;
    } else {
        m_offset = at;
    }
}

QString formatTime(quint32 sec, quint32 nsec)
{
    // Rows are drawn and saved in order: most share the second before.
    static quint32 cachedSec = 0;
    static QString cached;
    // The empty check makes the first call format even when `sec` is 0, which equals the initial
    // cachedSec.
    if (sec != cachedSec || cached.isEmpty()) {
        cachedSec = sec;
        cached = QDateTime::fromSecsSinceEpoch(sec).toString(QStringLiteral("MM-dd HH:mm:ss"));
    }
    // Milliseconds are cut, not rounded: 7999999 ns gives ".007", so the second never has to carry
    // over.
    return cached % QLatin1Char('.') % QStringLiteral("%1").arg(nsec / 1000000, 3, 10, QLatin1Char('0'));
}

qint32 ProcessTable::uidFromUserName(QByteArrayView name)
{
    // u<user>[_]a<app>: an app's UID is user * 100000 + 10000 + app.
    if (!name.startsWith('u'))
        return -1;
    qsizetype at = 1;
    const qint32 user = readNumber(name, at);
    if (user < 0 || user > 21474)
        return -1;
    if (at < name.size() && name[at] == '_')
        ++at;
    if (at >= name.size() || name[at] != 'a')
        return -1;
    ++at;
    const qint32 app = readNumber(name, at);
    // Below 90000 the sum stays inside the user's own block of 100000 UIDs. Text left after the
    // number makes the name invalid.
    if (app < 0 || app >= 90000 || at != name.size())
        return -1;
    // "u10_a87" gives 10 * 100000 + 10000 + 87 = 1010087.
    return user * 100000 + 10000 + app;
}

quint32 ProcessTable::idOf(QByteArrayView packageName)
{
    const QByteArray key = packageName.toByteArray();
    const auto found = m_ids.constFind(key);
    if (found != m_ids.cend())
        return *found;
    // The id is the index of the name about to be appended. m_names starts with an empty entry, so
    // the first package gets 1 and 0 stays free.
    const quint32 id = quint32(m_names.size());
    m_names.append(key);
    m_ids.insert(key, id);
    return id;
}

quint32 ProcessTable::packageOf(qint32 pid, qint32 uid) const
{
    // An app's UID names its package even for a PID not seen yet.
    if (uid >= 10000 && uid % 100000 >= 10000) {
        if (const quint32 id = m_byUid.value(uid))
            return id;
    }
    return m_byPid.value(pid);
}

void ProcessTable::setProcess(qint32 pid, QByteArrayView processName, qint32 uid)
{
    if (pid <= 0 || processName.isEmpty())
        return;
    // "com.example.notes:sync" is filed under "com.example.notes", so all of an app's processes
    // share one id.
    const qsizetype colon = processName.indexOf(':');
    const quint32 id = idOf(colon >= 0 ? processName.first(colon) : processName);
    // An unknown PID reads as 0, which idOf() never returns, so a first mapping counts as a change
    // too. Repeating a known one leaves the generation alone.
    if (m_byPid.value(pid) != id) {
        m_byPid.insert(pid, id);
        ++m_generation;
    }
    if (uid >= 10000 && uid % 100000 >= 10000 && m_byUid.value(uid) != id) {
        m_byUid.insert(uid, id);
        ++m_generation;
    }
}

void ProcessTable::readProcessList(QByteArrayView psOutput)
{
    qsizetype pidColumn = -1;
    qsizetype userColumn = -1;
    bool header = true;
    for (const QByteArray &line : psOutput.toByteArray().split('\n')) {
        // Collapses the padding between columns, so that splitting at single spaces gives one
        // field per value.
        const QByteArray simple = line.simplified();
        const QList<QByteArray> fields = simple.isEmpty() ? QList<QByteArray>() : simple.split(' ');
        if (fields.isEmpty())
            continue;
        if (header) {
            header = false;
            for (qsizetype i = 0; i < fields.size(); ++i) {
                if (fields[i] == "PID")
                    pidColumn = i;
                else if (fields[i] == "USER" || fields[i] == "UID")
                    userColumn = i;
            }
            // Without a PID column no row can be read, so the whole output is ignored.
            if (pidColumn < 0)
                return;
            continue;
        }
        if (fields.size() <= pidColumn + 1)
            continue;
        qsizetype at = 0;
        const qint32 pid = readNumber(QByteArrayView(fields[pidColumn]), at);
        if (pid <= 0 || at != fields[pidColumn].size())
            continue;
        // A short row (or the name column) says nothing of its user.
        const qint32 uid = userColumn >= 0 && userColumn < fields.size() - 1 ? uidFromUserName(fields[userColumn]) : -1;
        // Kernel threads ("[kthreadd]") name no package; they match nothing anyway.
        setProcess(pid, QByteArrayView(fields.last()), uid);
    }
}

bool ProcessTable::learn(QByteArrayView tag, QByteArrayView message)
{
    static constexpr QByteArrayView start("Start proc ");
    if (tag != "ActivityManager" || !message.startsWith(start))
        return false;
    QByteArrayView rest = message.sliced(start.size());
    qsizetype at = 0;
    // A digit first means the newer form, with the PID in front; otherwise the package name comes
    // first.
    if (!rest.isEmpty() && isDigit(rest[0])) {
        // "Start proc 12345:com.example.notes/u0a87 for activity {...}"
        const qint32 pid = readNumber(rest, at);
        if (pid <= 0 || at >= rest.size() || rest[at] != ':')
            return false;
        ++at;
        qsizetype nameEnd = at;
        while (nameEnd < rest.size() && rest[nameEnd] != '/' && rest[nameEnd] != ' ')
            ++nameEnd;
        const QByteArrayView name = rest.sliced(at, nameEnd - at);
        qint32 uid = -1;
        if (nameEnd < rest.size() && rest[nameEnd] == '/') {
            qsizetype userEnd = nameEnd + 1;
            while (userEnd < rest.size() && rest[userEnd] != ' ')
                ++userEnd;
            // A user that is not of the app form gives -1, and then just the PID is mapped.
            uid = uidFromUserName(rest.sliced(nameEnd + 1, userEnd - nameEnd - 1));
        }
        setProcess(pid, name, uid);
        return true;
    }
    // Android 6 and older: "Start proc com.example.notes for activity ...: pid=12345 uid=10087 gids={...}"
    const qsizetype nameEnd = rest.indexOf(' ');
    if (nameEnd <= 0)
        return false;
    const QByteArrayView name = rest.first(nameEnd);
    const qsizetype pidAt = rest.indexOf("pid=");
    if (pidAt < 0)
        return false;
    at = pidAt + 4;
    const qint32 pid = readNumber(rest, at);
    qint32 uid = -1;
    const qsizetype uidAt = rest.indexOf(" uid=");
    if (uidAt >= 0) {
        at = uidAt + 5;
        uid = readNumber(rest, at);
    }
    setProcess(pid, name, uid);
    // A PID that could not be read is -1: setProcess() has ignored it, and the line does not count
    // as a start.
    return pid > 0;
}

} // namespace brindle::logcat
