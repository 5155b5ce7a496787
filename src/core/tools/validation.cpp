// SPDX-License-Identifier: Apache-2.0
#include "tools/validation.h"

#include <QList>

#include <algorithm>

namespace brindle {

// Checks package names and IPv4 endpoints character by character and builds the messages for
// refused ones. isValidPackageName is a small state machine that accepts ASCII only.
// endpointProblem splits at the last colon and passes the address parts and the port through
// strictNumber; isValidEndpoint is its yes-or-no form, so the two cannot disagree. Nothing keeps
// state between calls.
bool isValidPackageName(QStringView name)
{
    if (name.isEmpty())
        return false;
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
    // Still at a segment start means the name ended in a dot: "a." is refused here, "a..b" above
    // at its second dot.
    return !segmentStart;
}

namespace {

// Decimal digits without a leading zero, at most `maxValue`.
std::optional<int> strictNumber(QStringView text, int maxValue)
{
    // Five characters are enough for 65535, and stopping there keeps the sum below within int: at
    // most 99999.
    if (text.isEmpty() || text.size() > 5)
        return std::nullopt;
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

std::optional<QString> endpointProblem(QStringView endpoint)
{
    const QString notAnEndpoint = QStringLiteral("not an IPv4 address and port");
    const qsizetype colon = endpoint.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return notAnEndpoint;
    const QStringView host = endpoint.left(colon);
    int parts = 0;
    // split keeps empty parts, so "1..2.3" has four, and strictNumber refuses the empty one.
    for (QStringView part : host.split(QLatin1Char('.'))) {
        if (!strictNumber(part, 255))
            return notAnEndpoint;
        ++parts;
    }
    if (parts != 4)
        return notAnEndpoint;
    // Digits, but more than a port can be (or 0): say so rather than "not a port".
    const QStringView portText = endpoint.mid(colon + 1);
    const bool digits = !portText.isEmpty() && std::all_of(portText.begin(), portText.end(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
    // 70000 passes the length check but exceeds the maximum, so it gets the range message; "80a"
    // gets the general one.
    const auto port = strictNumber(portText, 65535);
    if (!port || *port < 1)
        return digits ? QStringLiteral("the port is out of range (1 to 65535)") : notAnEndpoint;
    return std::nullopt;
}

bool isValidEndpoint(QStringView endpoint) { return !endpointProblem(endpoint); }

QString refusedEndpoint(const QString &endpoint, const QString &problem)
{
    return QStringLiteral("refused \"%1\": %2").arg(endpoint, problem);
}

QString refusedPackageName(const QString &name)
{
    return QStringLiteral("refused \"%1\": not a valid Android package name").arg(name);
}

} // namespace brindle
