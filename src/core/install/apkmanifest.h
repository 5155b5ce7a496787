// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "tools/orderedmap.h"

#include <QStringView>

#include <optional>

namespace brindle {

// "packagename" and "version" of an APK's manifest, as `aapt2 d xmltree` prints it.
using ApkManifestInfo = OrderedMap;

// Each entry only when its key occurs; throws ParseError for a package
// attribute without its closing quote.
ApkManifestInfo getPackageInfor(QStringView output);

// What else the installer checks before adb: the API levels the APK asks
// for and whether it is a split rather than a base APK.
struct ManifestFacts {
    std::optional<int> minSdk;
    std::optional<int> targetSdk;
    QString split; // the manifest's split="..." attribute, empty for a base APK
};
ManifestFacts readManifestFacts(QStringView output);

} // namespace brindle
