#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Checks that the program's version constants, the AppStream release and the
# version of the Windows installer and zip carry the project's version, and the program the
# build number that CMake sets.
#   tests/version-check.sh VERSION BUILD_NUMBER VERSION_PRINT BUILD_DIR
set -euo pipefail
version=$1
build_number=$2
printer=$3
build=$4
failed=0
check() { # what found expected
  if [ "$2" != "$3" ]; then
    echo "$1: '$2', but the project says '$3'" >&2
    failed=1
  else
    echo "$1: $2"
  fi
}

read -r program_version program_build < <("$printer")
check "program version name" "$program_version" "$version"
check "program build number" "$program_build" "$build_number"

metainfo="$build/packaging/com.zelmora.brindle.metainfo.xml"
releases=$(grep -o '<release version="[^"]*"' "$metainfo" | cut -d'"' -f2)
check "AppStream newest release" "$(head -n1 <<<"$releases")" "$version"

nsh="$build/packaging/windows/version.nsh"
check "Windows installer and zip version" "$(sed -n 's/^!define VERSION "\(.*\)"$/\1/p' "$nsh")" "$version"

# The update check compares whole numbers.
[[ $build_number =~ ^[1-9][0-9]*$ ]] || { echo "build number '$build_number' is not a positive whole number" >&2; failed=1; }
exit $failed
