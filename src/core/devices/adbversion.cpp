// SPDX-License-Identifier: Apache-2.0
#include "devices/adbversion.h"

#include "tools/commands.h"
#include "tools/lines.h"

namespace brindle {

namespace {

// The outer optional is empty until adb has been asked; the inner one is empty when it was asked
// but gave no version.
std::optional<std::optional<QString>> &cachedVersion()
{
    static std::optional<std::optional<QString>> version;
    return version;
}

} // namespace

std::optional<QString> adbVersionText(QStringView output)
{
    for (QStringView line : splitLines(output)) {
        line = line.trimmed();
        // The match is at the line start and case-sensitive, so "Android Debug Bridge version
        // 1.0.41" is passed over. The prefix is 8 characters long.
        if (line.startsWith(u"Version "))
            return line.mid(8).trimmed().toString();
    }
    return std::nullopt;
}

// Only the leading digits count: "29.0.6-debian" gives 29 and false, "35.0.2" gives 35 and true.
// Text without leading digits leaves ok false, which gives true.
bool adbVersionCanPair(QStringView versionText)
{
    qsizetype digits = 0;
    while (digits < versionText.size() && versionText[digits].isDigit())
        ++digits;
    bool ok = false;
    const int major = versionText.left(digits).toInt(&ok);
    return !ok || major >= 30;
}

QString cannotPairText(const QString &versionText)
{
    // "29.0.6-debian" is shown as the release it is.
    const QString release = versionText.section(QLatin1Char('-'), 0, 0);
    return QStringLiteral("adb %1 cannot pair devices; adb 30 or newer is needed: put the adb of Google's "
                          "platform-tools first on PATH, or use Debian 13's adb (see the README)")
        .arg(release);
}

QCoro::Task<std::optional<QString>> pairingRefusal()
{
    if (!cachedVersion()) {
        std::optional<QString> version;
        try {
            const ToolResult result = co_await runTool(commands::adbVersion());
            version = adbVersionText(result.standardOutput);
        } catch (const Failure &) {
            // No adb at all: the pairing run reports that itself.
        }
        // An empty answer is stored as well, so an adb that is missing or prints no version is not
        // run again until forgetAdbVersion.
        cachedVersion() = version;
    }
    const std::optional<QString> &version = *cachedVersion();
    if (version && !adbVersionCanPair(*version))
        co_return cannotPairText(*version);
    co_return std::nullopt;
}

void forgetAdbVersion() { cachedVersion().reset(); }

} // namespace brindle
