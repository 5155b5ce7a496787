// SPDX-License-Identifier: Apache-2.0
#include "install/apkset.h"

#include "tools/errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace brindle {

namespace {

// Turns the entry names of an archive into an install plan, working on strings and indices alone.
// planApkSet vets every name and the unpacked total first, then gathers candidate APKs from one
// source and settles on a base among them. The indices in its plan point into the caller's entry
// list, so that list must keep its order while splitsForDevice and hasAbiSplits use them.
// splitsForDevice can compare splitAbi's results with parseAbiList's because both spell ABIs with
// underscores.
bool isSeparator(QChar c) { return c == u'.' || c == u'_' || c == u'-'; }

QStringView baseName(QStringView name)
{
    const qsizetype slash = name.lastIndexOf(u'/');
    return slash < 0 ? name : name.mid(slash + 1);
}

// The base name must be longer than the four characters of the suffix, so "splits/.apk" does not
// count.
bool isApkName(QStringView name) { return name.endsWith(u".apk", Qt::CaseInsensitive) && baseName(name).size() > 4; }

QString shown(const QString &name)
{
    // Names come from the archive: cut, and no line breaks in a message.
    QString text = name.left(200);
    for (QChar &c : text) {
        if (c.unicode() < 0x20)
            c = u'?';
    }
    return text;
}

} // namespace

bool isApkSetSuffix(QStringView suffix)
{
    return suffix.compare(u"apks", Qt::CaseInsensitive) == 0 || suffix.compare(u"xapk", Qt::CaseInsensitive) == 0
        || suffix.compare(u"apkm", Qt::CaseInsensitive) == 0;
}

