#pragma once

#include "orderedmap.h"

#include <QStringView>

namespace brindle {

// "packagename" and "version" of an APK's manifest, as `aapt2 d xmltree` prints it.
using ApkManifestInfo = OrderedMap;

// Each entry only when its key occurs; throws ParseError for a package
// attribute without its closing quote.
ApkManifestInfo getPackageInfor(QStringView output);

} // namespace brindle
