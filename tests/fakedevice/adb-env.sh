#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Fake Android devices behind a private adb server, for end-to-end tests
# through Debian's real adb. Never touches the user's adb server or keys.
#   tests/fakedevice/adb-env.sh start STATE_DIR N   starts N devices, writes STATE_DIR/env
#   tests/fakedevice/adb-env.sh add STATE_DIR [OPTIONS]  one more device; prints "SERIAL PID"
#   tests/fakedevice/adb-env.sh stop STATE_DIR      stops only what start and add started
# A test then runs: . STATE_DIR/env; adb -s "$FAKEDEVICE_SERIAL_1" shell ...
# Optional for start: FAKEDEVICE_ARGS (extra options for every device, e.g.
# "--delay install=0.5"), FAKEDEVICE_FIXTURE (database to copy into each device).
# Exit code 77: adb or python3 is missing (a test can report itself skipped).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# Debian's own python3 (a PATH shim may start far slower).
py=/usr/bin/python3
[ -x "$py" ] || py=python3
cmd=${1:-}
state=${2:-}
if [ -z "$cmd" ] || [ -z "$state" ]; then
  echo "usage: $0 start STATE_DIR N | add STATE_DIR [OPTIONS] | stop STATE_DIR" >&2
  exit 2
fi

free_port() {
  "$py" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
# Every fake device and the private server are up in adb's list.
all_ready() {
  for serial in $serials; do
    timeout 20 adb -s "$serial" wait-for-device || return 1
  done
}
# Starts fake device $1 with the options after it; sets dev, pid and serial.
start_device() {
  local n=$1
  shift
  dev="$state/device$n"
  mkdir -p "$dev"
  cp "$fixture" "$dev/packages.json"
  # The device writes its port into a FIFO once it listens: reading it waits for that.
  rm -f "$dev/port"
  mkfifo "$dev/port"
  "$py" "$here/fakedevice.py" --db "$dev/packages.json" --files "$dev/files" --log "$dev/commands.log" \
    --port-file "$dev/port" --model "FakePhone$n" "$@" </dev/null >"$dev/device.log" 2>&1 &
  pid=$!
  echo "$pid device$n" >>"$state/pids"
  local port
  port=$(timeout 30 head -n 1 "$dev/port") || true
  rm -f "$dev/port"
  [ -n "$port" ] || { echo "fake device $n did not start" >&2; cat "$dev/device.log" >&2; exit 1; }
  echo "$port" >"$dev/port"
  serial="127.0.0.1:$port"
}
# True when $1 is still a process we started (a PID may have been reused).
ours() {
  [ -r "/proc/$1/cmdline" ] && tr '\0' ' ' <"/proc/$1/cmdline" | grep -qE 'fakedevice\.py|adb -L tcp:[0-9]+ fork-server server'
}
# Ends $1 and waits for its exit (a pidfd, so a reused PID is never hit):
# SIGTERM, then SIGKILL after 5 s.
stop_pid() {
  ours "$1" || return 0
  "$py" - "$1" <<'PY' || true
import os, select, signal, sys
try:
    fd = os.pidfd_open(int(sys.argv[1]))
except ProcessLookupError:
    sys.exit(0)
signal.pidfd_send_signal(fd, signal.SIGTERM)
if not select.select([fd], [], [], 5)[0]:
    signal.pidfd_send_signal(fd, signal.SIGKILL)
PY
}

case "$cmd" in
start)
  count=${3:-1}
  if ! command -v adb >/dev/null || ! command -v "$py" >/dev/null; then
    echo "adb or python3 is missing" >&2
    exit 77
  fi
  fixture=${FAKEDEVICE_FIXTURE:-$here/packages.json}
  # Whatever a failed start left running is stopped again.
  stop_on_failure() {
    local rc=$?
    [ "$rc" -eq 0 ] || "$0" stop "$state"
    exit "$rc"
  }
  trap stop_on_failure EXIT
  mkdir -p "$state/home"
  state=$(cd "$state" && pwd)
  : >"$state/pids"
  export HOME="$state/home" ANDROID_SDK_HOME="$state/home"
  unset ANDROID_SERIAL ADB_VENDOR_KEYS
  # A port that is free now may be taken before the server binds it: retry.
  # start-server returns once the server answers.
  for _ in 1 2 3; do
    server_port=$(free_port)
    server_pid=
    if adb -P "$server_port" start-server </dev/null >>"$state/adb-server.log" 2>&1; then
      server_pid=$(pgrep -f "^adb -L tcp:$server_port fork-server server" | head -n 1) || true
    fi
    if [ -n "$server_pid" ]; then
      echo "$server_pid adb-server $server_port" >>"$state/pids"
      break
    fi
  done
  [ -n "$server_pid" ] || { echo "the private adb server did not start" >&2; cat "$state/adb-server.log" >&2; exit 1; }
  export ANDROID_ADB_SERVER_PORT=$server_port

  serials=""
  {
    echo "export ANDROID_ADB_SERVER_PORT=$server_port"
    printf 'export HOME=%q\n' "$state/home"
    printf 'export ANDROID_SDK_HOME=%q\n' "$state/home"
    echo "unset ANDROID_SERIAL"
  } >"$state/env.part"
  for i in $(seq "$count"); do
    # shellcheck disable=SC2086
    start_device "$i" ${FAKEDEVICE_ARGS:-}
    serials="$serials $serial"
    adb connect "$serial" >>"$state/adb-connect.log" 2>&1
    {
      echo "export FAKEDEVICE_SERIAL_$i=$serial"
      printf 'export FAKEDEVICE_DIR_%s=%q\n' "$i" "$dev"
      echo "export FAKEDEVICE_PID_$i=$pid"
    } >>"$state/env.part"
  done
  serials=${serials# }
  echo "export FAKEDEVICE_SERIALS='$serials'" >>"$state/env.part"
  if ! all_ready; then
    echo "the fake devices did not all come up in adb devices:" >&2
    adb devices >&2 || true
    cat "$state/adb-connect.log" >&2
    exit 1
  fi
  mv "$state/env.part" "$state/env"
  ;;
add)
  # One more device beside those of start, with extra options ("--unauthorized"):
  # prints its serial and PID. It is connected, not waited for.
  shift 2
  [ -f "$state/env" ] || { echo "start first" >&2; exit 2; }
  # shellcheck disable=SC1091
  . "$state/env"
  fixture=${FAKEDEVICE_FIXTURE:-$here/packages.json}
  start_device $(($(grep -c ' device[0-9]*$' "$state/pids") + 1)) "$@"
  adb connect "$serial" >>"$state/adb-connect.log" 2>&1 || true
  echo "$serial $pid"
  ;;
stop)
  [ -d "$state" ] || exit 0
  if [ -f "$state/pids" ]; then
    read -r server port < <(grep ' adb-server ' "$state/pids" | cut -d' ' -f1,3) || true
    if [ -n "${server:-}" ] && [ -n "${port:-}" ] && ours "$server"; then
      HOME="$state/home" ANDROID_SDK_HOME="$state/home" ANDROID_ADB_SERVER_PORT=$port adb kill-server >/dev/null 2>&1 || true
    fi
    while read -r pid _rest; do
      stop_pid "$pid"
    done <"$state/pids"
    rm -f "$state/pids"
  fi
  ;;
*)
  echo "usage: $0 start STATE_DIR N | add STATE_DIR [OPTIONS] | stop STATE_DIR" >&2
  exit 2
  ;;
esac
