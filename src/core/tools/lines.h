// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QList>
#include <QStringList>
#include <QStringView>

// Lines of a tool's output or a script: cut at "\n", one "\r" before it
// dropped, so CRLF and LF give the same lines.
namespace brindle {

// Calls f(line) for each line, cut at "\n" with one "\r" before it dropped,
// without building a list.
template<typename F>
void forEachLine(QStringView text, F &&f)
{
    qsizetype start = 0;
    while (true) {
        const qsizetype nl = text.indexOf(QLatin1Char('\n'), start);
        if (nl < 0) {
            f(text.mid(start));
            return;
        }
        qsizetype end = nl;
        if (end > start && text[end - 1] == QLatin1Char('\r'))
            --end;
        f(text.mid(start, end - start));
        start = nl + 1;
    }
}

// Every line, as the cut gives them: the piece after a final line break is
// kept (it is empty).
QList<QStringView> splitLines(QStringView text);

// The text up to the end of its first line, or all of it.
QStringView untilLineEnd(QStringView text);

// The first line that is not blank, trimmed: what a tool said, in short.
QString firstLine(QStringView text);

// The adb arguments of one script line: cut at every single blank, empty
// pieces kept, a tab not cutting. Empty for a line of white space only.
QStringList scriptLineArguments(QStringView line);

} // namespace brindle
