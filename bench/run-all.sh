#!/usr/bin/env bash
# Runs every benchmark from a Release build tree and prints the figures as
# "KEY value..." lines. Meant to run inside one Xvfb server (scripts/bench).
set -euo pipefail
build=$1
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT
printf '#!/bin/sh\nprintf "List of devices attached\\nSER1\\tdevice\\n"\n' > "$fake/adb"
chmod +x "$fake/adb"
export PATH="$fake:$PATH"
export QT_QPA_PLATFORM=xcb

# B1 and B5 (idle): alternate runs of the program and the bare window.
for i in $(seq 11); do
  for which in app bare; do
    start=$(date +%s%N)
    out=$("$build/bench/bench_$which" 2>/dev/null)
    frame=$(awk '/^FRAME/{print $2}' <<<"$out")
    rss=$(awk '/^RSS/{print $2}' <<<"$out")
    echo "START $which $(( (frame - start) / 1000 )) $rss"
  done
done

# B2, B5 (list), B6
"$build/bench/bench_lists" 2>/dev/null | grep -E '^LIST'
# B4
QT_QPA_PLATFORM=offscreen "$build/bench/bench_install" 2>/dev/null
# Soak
QT_QPA_PLATFORM=offscreen "$build/bench/bench_soak" 1000 2>/dev/null
# B3
if [ -x "$build/bench/bench_parsers" ]; then
  "$build/bench/bench_parsers" --benchmark_format=csv --benchmark_min_time=0.2 2>/dev/null \
    | awk -F, 'NR>1 {gsub(/"/,"",$1); print "PARSE", $1, $6}'
fi
