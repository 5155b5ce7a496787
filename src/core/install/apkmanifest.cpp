// SPDX-License-Identifier: Apache-2.0
#include "install/apkmanifest.h"

#include "tools/errors.h"
#include "tools/lines.h"

namespace brindle {

ApkManifestInfo getPackageInfor(QStringView output)
{
    ApkManifestInfo info;
    static const QString packageKey = QStringLiteral("package=\"");
    const qsizetype pkg = output.indexOf(packageKey);
    if (pkg >= 0) {
        const QStringView rest = output.mid(pkg + packageKey.size());
        const qsizetype quote = rest.indexOf(QLatin1Char('"'));
        // A quote that never closes means the dump is cut short or malformed, and the rest of the
        // text must not be taken for a name.
        if (quote < 0)
            throw ParseError(QStringLiteral("manifest dump: the package attribute has no closing quote"));
        info.insert(QStringLiteral("packagename"), rest.left(quote).toString());
    }
    static const QString versionKey = QStringLiteral("versionCode(0x0101021b)=");
    const qsizetype ver = output.indexOf(versionKey);
    if (ver >= 0) {
        // The version stays text as printed; it is not decoded the way intAttribute decodes its
        // numbers.
        info.insert(QStringLiteral("version"), untilLineEnd(output.mid(ver + versionKey.size())).toString());
    }
    return info;
}

namespace {

// An integer attribute as aapt2 prints it: "=26", or "=(type 0x10)0x1a" in older dumps.
std::optional<int> intAttribute(QStringView output, QStringView key)
{
    const qsizetype at = output.indexOf(key);
    if (at < 0)
        return std::nullopt;
    QStringView value = untilLineEnd(output.mid(at + key.size())).trimmed();
    // "(type 0x10)0x1a" is cut to "0x1a". Without a closing bracket the value becomes empty, the
    // conversion fails and the attribute counts as absent.
    if (value.startsWith(u"(type ")) {
        const qsizetype close = value.indexOf(u')');
        value = close < 0 ? QStringView() : value.mid(close + 1);
    }
    bool ok = false;
    // "0x1a" is read in base 16 as 26, and "26" directly. Text that is no number, or one too large
    // for an int, leaves ok false and gives nothing.
    const int number = value.startsWith(u"0x") ? value.mid(2).toInt(&ok, 16) : value.toInt(&ok);
    return ok ? std::optional<int>(number) : std::nullopt;
}

} // namespace

ManifestFacts readManifestFacts(QStringView output)
{
    ManifestFacts facts;
    // A missing or unreadable SDK level leaves its field empty and does not throw, so the other
    // facts are still read.
    facts.minSdk = intAttribute(output, u"minSdkVersion(0x0101020c)=");
    facts.targetSdk = intAttribute(output, u"targetSdkVersion(0x01010270)=");
    static constexpr QStringView splitKey = u"A: split=\"";
    const qsizetype at = output.indexOf(splitKey);
    if (at >= 0) {
        const QStringView rest = output.mid(at + splitKey.size());
        const qsizetype quote = rest.indexOf(u'"');
        // Above 0 rules out both a missing quote (-1) and an empty name (0); in either case split
        // keeps its initial value.
        if (quote > 0)
            facts.split = rest.left(quote).toString();
    }
    return facts;
}

} // namespace brindle
