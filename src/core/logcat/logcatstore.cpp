// SPDX-License-Identifier: Apache-2.0
#include "logcat/logcatstore.h"

#include <QStringBuilder>

namespace brindle::logcat {

namespace {
constexpr qint64 blockLines = 16384;
}

struct LogStore::Block {
    std::vector<Row> rows;
    QByteArray text;
};

LogStore::LogStore(qint64 capacity)
    : m_capacity(capacity)
{
    m_tags.append(QByteArray()); // id 0: the program's own notes
    m_androidRuntime = tagId("AndroidRuntime");
    m_activityManager = tagId("ActivityManager");
    m_debug = tagId("DEBUG");
}

LogStore::~LogStore() = default;

LogStore::Block &LogStore::blockFor(qint64 seq)
{
    const qint64 number = seq / blockLines;
    while (m_firstBlock + qint64(m_blocks.size()) <= number) {
        auto block = std::make_unique<Block>();
        block->rows.reserve(blockLines);
        // Room for typical lines: growing a block's bytes would copy them.
        block->text.reserve(blockLines * 64);
        m_blocks.push_back(std::move(block));
    }
    return *m_blocks[number - m_firstBlock];
}

const LogStore::Block &LogStore::blockOf(qint64 seq) const { return *m_blocks[seq / blockLines - m_firstBlock]; }

const LogStore::Row &LogStore::row(qint64 seq) const { return blockOf(seq).rows[seq % blockLines]; }

QByteArrayView LogStore::message(qint64 seq) const
{
    // The view points into the block's bytes. A later append may move them or free the block, so a
    // caller that keeps the text must copy it.
    const Block &block = blockOf(seq);
    const Row &r = block.rows[seq % blockLines];
    return QByteArrayView(block.text.constData() + r.offset, r.length);
}

quint32 LogStore::tagId(QByteArrayView tag)
{
    // An id is the tag's index in m_tags and is never given away again, so held rows stay right.
    // Id 0 is not in m_tagIds, so no tag of the log can get it.
    const QByteArray key = tag.toByteArray();
    const auto found = m_tagIds.constFind(key);
    if (found != m_tagIds.cend())
        return *found;
    const quint32 id = quint32(m_tags.size());
    m_tags.append(key);
    m_tagIds.insert(key, id);
    return id;
}

void LogStore::appendRow(Row row, QByteArrayView text)
{
    Block &block = blockFor(m_end);
    row.offset = quint32(block.text.size());
    row.length = quint32(text.size());
    block.text += text;
    block.rows.push_back(row);
    // Moves the end of the crash's range to this line; crashFor() has made the entry before.
    if (row.crash)
        m_crashRows[row.crash].second = m_end;
    ++m_end;
    // One line came in, so letting one go is enough to keep size() within the capacity.
    if (m_end - m_first > m_capacity) {
        ++m_first;
        ++m_dropped;
        dropOldest();
    }
}

void LogStore::dropOldest()
{
    // A block goes once none of its lines is held.
    while (!m_blocks.empty() && (m_firstBlock + 1) * blockLines <= m_first) {
        m_blocks.erase(m_blocks.begin());
        ++m_firstBlock;
    }
    if (m_blocks.empty())
        m_firstBlock = m_first / blockLines;
}

quint32 LogStore::crashFor(const Entry &entry, quint32 tag)
{
    const bool starts = (tag == m_androidRuntime && entry.message.startsWith("FATAL EXCEPTION"))
        || (tag == m_activityManager && entry.message.startsWith("ANR in "))
        || (tag == m_debug && entry.message.startsWith("*** *** ***"));
    if (starts) {
        // Numbers start at 1, because 0 in a row means no crash.
        const quint32 crash = ++m_crashes;
        m_openCrashes.insert(entry.pid, {crash, tag});
        // m_end is the number the entry's first line is about to get, so append() must call this
        // before it adds a row. It also finds the start of the block by this number.
        m_crashRows.insert(crash, {m_end, m_end});
        return crash;
    }
    const auto open = m_openCrashes.constFind(entry.pid);
    if (open == m_openCrashes.cend())
        return 0;
    if (open->tag == tag)
        return open->crash;
    // The process went on with other things: the block is over.
    m_openCrashes.erase(open);
    return 0;
}

void LogStore::append(const Entry &entry, quint32 package)
{
    const quint32 tag = tagId(entry.tag);
    const quint32 crash = crashFor(entry, tag);
    Row row{entry.sec, entry.nsec, entry.pid, entry.tid, entry.uid, tag, package, 0, 0, crash, entry.level, 0};
    if (crash && m_crashRows.value(crash).first == m_end)
        row.flags = CrashStart;
    QByteArrayView rest = entry.message;
    // One line a line of the message, as logcat prints it.
    while (true) {
        // A message "a\nb" gives the rows "a" and "b". A newline at the end gives one more, empty
        // row, and an empty message still gives one row.
        const qsizetype newline = rest.indexOf('\n');
        appendRow(row, newline < 0 ? rest : rest.first(newline));
        row.flags = 0;
        if (newline < 0)
            break;
        rest = rest.sliced(newline + 1);
    }
}

void LogStore::appendNote(const QString &text)
{
    Row row{0, 0, 0, 0, -1, 0, 0, 0, 0, 0, Level::Unknown, Note};
    appendRow(row, text.toUtf8());
}

void LogStore::clear()
{
    // The last block may stay, partly filled, and the next line goes on in it. Open crashes are
    // forgotten, so that later lines do not join a block whose start is gone.
    m_first = m_end;
    dropOldest();
    m_openCrashes.clear();
}

QString LogStore::lineText(qint64 seq) const
{
    const Row &r = row(seq);
    const QString text = QString::fromUtf8(message(seq));
    if (r.flags & Note)
        return text;
    return formatTime(r.sec, r.nsec) % QStringLiteral(" %1 %2 ").arg(r.pid, 5).arg(r.tid, 5) % levelLetter(r.level)
        % QLatin1Char(' ') % QString::fromUtf8(tag(r.tag)) % QStringLiteral(": ") % text;
}

QString LogStore::crashText(quint32 crash) const
{
    const auto found = m_crashRows.constFind(crash);
    if (found == m_crashRows.cend())
        return {};
    QStringList lines;
    // Lines of other processes may lie within the range, hence the test of each row. Lines before
    // m_first are no longer held and must not be looked up.
    for (qint64 seq = std::max(found->first, m_first); seq <= found->second && seq < m_end; ++seq) {
        if (row(seq).crash == crash)
            lines.append(lineText(seq));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace brindle::logcat
