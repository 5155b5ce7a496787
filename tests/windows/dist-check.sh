#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Checks what a Windows user gets, under Wine and Xvfb:
#   tests/windows/dist-check.sh ZIP SETUP WORKDIR
# 1. the zip unpacked into a folder whose path holds blanks and non-ASCII,
#    a fake adb.exe in its platform-tools, brindle.exe started: its window
#    appears, the scan runs that adb, and WORKDIR/zip.png shows the window;
# 2. SETUP refuses Windows 7; on Windows 10, run silently (/S): the program, its Start-menu entry and its
#    uninstaller are in place, the installed brindle.exe starts
#    (WORKDIR/installed.png); the silent uninstall removes them again.
# Waits are for events (a window, a log line, a drawn frame), each bounded
# by a generous limit that only turns a hang into a failure.
set -euo pipefail
zip=$(realpath "$1")
setup=$(realpath "$2")
work=$3
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi

rm -rf "$work"
mkdir -p "$work"
work=$(realpath "$work")
export WINEPREFIX="$work/wine"
# No menu entries in the Linux desktop for what the installer makes.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Qt Quick under Wine: OpenGL (Mesa) draws, D3D11 does not; the threaded
# render loop never exits.
export QSG_RHI_BACKEND=opengl QSG_RENDER_LOOP=basic
wine wineboot --init >/dev/null 2>&1

pids=()
finish() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wineserver -k 2>/dev/null || true
}
trap finish EXIT

fail() { echo "dist-check: $*" >&2; exit 1; }

# Polls `check` (a shell command) until it succeeds, at most `limit` seconds.
wait_until() {
  local limit=$1 what=$2
  shift 2
  local end=$((SECONDS + limit))
  until "$@"; do
    [ $SECONDS -lt $end ] || fail "gave up waiting for $what"
    sleep 0.5
  done
}

window_shown() { xwininfo -root -tree 2>/dev/null | grep -q '"Brindle"'; }

# The screen as PNG; drawn when the frame holds many colours (text, the app
# bar, icons), not the blank window of the first moment.
shot() { xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"$1" 2>/dev/null; }
drawn() {
  shot "$1"
  [ "$(pngtopnm "$1" | ppmhist -noheader 2>/dev/null | wc -l)" -gt 40 ]
}

# Starts brindle.exe $1 (a Linux path) with the fake adb.exe $2 held at its
# gate: waits for the window and a drawn frame (the scan still in flight),
# opens the gate, waits for the scan's end and a frame that shows its result,
# and saves that frame as $3.
start_and_shoot() {
  local exe=$1 adb=$2 png=$3
  : >"$adb.gate"
  (cd "$(dirname "$exe")" && exec wine "$exe") >"$png.log" 2>&1 &
  local pid=$!
  pids+=("$pid")
  wait_until 180 "the window of $exe" window_shown
  wait_until 120 "a drawn frame of $exe" drawn "$png.before.png"
  grep -qx RUN "$adb.log" 2>/dev/null || wait_until 60 "the scan to start" grep -qx RUN "$adb.log"
  rm "$adb.gate"
  wait_until 60 "the scan to end" grep -qx END "$adb.log"
  wait_until 60 "the scan's result on screen" changed "$png.before.png" "$png"
  grep -qx '\[devices\]' "$adb.log" || fail "the scan did not run $adb"
  kill "$pid" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# True once the screen differs from the shot $1; the screen is then in $2.
changed() { drawn "$2" && ! cmp -s <(pngtopnm "$1") <(pngtopnm "$2"); }

# 1. The portable zip, from a folder with blanks and non-ASCII.
place="$work/Tải về/Brindle mới"
mkdir -p "$place"
unzip -q "$zip" -d "$place"
app=$(find "$place" -maxdepth 2 -name brindle.exe | head -n1)
[ -n "$app" ] || fail "no brindle.exe in $zip"
tools="$(dirname "$app")/platform-tools"
[ -f "$tools/README.txt" ] || fail "no platform-tools/README.txt in $zip"
faketool="$here/../../build-mingw/build/wintests/faketool.exe"
[ -f "$faketool" ] || fail "no $faketool (build the Windows tests first)"
# adb as the program meets it: `adb devices`, then `adb track-devices`,
# which sends the list as a length-prefixed block and goes on.
fake_adb() {
  cp "$faketool" "$1"
  printf 'List of devices attached\r\nR58M123 (usb)\tdevice\r\n\r\n' >"$1.devices.out"
  printf '0015R58M123 (usb)\tdevice\n' >"$1.track-devices.out"
  : >"$1.track-devices.stay"
}
fake_adb "$tools/adb.exe"
start_and_shoot "$app" "$tools/adb.exe" "$work/zip.png"
echo "dist-check: the zip's brindle.exe ran from '$place' and found its adb: $work/zip.png"

# 2. The installer, silent. Wine 8 says it is Windows 7 unless told
# otherwise: the installer must refuse that, and install on Windows 10.
[ "$(wine winecfg /v | tr -d '\r')" = win7 ] || fail "expected Wine to start as Windows 7"
code=0
wine "$setup" /S || code=$?
[ "$code" -ne 0 ] || fail "the installer did not refuse Windows 7"
[ ! -e "$WINEPREFIX/drive_c/Program Files/Brindle" ] || fail "the installer refused Windows 7 but installed"
echo "dist-check: the installer refused Windows 7 (exit code $code)"
wine winecfg /v win10
wine "$setup" /S || fail "the silent install failed (exit code $?)"
installed="$WINEPREFIX/drive_c/Program Files/Brindle"
[ -f "$installed/brindle.exe" ] || fail "the silent install put no brindle.exe into $installed"
[ -f "$installed/Uninstall.exe" ] || fail "no uninstaller"
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Brindle/Brindle.lnk"
[ -f "$menu" ] || fail "no Start-menu entry at $menu"
fake_adb "$installed/platform-tools/adb.exe"
start_and_shoot "$installed/brindle.exe" "$installed/platform-tools/adb.exe" "$work/installed.png"
rm "$installed/platform-tools/adb.exe".*
echo "dist-check: the installed brindle.exe ran: $work/installed.png"

# What a user put into platform-tools (the adb.exe above) stays after the uninstall.
# The uninstaller runs on from a copy in the temporary folder: wait until
# every process of this Wine prefix has ended.
wine "$installed/Uninstall.exe" /S
wineserver -w
[ ! -e "$installed/brindle.exe" ] || fail "the silent uninstall left brindle.exe"
[ ! -e "$menu" ] || fail "the silent uninstall left the Start-menu entry"
[ -f "$installed/platform-tools/adb.exe" ] || fail "the uninstall removed the user's adb.exe"
echo "dist-check: the silent uninstall removed what it installed and kept the user's adb.exe"
