// SPDX-License-Identifier: Apache-2.0
#include "tools/consolelog.h"

namespace brindle {

namespace {
qsizetype bytesOf(qsizetype chars) { return chars * qsizetype(sizeof(QChar)); }
} // namespace

ConsoleLog *ConsoleLog::instance()
{
    static ConsoleLog *log = new ConsoleLog;
    return log;
}

void ConsoleLog::append(const QString &line, Kind kind)
{
    // Tools end their output with a line break, which would show as an empty line.
    QString text = line;
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(text.endsWith(QLatin1String("\r\n")) ? 2 : 1);
    const qsizetype lines = text.count(QLatin1Char('\n')) + 1;
    m_bytes += bytesOf(text.size());
    m_lines += lines;
    m_entries.push_back({std::move(text), 0, lines, kind});
    dropOld();
    Q_EMIT appended();
}

void ConsoleLog::dropOld()
{
    while (m_entries.size() > 1 && (m_lines > maxLines || m_bytes > maxBytes)) {
        Entry &first = m_entries.front();
        const qsizetype extraLines = m_lines - maxLines;
        const qsizetype extraBytes = m_bytes - maxBytes;
        // Its first lines, until enough went; its last line goes only with the rest.
        qsizetype cutLines = 0;
        qsizetype cutTo = first.start;
        const auto enough = [&] { return cutLines >= extraLines && bytesOf(cutTo - first.start) >= extraBytes; };
        while (cutLines < first.lines - 1 && !enough()) {
            cutTo = first.text.indexOf(QLatin1Char('\n'), cutTo) + 1;
            ++cutLines;
        }
        if (!enough()) {
            m_lines -= first.lines;
            m_bytes -= bytesOf(first.text.size() - first.start);
            m_droppedLines += first.lines;
            ++m_dropped;
            m_cutFromFirst = 0;
            m_entries.pop_front();
            continue;
        }
        m_lines -= cutLines;
        m_bytes -= bytesOf(cutTo - first.start);
        m_droppedLines += cutLines;
        m_cutFromFirst += cutLines;
        first.lines -= cutLines;
        first.start = cutTo;
        // A full log cuts a line or two at each print: the text moves only
        // once half of it has gone, so a cut costs what it cuts.
        if (first.start > first.text.size() / 2) {
            first.text.remove(0, first.start);
            first.start = 0;
        }
        return;
    }
}

QString ConsoleLog::text() const
{
    qsizetype chars = 0;
    for (const Entry &entry : m_entries)
        chars += entry.text.size() - entry.start + 1;
    QString all;
    all.reserve(chars);
    for (const Entry &entry : m_entries) {
        if (&entry != &m_entries.front())
            all += QLatin1Char('\n');
        all += QStringView(entry.text).mid(entry.start);
    }
    return all;
}

} // namespace brindle
