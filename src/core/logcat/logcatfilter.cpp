// SPDX-License-Identifier: Apache-2.0
#include "logcat/logcatfilter.h"

#include <cstring>

namespace brindle::logcat {

namespace {

// Parses a typed log query into a LogFilter and decides for each stored line whether it passes.
// parse() walks the query once, collecting lower-case terms per key and the level bounds, or stops
// at the first error with its position. A Matcher then tests rows by sequence number: level first,
// then tag, package and message. Tag and package verdicts are cached by id, which relies on an id
// keeping its text while the Matcher lives. Text comparison ends up in containsFolded(), which
// expects needles already lowered.
bool isSpace(QChar c) { return c.isSpace(); }

// Works on UTF-8 bytes, where toLower() changes ASCII letters alone; containsFolded() folds the
// same set, so both sides agree.
QByteArray lowered(const QString &text) { return text.toUtf8().toLower(); }

} // namespace

bool LogFilter::containsFolded(QByteArrayView haystack, QByteArrayView lowerNeedle)
{
    const qsizetype n = lowerNeedle.size();
    if (n == 0)
        return true;
    if (haystack.size() < n)
        return false;
    const char first = lowerNeedle[0];
    const char firstUpper = first >= 'a' && first <= 'z' ? char(first - 32) : first;
    const char *p = haystack.data();
    // Needs the size check above: with a needle longer than the text this would point before its
    // start.
    const char *const last = haystack.data() + haystack.size() - n; // the last place a match can start
    while (p <= last) {
        // The next place where the first letter is, in either case.
        const auto *a = static_cast<const char *>(std::memchr(p, first, last - p + 1));
        const char *candidate = a;
        if (firstUpper != first) {
            // Searches just the stretch before the lower-case hit, so anything found here is the
            // earlier candidate. In "xNote n" the 'n' is at 6 and the 'N' at 1, so 1 is tried
            // first.
            const auto *b = static_cast<const char *>(std::memchr(p, firstUpper, (a ? a : last + 1) - p));
            if (b)
                candidate = b;
        }
        if (!candidate)
            return false;
        qsizetype i = 1;
        for (; i < n; ++i) {
            char c = candidate[i];
            if (c >= 'A' && c <= 'Z')
                c = char(c + 32);
            if (c != lowerNeedle[i])
                break;
        }
        if (i == n)
            return true;
        // Goes on one past the candidate, not past the compared part, so overlapping matches are
        // found: "aab" in "aaab".
        p = candidate + 1;
    }
    return false;
}

bool LogFilter::Terms::matches(QByteArrayView text) const
{
    // Exclusions come first, so a text that holds both a wanted and an excluded term is rejected.
    for (const QByteArray &term : none) {
        if (containsFolded(text, term))
            return false;
    }
    // With exclusions alone, whatever they did not reject passes.
    if (any.isEmpty())
        return true;
    for (const QByteArray &term : any) {
        if (containsFolded(text, term))
            return true;
    }
    return false;
}

bool LogFilter::isEmpty() const
{
    return m_tags.any.isEmpty() && m_tags.none.isEmpty() && !usesPackage() && m_messages.any.isEmpty()
        && m_messages.none.isEmpty() && m_minLevel == Level::Unknown && !m_belowLevel;
}

std::optional<LogFilter> LogFilter::parse(const QString &query, QueryError *error)
{
    LogFilter filter;
    auto fail = [&](qsizetype position, qsizetype length, const QString &message) {
        if (error)
            *error = QueryError{position, std::max<qsizetype>(length, 1), message};
        return std::nullopt;
    };
    QString phrase; // free words in a row
    // Ends a run of free words. `foo bar tag:x baz` gives the two message terms "foo bar" and
    // "baz", of which one is enough.
    auto endPhrase = [&] {
        if (!phrase.isEmpty())
            filter.m_messages.any.append(lowered(phrase));
        phrase.clear();
    };

    const qsizetype size = query.size();
    qsizetype at = 0;
    while (true) {
        while (at < size && isSpace(query[at]))
            ++at;
        if (at >= size)
            break;
        const qsizetype start = at;
        const QChar c = query[at];
        // Looked at where a word starts, so `onCreate()` is still an ordinary search word.
        if (c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char('|') || c == QLatin1Char('&'))
            return fail(start, 1, QStringLiteral("\u201c%1\u201d is not supported yet").arg(c));

        // A word: up to the next space outside quotes.
        QString word;
        qsizetype keyEnd = -1; // where the key's ':' is, before any quote
        bool quoted = false;
        while (at < size && !isSpace(query[at])) {
            const QChar ch = query[at];
            if (ch == QLatin1Char('"') || ch == QLatin1Char('\'')) {
                const qsizetype open = at++;
                quoted = true;
                while (at < size && query[at] != ch) {
                    // A backslash takes the next character as it is, so \" does not close the
                    // quote. In single quotes it is plain text.
                    if (ch == QLatin1Char('"') && query[at] == QLatin1Char('\\') && at + 1 < size)
                        ++at;
                    word += query[at++];
                }
                if (at >= size)
                    return fail(open, size - open, QStringLiteral("This quote is not closed"));
                ++at;
                continue;
            }
            // The first colon outside quotes splits key from value; later ones belong to the
            // value. After a quote there is no key, so `"a:b"` searches for that text.
            if (ch == QLatin1Char(':') && keyEnd < 0 && !quoted)
                keyEnd = word.size();
            word += ch;
            ++at;
        }
        const qsizetype length = at - start;

        if (keyEnd < 0) {
            // A free word; "-word" hides lines whose message holds it.
            if (!quoted && word.size() > 1 && word.startsWith(QLatin1Char('-'))) {
                endPhrase();
                filter.m_messages.none.append(lowered(word.mid(1)));
            } else {
                phrase += phrase.isEmpty() ? word : QLatin1Char(' ') + word;
            }
            continue;
        }
        endPhrase();
        QString key = word.left(keyEnd);
        const QString value = word.mid(keyEnd + 1);
        const bool negated = key.startsWith(QLatin1Char('-'));
        if (negated)
            key.remove(0, 1);
        // Comes after the "-" is removed and before the key lookup, so `-tag~:` is reported as
        // unsupported, not as an unknown key.
        if (key.endsWith(QLatin1Char('~')) || key.endsWith(QLatin1Char('='))) {
            return fail(start, keyEnd + 1, QStringLiteral("\u201c%1:\u201d is not supported yet").arg(key));
        }
        if (key == QLatin1String("age") || key == QLatin1String("is"))
            return fail(start, keyEnd + 1, QStringLiteral("\u201c%1:\u201d is not supported yet").arg(key));
        Terms *terms = nullptr;
        if (key == QLatin1String("tag"))
            terms = &filter.m_tags;
        else if (key == QLatin1String("package"))
            terms = &filter.m_packages;
        else if (key == QLatin1String("message"))
            terms = &filter.m_messages;
        else if (key != QLatin1String("level"))
            return fail(start, keyEnd + 1,
                        QStringLiteral("Unknown key \u201c%1:\u201d (put a word with \u201c:\u201d in quotes to search "
                                       "for it)")
                            .arg(key));
        // `tag:""` ends up here too, since quotes leave nothing in the word. An empty term would
        // match every line.
        if (value.isEmpty())
            return fail(start, length, QStringLiteral("\u201c%1:\u201d needs a value").arg(key));
        // `level` is the one accepted key that leaves `terms` null.
        if (!terms) {
            const std::optional<Level> level = levelFromText(value);
            // No quote precedes the colon, so keyEnd is also the offset in the query: for
            // `level:x` the error marks position 6, length 1.
            if (!level)
                return fail(start + keyEnd + 1, length - keyEnd - 1,
                            QStringLiteral("Unknown level \u201c%1\u201d (V, D, I, W, E or A)").arg(value));
            // Terms of one key OR: the lowest level asked for holds.
            if (negated)
                filter.m_belowLevel = std::max(filter.m_belowLevel.value_or(Level::Unknown), *level);
            else
                filter.m_minLevel = filter.m_minLevel == Level::Unknown ? *level : std::min(filter.m_minLevel, *level);
            continue;
        }
        (negated ? terms->none : terms->any).append(lowered(value));
    }
    // Words at the end of the query have no key after them to close their phrase.
    endPhrase();
    return filter;
}

LogFilter::Matcher::Matcher(const LogFilter &filter, const LogStore &store, const ProcessTable &processes)
    : m_filter(filter)
    , m_store(store)
    , m_processes(processes)
{ }

bool LogFilter::Matcher::verdict(std::vector<qint8> &cache, quint32 id, QByteArrayView text, const Terms &terms)
{
    // Ids grow as new tags and packages turn up, so the cache grows with them, with room for more;
    // -1 marks an id not decided yet.
    if (id >= cache.size())
        cache.resize(id + 1024, -1);
    qint8 &known = cache[id];
    if (known < 0)
        known = terms.matches(text) ? 1 : 0;
    return known;
}

bool LogFilter::Matcher::operator()(qint64 seq)
{
    const LogStore::Row &row = m_store.row(seq);
    // Notes are shown whatever the filter says, so this must come before the other tests.
    if (row.flags & LogStore::Note)
        return true;
    const LogFilter &f = m_filter;
    // A line without a valid priority counts as verbose.
    const Level level = row.level == Level::Unknown ? Level::Verbose : row.level;
    if (f.m_minLevel != Level::Unknown && level < f.m_minLevel)
        return false;
    if (f.m_belowLevel && level >= *f.m_belowLevel)
        return false;
    if ((!f.m_tags.any.isEmpty() || !f.m_tags.none.isEmpty())
        && !verdict(m_tags, row.tag, m_store.tag(row.tag), f.m_tags))
        return false;
    if (f.usesPackage()) {
        // The package stored with the row wins; the table is asked for rows that had none, so a
        // process learned later can still give them one.
        const quint32 package = row.package ? row.package : m_processes.packageOf(row.pid, row.uid);
        // A line of no known app matches no `package:` and hides behind no `-package:`.
        if (package == 0) {
            if (!f.m_packages.any.isEmpty())
                return false;
        } else if (!verdict(m_packages, package, m_processes.packageName(package), f.m_packages)) {
            return false;
        }
    }
    // Messages have no id to cache by and are searched in full, so this test runs on the lines
    // that passed all the others.
    if ((!f.m_messages.any.isEmpty() || !f.m_messages.none.isEmpty()) && !f.m_messages.matches(m_store.message(seq)))
        return false;
    return true;
}

} // namespace brindle::logcat
