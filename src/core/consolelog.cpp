/*
 * Keeps the console lines in a queue limited by line count and text size, and tells listeners how
 * many old lines each append removed.
 */
#include "consolelog.h"

namespace brindle {

ConsoleLog *ConsoleLog::instance()
{
    static ConsoleLog *log = new ConsoleLog;
    return log;
}

void ConsoleLog::append(const QString &line, Kind kind)
{
    m_lines.push_back({line, kind});
    m_bytes += line.size() * qsizetype(sizeof(QChar));
    qsizetype removed = 0;
    // The newest line always stays, even when it alone exceeds maxBytes.
    while (m_lines.size() > 1 && (size() > maxLines || m_bytes > maxBytes)) {
        m_bytes -= m_lines.front().text.size() * qsizetype(sizeof(QChar));
        m_lines.pop_front();
        ++removed;
    }
    m_dropped += removed;
    Q_EMIT appended(removed);
}

} // namespace brindle
