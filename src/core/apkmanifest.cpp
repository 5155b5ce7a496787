/*
 * Finds the package name and version code in a manifest dump by searching for fixed key text, with
 * no parsing of the tree, so the first match of a key wins.
 */
#include "apkmanifest.h"

#include "errors.h"
#include "lines.h"

namespace brindle {

ApkManifestInfo getPackageInfor(QStringView output)
{
    ApkManifestInfo info;
    static const QString packageKey = QStringLiteral("package=\"");
    const qsizetype pkg = output.indexOf(packageKey);
    if (pkg >= 0) {
        // The key ends in the opening quote, so for package="a.b" rest starts at a.b and the next
        // quote ends it.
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

} // namespace brindle
