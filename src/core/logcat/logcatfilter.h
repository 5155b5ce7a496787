// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "logcat/logcat.h"
#include "logcat/logcatstore.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace brindle::logcat {

// Where a query cannot be read: characters [position, position + length)
// of it, and why.
struct QueryError {
    qsizetype position = 0;
    qsizetype length = 0;
    QString message;
};

// A log query as IDE users write it: `tag:`, `package:`, `message:` (each
// "contains", ignoring the case of ASCII letters), `level:` (that level and
// above), free words (the message; words in a row are one phrase), any of
// them negated by a leading "-". Terms of one key OR, different keys AND; a
// negated term hides what it matches. Values may be quoted ("a b", 'a b').
// The rest of the IDE's grammar (`~:`, `=:`, `&`, `|`, parentheses, `age:`,
// `is:`) is recognised and refused for now, so that no query reads
// differently once it comes.
class LogFilter {
    struct Terms {
        QList<QByteArray> any;  // lower case; one of them must be there
        QList<QByteArray> none; // none of them may be there
        bool matches(QByteArrayView text) const;
    };

public:
    static std::optional<LogFilter> parse(const QString &query, QueryError *error);

    bool isEmpty() const;
    bool usesPackage() const { return !m_packages.any.isEmpty() || !m_packages.none.isEmpty(); }

    // Decides line after line; what it learns of tags and packages is kept
    // for the next line. Valid while the filter, store and table are.
    class Matcher {
    public:
        Matcher(const LogFilter &filter, const LogStore &store, const ProcessTable &processes);
        bool operator()(qint64 seq);

    private:
        bool verdict(std::vector<qint8> &cache, quint32 id, QByteArrayView text, const Terms &terms);
        const LogFilter &m_filter;
        const LogStore &m_store;
        const ProcessTable &m_processes;
        std::vector<qint8> m_tags;
        std::vector<qint8> m_packages;
    };

    // "contains", ASCII letters in any case; `lowerNeedle` is lower case.
    static bool containsFolded(QByteArrayView haystack, QByteArrayView lowerNeedle);

private:
    friend class Matcher;
    Terms m_tags;
    Terms m_packages;
    Terms m_messages;
    Level m_minLevel = Level::Unknown;
    // From `-level:X`: only lines below X.
    std::optional<Level> m_belowLevel;
};

} // namespace brindle::logcat
