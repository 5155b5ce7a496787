#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Drives two fake devices through Debian's real adb and checks what each
# command printed and what the device's database and files say afterwards.
# Exit code 77 (skipped) when adb, aapt2, python3 or framework-res is missing.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# Debian's own python3 (a PATH shim may start far slower).
py=/usr/bin/python3
[ -x "$py" ] || py=python3
framework=/usr/share/android-framework-res/framework-res.apk
for tool in adb aapt2 "$py"; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
[ -f "$framework" ] || { echo "SKIP: $framework is missing (package android-framework-res)"; exit 77; }

work=$(mktemp -d)
trap '"$here/adb-env.sh" stop "$work/env"; rm -rf "$work"' EXIT
"$here/adb-env.sh" start "$work/env" 2 || { echo "FAIL: the fake devices did not start"; exit 1; }
# shellcheck disable=SC1091
. "$work/env/env"
s1=$FAKEDEVICE_SERIAL_1
s2=$FAKEDEVICE_SERIAL_2
db1=$FAKEDEVICE_DIR_1/packages.json
db2=$FAKEDEVICE_DIR_2/packages.json

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# Runs adb, keeping its combined output in $out and exit code in $rc.
run_adb() {
  out=$(timeout 60 adb "$@" 2>&1)
  rc=$?
}
expect_output() { # what, text expected in $out
  grep -qF -- "$2" <<<"$out" || fail "$1: expected \"$2\" in: $out"
}
# A field of a package in a device database, "absent" when there is no such package.
field() { # db package field
  "$py" - "$@" <<'PY'
import json, sys
db, name, key = sys.argv[1:4]
for p in json.load(open(db))["packages"]:
    if p["name"] == name:
        value = p.get(key)
        print(json.dumps(value) if isinstance(value, (list, dict)) else value)
        break
else:
    print("absent")
PY
}
# Package names of a database that `pm list package OPTION` shows (OPTION: -3, -s, -d, -u or none).
expected_list() { # db option
  "$py" - "$@" <<'PY'
import json, sys
db, option = sys.argv[1], sys.argv[2]
for p in json.load(open(db))["packages"]:
    if not p.get("installed", True) and option != "-u":
        continue
    if option == "-3" and p["kind"] == "system" or option == "-s" and p["kind"] != "system":
        continue
    if option == "-d" and p.get("enabled", True):
        continue
    print(p["name"])
PY
}
listed() { # serial option...
  timeout 60 adb -s "$1" shell pm list package "${@:2}" | tr -d '\r' | sed -n 's/^package://p'
}
build_apk() { # file package versionCode [split]
  local split=${4:+ split=\"$4\"}
  printf '<manifest xmlns:android="http://schemas.android.com/apk/res/android" package="%s"%s android:versionCode="%s" android:versionName="%s.0"><uses-sdk android:minSdkVersion="21" android:targetSdkVersion="29"/><application/></manifest>' \
    "$2" "$split" "$3" "$3" >"$1.xml"
  aapt2 link -I "$framework" --manifest "$1.xml" -o "$1" || { echo "FAIL: aapt2 link $1"; exit 1; }
}

# Both devices are listed, and they are two different devices.
listing=$(adb devices)
for s in "$s1" "$s2"; do
  grep -qxF "$s	device" <<<"$listing" || fail "adb devices does not list $s as a device: $listing"
done
run_adb -s "$s1" shell getprop ro.product.model
[ "$out" = FakePhone1 ] || fail "model of device 1: $out"
run_adb -s "$s2" shell getprop ro.product.model
[ "$out" = FakePhone2 ] || fail "model of device 2: $out"

# Package lists follow the database: user apps, system apps, uninstalled for the user.
for option in -3 -s -d -u; do
  expected=$(expected_list "$db1" "$option" | sort)
  [ -n "$expected" ] || fail "the fixture has no package for pm list package $option"
  [ "$(listed "$s1" "$option" | sort)" = "$expected" ] || fail "pm list package $option differs from the database"
done
[ "$(expected_list "$db1" -u | wc -l)" -gt "$(expected_list "$db1" none | wc -l)" ] \
  || fail "the fixture has no package removed for the user"
user_app=$(expected_list "$db1" -3 | head -n 1)
[ -n "$user_app" ] || fail "the fixture has no user app"

# The dump carries the database's values in the form the program parses.
run_adb -s "$s1" shell dumpsys package "$user_app"
expect_output "dumpsys" "versionCode=$(field "$db1" "$user_app" versionCode) minSdk=$(field "$db1" "$user_app" minSdk) targetSdk=$(field "$db1" "$user_app" targetSdk)"
expect_output "dumpsys" "versionName=$(field "$db1" "$user_app" versionName)"
expect_output "dumpsys" "codePath=$(field "$db1" "$user_app" codePath)"
run_adb -s "$s1" shell dumpsys package com.example.nosuchapp
expect_output "dumpsys of an unknown package" "Unable to find package: com.example.nosuchapp"

# An unknown command fails as the device's shell would.
run_adb -s "$s1" shell frobnicate --now
[ "$rc" = 127 ] || fail "unknown command: exit code $rc, expected 127"
expect_output "unknown command" "/system/bin/sh: frobnicate: not found"

# Streamed install, then a refused downgrade.
app=com.example.selftest
build_apk "$work/v2.apk" "$app" 2
build_apk "$work/v1.apk" "$app" 1
run_adb -s "$s1" install -r "$work/v2.apk"
expect_output "install" "Success"
[ "$(field "$db1" "$app" versionCode)" = 2 ] || fail "after install the database has versionCode $(field "$db1" "$app" versionCode)"
grep -qxF "exec	cmd package 'install' '-r' -S $(stat -c %s "$work/v2.apk")" "$FAKEDEVICE_DIR_1/commands.log" \
  || fail "the install did not stream the APK's bytes: $(cat "$FAKEDEVICE_DIR_1/commands.log")"
run_adb -s "$s1" shell dumpsys package "$app"
expect_output "dumpsys after install" "versionCode=2 minSdk=21 targetSdk=29"
run_adb -s "$s1" install -r "$work/v1.apk"
expect_output "downgrade" "Failure [INSTALL_FAILED_VERSION_DOWNGRADE: Downgrade detected: Update version code 1 is older than current 2]"
[ "$rc" != 0 ] || fail "adb install of a downgrade exited 0"
[ "$(field "$db1" "$app" versionCode)" = 2 ] || fail "the refused downgrade changed the database"

# Split install through an install session.
build_apk "$work/base.apk" "$app" 3
build_apk "$work/split.apk" "$app" 3 config.xxhdpi
run_adb -s "$s1" install-multiple -r "$work/base.apk" "$work/split.apk"
expect_output "install-multiple" "Success"
[ "$(field "$db1" "$app" versionCode)" = 3 ] || fail "after install-multiple the database has versionCode $(field "$db1" "$app" versionCode)"
[ "$(field "$db1" "$app" splits)" = '["config.xxhdpi"]' ] || fail "recorded splits: $(field "$db1" "$app" splits)"
grep -q "install-commit" "$FAKEDEVICE_DIR_1/commands.log" || fail "install-multiple committed no session"
[ "$(field "$db2" "$app" versionCode)" = absent ] || fail "device 2 got the package installed on device 1"
listed "$s2" | grep -qxF "$app" && fail "device 2 lists the package installed on device 1"

# Push: the bytes arrive where the device keeps its files.
head -c 300000 /dev/urandom >"$work/main.obb"
obb=/sdcard/Android/obb/$app/main.3.$app.obb
run_adb -s "$s1" push "$work/main.obb" "$obb"
[ "$rc" = 0 ] || fail "adb push: $out"
cmp -s "$work/main.obb" "$FAKEDEVICE_DIR_1/files$obb" || fail "the pushed file did not arrive intact"

# Full uninstall removes the package.
run_adb -s "$s1" uninstall "$app"
expect_output "uninstall" "Success"
[ "$(field "$db1" "$app" versionCode)" = absent ] || fail "uninstall left the package in the database"
listed "$s1" | grep -qxF "$app" && fail "the uninstalled package is still listed"

# Uninstall for the user hides the app but keeps it; install-existing brings it back.
run_adb -s "$s1" shell pm uninstall --user 0 "$user_app"
expect_output "pm uninstall --user 0" "Success"
[ "$(field "$db1" "$user_app" installed)" = False ] || fail "pm uninstall --user 0 left installed=$(field "$db1" "$user_app" installed)"
listed "$s1" | grep -qxF "$user_app" && fail "the app removed for the user is still listed"
listed "$s1" -u | grep -qxF "$user_app" || fail "pm list package -u does not show the app removed for the user"
run_adb -s "$s1" shell cmd package install-existing --user 0 "$user_app"
expect_output "install-existing" "Package $user_app installed for user: 0"
[ "$(field "$db1" "$user_app" installed)" = True ] || fail "install-existing left installed=$(field "$db1" "$user_app" installed)"
listed "$s1" | grep -qxF "$user_app" || fail "the app brought back is not listed"

# A per-command delay from the database is honoured (a lower bound only).
"$py" - "$db2" <<'PY'
import json, sys
db = json.load(open(sys.argv[1]))
db["delays"] = {"dumpsys": 1.5}
json.dump(db, open(sys.argv[1], "w"))
PY
start=$(date +%s%N)
run_adb -s "$s2" shell dumpsys package "$user_app"
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
[ "$elapsed_ms" -ge 1500 ] || fail "the dumpsys delay of 1.5 s took only $elapsed_ms ms"
expect_output "delayed dumpsys" "versionCode="

# Dropping the connection: adb sees the device go offline, then come back.
# adb's own device tracking reports the change; it is followed from before the drop.
exec {track}< <(timeout 30 adb track-devices 2>/dev/null)
kill -USR1 "$FAKEDEVICE_PID_2"
grep -q -m 1 -F "$s2	offline" <&"$track" || fail "adb never showed device 2 offline after the drop"
exec {track}<&-
run_adb -s "$s2" shell getprop ro.product.model
[ "$rc" != 0 ] || fail "a command on the dropped device succeeded: $out"
kill -USR2 "$FAKEDEVICE_PID_2"
timeout 30 adb -s "$s2" wait-for-device || fail "device 2 did not come back after listening again"
run_adb -s "$s2" shell getprop ro.product.model
[ "$out" = FakePhone2 ] || fail "device 2 after reconnecting: $out"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "fake device self-test passed"
