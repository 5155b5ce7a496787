#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the Debian package from a build tree and checks what it holds and
# declares, and that the desktop entry and AppStream file validate.
#   tests/package-check.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

desktop-file-validate "$src/packaging/brindle.desktop"
# The AppStream file is made from its template with the project's version.
appstreamcli validate --no-net --pedantic "$build/packaging/com.zelmora.brindle.metainfo.xml" >/dev/null

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -D CPACK_PACKAGING_INSTALL_PREFIX=/usr >/dev/null)
deb=$(ls "$work"/brindle_*.deb)
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in ./usr/bin/brindle ./usr/share/applications/brindle.desktop \
            ./usr/share/icons/hicolor/scalable/apps/brindle.svg \
            ./usr/share/icons/hicolor/256x256/apps/brindle.png \
            ./usr/share/metainfo/com.zelmora.brindle.metainfo.xml; do
  grep -qxF "$path" <<<"$contents" || { echo "missing from the package: $path" >&2; exit 1; }
done
depends=$(dpkg-deb -f "$deb" Depends)
for dep in adb aapt libavahi-client3 libzip4 fonts-material-design-icons-iconfont qml6-module-qtquick-controls \
           qml6-module-qtquick-dialogs qml6-module-qt-labs-folderlistmodel libqt6quickcontrols2-6; do
  grep -qE "(^|, )$dep( |,|$)" <<<"$depends" || { echo "the package does not depend on $dep: $depends" >&2; exit 1; }
done
version=$(dpkg-deb -f "$deb" Version)
[ -n "$version" ] || { echo "the package has no version" >&2; exit 1; }
dpkg-deb -x "$deb" "$work/root"
grep -qF "<release version=\"$version\"" "$work/root/usr/share/metainfo/com.zelmora.brindle.metainfo.xml" ||
  { echo "the packaged AppStream file does not list release $version" >&2; exit 1; }
echo "package ok: $(basename "$deb")"
