// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// How the program reads an APK set (.apks, .xapk, .apkm: a zip of a base APK
// and its splits) from its entry names alone. Nothing here opens a file.
namespace brindle {

// The most an APK set may unpack to.
constexpr quint64 maxSetUnpackedBytes = quint64(4) << 30;

// True for "apk", "apks", "xapk" and "apkm" in any case.
bool isApkSetSuffix(QStringView suffix);
// True when the path ends in ".apk" or one of the set suffixes, in any case.
bool isInstallablePath(QStringView path);
bool isApkSetPath(QStringView path);

// An entry name that may not reach the disk or a device: empty, absolute
// ("/x", "\x", "C:x"), with a backslash, a control character or a ".."
// component.
bool isUnsafeEntryName(QStringView name);

// The ABI a split is for, from its file name: "arm64_v8a", "armeabi_v7a",
// "x86" or "x86_64" when one of them stands between separators (".", "_",
// "-" or the ends) as a whole; "x86" never matches inside "x86_64". Empty
// for density, language and other splits.
QString splitAbi(QStringView fileName);

// `getprop ro.product.cpu.abilist` ("arm64-v8a,armeabi-v7a") in the splits'
// spelling ("arm64_v8a", "armeabi_v7a"), best first.
QStringList parseAbiList(QStringView output);

// What an XAPK's manifest.json says about its APKs.
struct XapkManifest {
    QString baseFile;  // the split_apks entry with id "base", or empty
    QStringList files; // every split_apks file, in order
};
// std::nullopt for JSON that is no object or has no split_apks list.
std::optional<XapkManifest> parseXapkManifest(const QByteArray &json);

struct SetEntry {
    QString name;
    quint64 size = 0; // unpacked
};

// Which entries of a set get installed, as indices into its entries.
struct SetPlan {
    int base = -1;
    QList<int> splits;
    // Expansion files under "Android/obb/", pushed after the install.
    QList<int> obbs;
};

// The base and splits: an XAPK manifest's list when `manifestJson` holds
// one, otherwise the APKs under "splits/" (bundletool), otherwise the APKs
// at the top level. Throws Failure for an unsafe name, more than `limit`
// bytes unpacked, or no base APK.
SetPlan planApkSet(const QList<SetEntry> &entries, const QByteArray &manifestJson, quint64 limit = maxSetUnpackedBytes);

// The index of the XAPK manifest among `entries`, or -1.
int xapkManifestIndex(const QList<SetEntry> &entries);

// The splits to install on a device with `deviceAbis` (best first): every
// split that is for no ABI, and the ABI splits for the best of the device's
// ABIs that the set has. Throws Failure when the set has ABI splits and
// none for the device.
QList<int> splitsForDevice(const QList<SetEntry> &entries, const QList<int> &splits, const QStringList &deviceAbis);
bool hasAbiSplits(const QList<SetEntry> &entries, const QList<int> &splits);

// The file name an expansion file gets on the device ("main.3.com.x.obb"),
// or empty when its name is not one plain file name.
QString obbFileName(QStringView entryName);

} // namespace brindle