bool isApkSetPath(QStringView path)
{
    const QStringView name = baseName(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot at position 0 is not enough: a file named just ".apks" is no set. Without a dot the
    // index is -1 and fails the same test.
    return dot > 0 && isApkSetSuffix(name.mid(dot + 1));
}

bool isInstallablePath(QStringView path) { return path.endsWith(u".apk", Qt::CaseInsensitive) || isApkSetPath(path); }

bool isUnsafeEntryName(QStringView name)
{
    if (name.isEmpty() || name.startsWith(u'/') || name.contains(u'\\'))
        return true;
    if (name.size() >= 2 && name[1] == u':')
        return true; // a drive letter
    for (QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    // Whole components are compared, so "a/../b" is refused while "a..b" passes.
    for (QStringView part : name.split(u'/')) {
        if (part == u"..")
            return true;
    }
    return false;
}

QString splitAbi(QStringView fileName)
{
    QStringView name = baseName(fileName);
    if (name.endsWith(u".apk", Qt::CaseInsensitive))
        name.chop(4);
    // Longest first, so that "x86_64" is never read as "x86".
    static const char16_t *const abis[] = {u"armeabi_v7a", u"arm64_v8a", u"x86_64", u"x86"};
    // A match may begin only at the start or right after a separator. In
    // "split_config.arm64_v8a.apk" the suffix is already cut, and the ABI found at 13 runs to the
    // end of the name.
    for (qsizetype at = 0; at < name.size(); ++at) {
        if (at > 0 && !isSeparator(name[at - 1]))
            continue;
        for (const char16_t *abi : abis) {
            const QStringView candidate(abi);
            if (name.mid(at).startsWith(candidate)) {
                const qsizetype end = at + candidate.size();
                // The end test comes first, so name[end] is not read past the last character.
                if (end == name.size() || isSeparator(name[end]))
                    return candidate.toString();
                // "x86_64" at this place is not "x86" either, whatever follows.
                break;
            }
        }
    }
    return {};
}

QStringList parseAbiList(QStringView output)
{
    QStringList abis;
    // Empty output splits into one empty part, which is dropped. A repeated ABI keeps its first
    // place, so the order of preference survives.
    for (QStringView abi : output.trimmed().split(u',')) {
        QString spelled = abi.trimmed().toString();
        spelled.replace(u'-', u'_');
        if (!spelled.isEmpty() && !abis.contains(spelled))
            abis.append(spelled);
    }
    return abis;
}

std::optional<XapkManifest> parseXapkManifest(const QByteArray &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    // Malformed JSON ends here too: fromJson then gives a null document.
    if (!document.isObject())
        return std::nullopt;
    const QJsonValue list = document.object().value(QLatin1String("split_apks"));
    if (!list.isArray())
        return std::nullopt;
    XapkManifest manifest;
    for (const QJsonValue &item : list.toArray()) {
        const QJsonObject split = item.toObject();
        const QString file = split.value(QLatin1String("file")).toString();
        // An item that is no object, or has no file, reads as an empty string. Repeats are dropped
        // so that no APK is planned twice.
        if (file.isEmpty() || manifest.files.contains(file))
            continue;
        manifest.files.append(file);
        // The first "base" entry wins, and its file has just been appended, so baseFile is empty
        // or one of files.
        if (manifest.baseFile.isEmpty() && split.value(QLatin1String("id")).toString() == QLatin1String("base"))
            manifest.baseFile = file;
    }
    return manifest;
}

int xapkManifestIndex(const QList<SetEntry> &entries)
{
    for (int i = 0; i < entries.size(); ++i) {
        // An exact match on the whole name: a manifest.json inside a folder is passed over.
        if (entries[i].name == QLatin1String("manifest.json"))
            return i;
    }
    return -1;
}

SetPlan planApkSet(const QList<SetEntry> &entries, const QByteArray &manifestJson, quint64 limit)
{
    quint64 total = 0;
    for (const SetEntry &entry : entries) {
        if (isUnsafeEntryName(entry.name))
            throw Failure(QStringLiteral("the archive holds an unsafe entry name \"%1\"").arg(shown(entry.name)));
        // Each term is checked before the sum, so the sum cannot wrap.
        if (entry.size > limit || total + entry.size > limit)
            throw Failure(QStringLiteral("the archive unpacks to more than %1 MiB").arg(limit >> 20));
        // The total stays at or below the limit after each pass. The message above shifts bytes to
        // MiB: the default limit reads as 4096.
        total += entry.size;
    }

    QList<int> candidates;
    int base = -1;
    const auto indexOf = [&entries](QStringView name) {
        for (int i = 0; i < entries.size(); ++i) {
            if (entries[i].name == name)
                return i;
        }
        return -1;
    };
    const std::optional<XapkManifest> manifest =
        manifestJson.isEmpty() ? std::nullopt : parseXapkManifest(manifestJson);
    // An unusable manifest or an empty list falls back to the entry names. Once a list is used,
    // one bad file in it throws instead of falling back.
    if (manifest && !manifest->files.isEmpty()) {
        for (const QString &file : manifest->files) {
            const int index = indexOf(file);
            if (index < 0 || !isApkName(file))
                throw Failure(
                    QStringLiteral("its manifest.json names \"%1\", which is no APK in the archive").arg(shown(file)));
            candidates.append(index);
        }
        // Cannot be -1: the loop above has found every listed file.
        if (!manifest->baseFile.isEmpty())
            base = indexOf(manifest->baseFile);
    } else {
        for (int i = 0; i < entries.size(); ++i) {
            const QString &name = entries[i].name;
            // Just one slash, so APKs in folders below "splits/" are left out.
            if (name.startsWith(QLatin1String("splits/")) && name.count(u'/') == 1 && isApkName(name))
                candidates.append(i);
        }
        if (candidates.isEmpty()) {
            for (int i = 0; i < entries.size(); ++i) {
                if (!entries[i].name.contains(u'/') && isApkName(entries[i].name))
                    candidates.append(i);
            }
        }
    }
    // Without a base from the manifest, the first candidate with one of these two names is taken,
    // whatever its folder.
    if (base < 0) {
        for (int i : candidates) {
            const QStringView name = baseName(entries[i].name);
            if (name.compare(u"base.apk", Qt::CaseInsensitive) == 0
                || name.compare(u"base-master.apk", Qt::CaseInsensitive) == 0) {
                base = i;
                break;
            }
        }
    }
    // A lone APK is the base under any name, such as "universal.apk".
    if (base < 0 && candidates.size() == 1)
        base = candidates.first();
    if (base < 0)
        throw Failure(candidates.isEmpty() ? QStringLiteral("the archive holds no APK")
                                           : QStringLiteral("the archive has no base APK"));

    SetPlan plan;
    plan.base = base;
    // The base is left out so that it is not installed a second time as a split.
    for (int i : candidates) {
        if (i != base)
            plan.splits.append(i);
    }
    for (int i = 0; i < entries.size(); ++i) {
        const QString &name = entries[i].name;
        // Names ending in a slash are folder entries with nothing to push.
        if (name.startsWith(QLatin1String("Android/obb/")) && !name.endsWith(u'/'))
            plan.obbs.append(i);
    }
    return plan;
}

bool hasAbiSplits(const QList<SetEntry> &entries, const QList<int> &splits)
{
    // When this is false, the installer need not ask the device for its ABIs.
    for (int i : splits) {
        if (!splitAbi(entries[i].name).isEmpty())
            return true;
    }
    return false;
}

QList<int> splitsForDevice(const QList<SetEntry> &entries, const QList<int> &splits, const QStringList &deviceAbis)
{
    QStringList offered;
    for (int i : splits) {
        const QString abi = splitAbi(entries[i].name);
        if (!abi.isEmpty() && !offered.contains(abi))
            offered.append(abi);
    }
    QString chosen;
    // The device's order decides, not the set's: for a device with arm64_v8a, armeabi_v7a and a
    // set with x86, armeabi_v7a, the choice is armeabi_v7a.
    for (const QString &abi : deviceAbis) {
        if (offered.contains(abi)) {
            chosen = abi;
            break;
        }
    }
    // A set without ABI splits passes with nothing chosen, and the loop below then keeps every
    // split.
    if (!offered.isEmpty() && chosen.isEmpty())
        throw Failure(
            QStringLiteral("the set has native code for %1 only; the device runs %2")
                .arg(offered.join(QStringLiteral(", ")),
                     deviceAbis.isEmpty() ? QStringLiteral("no ABI it names") : deviceAbis.join(QStringLiteral(", "))));
    QList<int> kept;
    for (int i : splits) {
        const QString abi = splitAbi(entries[i].name);
        if (abi.isEmpty() || abi == chosen)
            kept.append(i);
    }
    return kept;
}

QString obbFileName(QStringView entryName)
{
    const QStringView name = baseName(entryName);
    // An entry ending in a slash has an empty base name; the dot test also refuses "." and "..".
    if (name.isEmpty() || name.startsWith(u'.'))
        return {};
    for (QChar c : name) {
        // The bound of 128 limits isLetterOrNumber, which knows all of Unicode, to ASCII. Spaces
        // and shell characters fail as well.
        const bool plain = (c.unicode() < 128 && c.isLetterOrNumber()) || c == u'.' || c == u'_' || c == u'-';
        if (!plain)
            return {};
    }
    return name.toString();
}

} // namespace brindle
