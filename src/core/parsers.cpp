/*
 * Turns the text that the device tools print into lists and key-value records, and checks names,
 * numbers and endpoints before they are used. The parsers work on views of the caller's text and
 * copy just the parts they return. Two small helpers cut lines for them, so that LF and CRLF
 * output read alike. Text that lacks a required part ends in a ParseError, while optional parts
 * and refused numbers come back as missing or empty values.
 */
#include "parsers.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <limits>

namespace brindle {

// toStdString() gives UTF-8, so what() has to be read back with QString::fromUtf8().
Failure::Failure(const QString &message)
    : std::runtime_error(message.toStdString())
{ }

void OrderedMap::insert(const QString &key, const QString &value)
{
    // A known key keeps its place and gets the new value; a new one goes to the end. Keys are
    // therefore unique, and value() can stop at the first match.
    for (auto &entry : m_entries) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    m_entries.append({key, value});
}

std::optional<QString> OrderedMap::value(const QString &key) const
{
    for (const auto &entry : m_entries) {
        if (entry.first == key)
            return entry.second;
    }
    // Tells a missing key from one that is there with an empty value.
    return std::nullopt;
}

QString OrderedMap::toCompactJson() const
{
    // QJsonObject sorts its keys, so the object is written by hand and only
    // the strings go through the JSON encoder.
    QString out = QStringLiteral("{");
    bool first = true;
    const auto quoted = [](const QString &s) {
        // A JSON document holds an array or an object, not a bare string, so the string is wrapped
        // in an array of one and the brackets are cut off again.
        const QByteArray array = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
        // "[" + string + "]"
        return QString::fromUtf8(array.mid(1, array.size() - 2));
    };
    for (const auto &[key, value] : m_entries) {
        if (!first)
            out += QLatin1Char(',');
        first = false;
        out += quoted(key) + QLatin1Char(':') + quoted(value);
    }
    out += QLatin1Char('}');
    return out;
}

namespace {

// Calls f(line) for each line, cut at "\n" with one "\r" before it dropped,
// without building a list.
template<typename F>
void forEachLine(QStringView text, F &&f)
{
    // Empty text gives one empty line, and text that ends in "\n" gives an empty last line. The
    // piece after the last "\n" is passed on as it stands, even with a "\r" at its end.
    qsizetype start = 0;
    while (true) {
        const qsizetype nl = text.indexOf(QLatin1Char('\n'), start);
        if (nl < 0) {
            f(text.mid(start));
            return;
        }
        qsizetype end = nl;
        // Without end > start an empty line would look at the character before it, which belongs
        // to the line above or, at the very start, does not exist.
        if (end > start && text[end - 1] == QLatin1Char('\r'))
            --end;
        f(text.mid(start, end - start));
        start = nl + 1;
    }
}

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

} // namespace

QList<QStringView> splitLines(QStringView text)
{
    // The views point into the caller's text, which must outlive the list.
    QList<QStringView> lines;
    forEachLine(text, [&lines](QStringView line) { lines.append(line); });
    return lines;
}

DeviceScan parseDeviceList(QStringView output)
{
    DeviceScan scan;
    forEachLine(output, [&scan](QStringView line) {
        // Cheap test first: most lines are not ready devices.
        if (!line.endsWith(u"\tdevice"))
            return;
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        // 7 is the length of "\tdevice", so the first tab must be the one that ends the serial.
        // "a\tb\tdevice" has 10 characters and its first tab at 1, not 3, and is refused; so is a
        // line with no serial before the tab.
        if (tab <= 0 || tab != line.size() - 7)
            return;
        scan.serials.append(line.left(tab).toString());
        scan.matchedLines.append(scan.serials.last() + QStringLiteral("\tdevice"));
    });
    return scan;
}

PackageList::PackageList(QString output)
    : m_text(std::move(output))
{
    static constexpr QStringView prefix = u"package:";
    const QStringView text(m_text);
    const QChar *base = text.data();
    // A span is an offset and a length, not a pointer, so it stays right when the list and its
    // text are copied or moved. "package:a.b" at the start of the text gives offset 8 and length
    // 3. A line with nothing after the prefix is left out.
    forEachLine(text, [this, base](QStringView line) {
        if (line.size() > prefix.size() && line.startsWith(prefix))
            m_spans.append({line.data() - base + prefix.size(), line.size() - prefix.size()});
    });
}

QStringList PackageList::names() const
{
    QStringList list;
    list.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        list.append(at(i));
    return list;
}

QStringList parsePackageList(QStringView output) { return PackageList(output.toString()).names(); }

std::optional<QString> valueAfterKey(QStringView output, QStringView key, QStringView terminator)
{
    const qsizetype at = output.indexOf(key);
    if (at < 0 || key.isEmpty())
        return std::nullopt;
    const qsizetype start = at + key.size();
    QStringView rest = output.mid(start);
    // The value also ends where the key comes again: in "k=1k=2" the key "k=" gives "1", even if
    // the terminator is not found. With neither of them it runs to the end of the output.
    const qsizetype again = rest.indexOf(key);
    if (again >= 0)
        rest = rest.left(again);

    // This terminator stands for a line end of either kind, so output with a bare LF is cut as
    // well.
    if (terminator == u"\r\n") {
        rest = untilLineEnd(rest);
    } else if (!terminator.isEmpty()) {
        const qsizetype end = rest.indexOf(terminator);
        if (end >= 0)
            rest = rest.left(end);
    }
    return rest.toString();
}

ApkManifestInfo getPackageInfor(QStringView output)
{
    ApkManifestInfo info;
    static const QString packageKey = QStringLiteral("package=\"");
    const qsizetype pkg = output.indexOf(packageKey);
    // A missing attribute is no error: its key is simply not in the result. A package name that is
    // opened but never closed is one, since the rest of the dump would be taken for the name.
    if (pkg >= 0) {
        const QStringView rest = output.mid(pkg + packageKey.size());
        const qsizetype quote = rest.indexOf(QLatin1Char('"'));
        if (quote < 0)
            throw ParseError(QStringLiteral("manifest dump: the package attribute has no closing quote"));
        info.insert(QStringLiteral("packagename"), rest.left(quote).toString());
    }
    static const QString versionKey = QStringLiteral("versionCode(0x0101021b)=");
    const qsizetype ver = output.indexOf(versionKey);
    if (ver >= 0) {
        info.insert(QStringLiteral("version"), untilLineEnd(output.mid(ver + versionKey.size())).toString());
    }
    return info;
}

DevicePackageInfo parseDevicePackageInfo(QStringView output, const QString &packageName)
{
    // The six keys, each found at its first occurrence in one pass over the
    // '=' signs; a value ends at its terminator or at its key's next occurrence.
    struct Field {
        QStringView key;
        qsizetype equalsAt; // index of '=' within the key
        QStringView terminator;
        qsizetype valueStart = -1;
        qsizetype valueEnd = -1; // terminator or end
        bool lineTerminated = false;
    };
    Field fields[] = {
        {u"versionName=", 11, u"\r\n"}, {u"versionCode=", 11, u" "}, {u"minSdk=", 6, u" "},
        {u"targetSdk=", 9, u"\r\n"},    {u"flags=[", 5, u"]"},       {u"codePath=", 8, u"\r\n"},
    };
    int found = 0;
    qsizetype farthestEnd = 0; // past every found value's end
    for (qsizetype eq = output.indexOf(QLatin1Char('=')); eq >= 0 && eq < output.size();
         eq = output.indexOf(QLatin1Char('='), eq + 1)) {
        // Finding all six is not enough to stop: until the farthest value has ended, a key may
        // come again inside a value and shorten it.
        if (found == 6 && eq >= farthestEnd)
            break;
        // Every key ends in "e=", "k=", "s=[" or "h=": most '=' signs of a
        // dump are passed over on one character.
        const char16_t before = eq > 0 ? output[eq - 1].unicode() : 0;
        if (before != u'e' && before != u'k' && before != u's' && before != u'h')
            continue;
        for (Field &field : fields) {
            // Goes back from the '=' to where the key would begin: for "versionCode=" with its '='
            // at 20 that is 20 - 11 = 9, and the value starts at 9 + 12 = 21. Near either end of
            // the output the key may not fit, hence the range test.
            const qsizetype keyStart = eq - field.equalsAt;
            if (keyStart < 0 || keyStart + field.key.size() > output.size())
                continue;
            if (output.mid(keyStart, field.key.size()) != field.key)
                continue;
            // The first occurrence gives the value. A later one counts only if it lies within that
            // value; after its end it changes nothing.
            if (field.valueStart < 0) {
                field.valueStart = keyStart + field.key.size();
                qsizetype end;
                if (field.terminator == u"\r\n") {
                    // Looks for the LF alone, so both kinds of line end are found; the CR of a
                    // CRLF is taken off further down.
                    end = output.indexOf(QLatin1Char('\n'), field.valueStart);
                    field.lineTerminated = end >= 0;
                } else {
                    end = output.indexOf(field.terminator, field.valueStart);
                }
                field.valueEnd = end < 0 ? output.size() : end;
                farthestEnd = std::max(farthestEnd, field.valueEnd);
                ++found;
            } else if (keyStart < field.valueEnd && keyStart >= field.valueStart) {
                field.valueEnd = keyStart; // the key again before its terminator
                // The value now ends at the key and not at a line end, so a "\r" right before it
                // is part of the value and must stay.
                field.lineTerminated = false;
            }
        }
    }
    // Index 1 is versionCode, the one field that must be there. The indexes used here and below
    // follow the order of fields[], so a change there has to be made here too.
    if (fields[1].valueStart < 0)
        throw ParseError(
            QStringLiteral("package %1 was not found in the package dump (no versionCode)").arg(packageName));
    QString values[6];
    for (int i = 0; i < 6; ++i) {
        const Field &field = fields[i];
        if (field.valueStart < 0)
            continue; // older Android leaves some of them out
        QStringView value = output.mid(field.valueStart, field.valueEnd - field.valueStart);
        if (field.lineTerminated && value.endsWith(QLatin1Char('\r')))
            value.chop(1);
        values[i] = value.toString();
    }
    DevicePackageInfo info;
    info.reserve(6);
    // All six keys go in, with empty text for those not found. The order is not that of fields[]:
    // targetSdk, index 3, comes last.
    info.insert(QStringLiteral("versionName"), values[0]);
    info.insert(QStringLiteral("versionCode"), values[1]);
    info.insert(QStringLiteral("minSdk"), values[2]);
    info.insert(QStringLiteral("flags"), values[4]);
    info.insert(QStringLiteral("codePath"), values[5]);
    info.insert(QStringLiteral("targetSdk"), values[3]);
    return info;
}

QString refusedPackageName(const QString &name)
{
    return QStringLiteral("refused \"%1\": not a valid Android package name").arg(name);
}

bool reportsPackageNotFound(QStringView output, const QString &packageName)
{
    return output.contains(QString(QStringLiteral("Unable to find package: ") + packageName));
}

std::optional<qint64> parseVersionCode(QStringView text)
{
    // Takes decimal or 0x numbers with one optional sign and spaces around them. "0x1F" runs
    // through -1 and -16 - 15 = -31 and comes out as 31.
    text = text.trimmed();
    bool negative = false;
    if (!text.isEmpty() && (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-'))) {
        negative = text[0] == QLatin1Char('-');
        text = text.mid(1);
    }
    int base = 10;
    // A bare "0x" is left as decimal and then refused at its 'x'.
    if (text.size() > 2 && text[0] == QLatin1Char('0')
        && (text[1] == QLatin1Char('x') || text[1] == QLatin1Char('X'))) {
        base = 16;
        text = text.mid(2);
    }
    if (text.isEmpty())
        return std::nullopt;
    // Accumulate as a negative number so that the minimum fits.
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    qint64 value = 0;
    for (QChar ch : text) {
        int digit;
        const char16_t c = ch.unicode();
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return std::nullopt;
        // Tests before the step whether value * base - digit would pass the minimum. The division
        // rounds towards zero, which makes the limit exact: in base 10, a value of
        // -922337203685477580 may still take the digit 8, which gives the minimum itself, but not
        // 9.
        if (value < (min + digit) / base)
            return std::nullopt;
        value = value * base - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart in 64 bits, so negating it would overflow.
        if (value == min)
            return std::nullopt;
        value = -value;
    }
    return value;
}

bool isValidPackageName(QStringView name)
{
    if (name.isEmpty())
        return false;
    // True at the start and after each dot, where a letter has to follow. This refuses "1a",
    // "a..b" and, by the test at the end, "a."; a name without a dot, such as "android", passes.
    // Just ASCII letters, digits, '_' and '.' get through, so a name cannot hold a space or a
    // quote.
    bool segmentStart = true;
    for (QChar ch : name) {
        const char16_t c = ch.unicode();
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        const bool digit = c >= u'0' && c <= u'9';
        if (segmentStart) {
            if (!letter)
                return false;
            segmentStart = false;
        } else if (c == u'.') {
            segmentStart = true;
        } else if (!letter && !digit && c != u'_') {
            return false;
        }
    }
    return !segmentStart;
}

namespace {

// Decimal digits without a leading zero, at most `maxValue`.
std::optional<int> strictNumber(QStringView text, int maxValue)
{
    // Five digits reach up to 99999, enough for a port, and keep the sum below from overflowing an
    // int.
    if (text.isEmpty() || text.size() > 5)
        return std::nullopt;
    // "0" passes, "01" does not.
    if (text.size() > 1 && text[0] == QLatin1Char('0'))
        return std::nullopt;
    int value = 0;
    for (QChar ch : text) {
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (ch.unicode() - u'0');
    }
    if (value > maxValue)
        return std::nullopt;
    return value;
}

} // namespace

bool isValidEndpoint(QStringView endpoint)
{
    // Cuts at the last colon; an earlier one stays in the host and fails there, as it is no digit.
    // The host must be four dotted numbers of 0 to 255, so host names are refused, and an empty
    // part fails in strictNumber(). Port 0 is refused too.
    const qsizetype colon = endpoint.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    const auto port = strictNumber(endpoint.mid(colon + 1), 65535);
    if (!port || *port < 1)
        return false;
    const QStringView host = endpoint.left(colon);
    int parts = 0;
    for (QStringView part : host.split(QLatin1Char('.'))) {
        if (!strictNumber(part, 255))
            return false;
        ++parts;
    }
    return parts == 4;
}

QStringList scriptLineArguments(QStringView line)
{
    if (line.trimmed().isEmpty())
        return {};
    // Cuts at each single space and nothing else: "a  b", with two spaces, gives "a", an empty
    // piece and "b", and quotes do not hold words together.
    QStringList pieces;
    for (QStringView piece : line.split(QLatin1Char(' ')))
        pieces.append(piece.toString());
    return pieces;
}

QString limitForDisplay(const QString &text, qsizetype limit)
{
    // Text of exactly the limit stays whole. With a limit of 4, ten characters become the first
    // four and a note of 6 more, so the result can be longer than the limit.
    if (text.size() <= limit)
        return text;
    return text.left(limit)
        + QStringLiteral("\n… (%1 more characters; the whole output is on the console)").arg(text.size() - limit);
}

} // namespace brindle
