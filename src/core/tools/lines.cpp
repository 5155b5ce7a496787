// SPDX-License-Identifier: Apache-2.0
#include "tools/lines.h"

namespace brindle {

// The text up to the end of its first line (LF or CRLF), or all of it.
QStringView untilLineEnd(QStringView text)
{
    const qsizetype nl = text.indexOf(QLatin1Char('\n'));
    if (nl < 0)
        return text;
    text = text.left(nl);
    if (text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    return text;
}

QString firstLine(QStringView text) { return untilLineEnd(text.trimmed()).trimmed().toString(); }

QList<QStringView> splitLines(QStringView text)
{
    QList<QStringView> lines;
    forEachLine(text, [&lines](QStringView line) { lines.append(line); });
    return lines;
}

QStringList scriptLineArguments(QStringView line)
{
    if (line.trimmed().isEmpty())
        return {};
    QStringList pieces;
    for (QStringView piece : line.split(QLatin1Char(' ')))
        pieces.append(piece.toString());
    return pieces;
}

} // namespace brindle
