// SPDX-License-Identifier: Apache-2.0
#include "install/versioncode.h"

#include <limits>

namespace brindle {

std::optional<qint64> parseVersionCode(QStringView text)
{
    text = text.trimmed();
    bool negative = false;
    if (!text.isEmpty() && (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-'))) {
        negative = text[0] == QLatin1Char('-');
        text = text.mid(1);
    }
    int base = 10;
    // The size test leaves a bare "0x" to the decimal loop, which refuses it at the x.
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
        // The division rounds towards zero, so this refuses exactly the digits that would take the
        // value below min. After -922337203685477580, a digit 8 still passes and gives the minimum
        // itself, while a 9 moves the bound to -922337203685477579 and is refused.
        if (value < (min + digit) / base)
            return std::nullopt;
        value = value * base - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart in 64 bits, so it is accepted only with a minus
        // sign.
        if (value == min)
            return std::nullopt;
        value = -value;
    }
    return value;
}

} // namespace brindle
