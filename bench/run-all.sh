#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs every benchmark from a Release build tree and prints the figures as
# "KEY value..." lines. Meant to run inside one Xvfb server (scripts/bench).
set -euo pipefail
build=$1
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT
# Answers every call at once with one ready device.
printf '#!/bin/sh\nprintf "List of devices attached\\nSER1\\tdevice\\n"\n' > "$fake/adb"
chmod +x "$fake/adb"
real_path=$PATH
export PATH="$fake:$PATH"
export QT_QPA_PLATFORM=xcb

# Start-up, idle memory and the serial in the title: runs of Brindle, the bare
# window and Brindle again, in turn, so that drift hits all three alike.
# START <which> <µs to the first frame> <resident kB>
# SERIAL <µs to the frame showing the serial> <µs to Brindle's first frame>
for i in $(seq 11); do
  for which in start bare; do
    begin=$(date +%s%N)
    out=$("$build/bench/bench_$which" 2>/dev/null)
    frame=$(awk '/^FRAME/{print $2}' <<<"$out")
    rss=$(awk '/^RSS/{print $2}' <<<"$out")
    echo "START $which $(( (frame - begin) / 1000 )) $rss"
  done
  begin=$(date +%s%N)
  out=$("$build/bench/bench_serial_drawn" SER1 2>"$fake/serial.err") || { cat "$fake/serial.err" >&2; exit 1; }
  frame=$(awk '/^FRAME/{print $2}' <<<"$out")
  shown=$(awk '/^SHOWN/{print $2}' <<<"$out")
  echo "SERIAL $(( (shown - begin) / 1000 )) $(( (frame - begin) / 1000 ))"
done

# LIST <packages> <ms to the frame> <longest stall ms>; LISTRSS <idle kB> <kB after>
# SEARCH <presses> <median ms key press to the frame> <worst ms>
{ "$build/bench/bench_package_list" 2>"$fake/list.err" || { cat "$fake/list.err" >&2; exit 1; }; } | grep -E '^(LIST|SEARCH)'
# INSTALL <program ms> <shell loop ms> <files>
QT_QPA_PLATFORM=offscreen "$build/bench/bench_install" 2>"$fake/install.err" || { cat "$fake/install.err" >&2; exit 1; }
# DEVICES <ms on 1 device> <ms on 4> <ms on 8> <ms of the shell loop on 1> <files> <aapt2 runs on 8>,
# through the real adb and fake devices that take 100 ms a look-up and 500 ms an install
PATH=$real_path QT_QPA_PLATFORM=offscreen "$build/bench/bench_install_devices" 2>"$fake/devices.err" </dev/null || { cat "$fake/devices.err" >&2; exit 1; }
# RESULTS <files> <devices> <changes> <ms to open> <longest stall ms>
"$build/bench/bench_results" 2>"$fake/results.err" || { cat "$fake/results.err" >&2; exit 1; }
# LOGOPEN <MB> <median ms> <worst ms> <one-line median ms> <one-line worst ms>: a 4 MB output, the Log opened
# LOG <lines> <ms in all> <longest stall ms>
"$build/bench/bench_log" 2>"$fake/log.err" || { cat "$fake/log.err" >&2; exit 1; }
# LOGCAT-RATE/-LATENCY/-ARRIVAL/-MEM/-QUERY: the Logcat window through the real adb
# and a fake device that streams 50,000 lines a second (see bench_logcat.cpp)
PATH=$real_path "$build/bench/bench_logcat" 2>"$fake/logcat.err" </dev/null | grep '^LOGCAT' || { cat "$fake/logcat.err" >&2; exit 1; }
# SOAK <runs> <resident kB>; SOAKRUNS <scans> <list runs>
QT_QPA_PLATFORM=offscreen "$build/bench/bench_soak" 1000 2>"$fake/soak.err" || { cat "$fake/soak.err" >&2; exit 1; }
