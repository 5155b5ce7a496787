// SPDX-License-Identifier: Apache-2.0
#include "tools/consolelog.h"

namespace brindle {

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
    m_lines.push_back({text, kind});
    m_bytes += text.size() * qsizetype(sizeof(QChar));
    qsizetype removed = 0;
    while (m_lines.size() > 1 && (size() > maxLines || m_bytes > maxBytes)) {
        m_bytes -= m_lines.front().text.size() * qsizetype(sizeof(QChar));
        m_lines.pop_front();
        ++removed;
    }
    m_dropped += removed;
    Q_EMIT appended(removed);
}

} // namespace brindle
