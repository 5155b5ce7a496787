#!/usr/bin/env bash
# Fake Android devices behind a private adb server, for end-to-end tests
# through Debian's real adb. Never touches the user's adb server or keys.
#   tests/fakedevice/adb-env.sh start STATE_DIR N   starts N devices, writes STATE_DIR/env
#   tests/fakedevice/adb-env.sh stop STATE_DIR      stops only what start started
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
  echo "usage: $0 start STATE_DIR N | stop STATE_DIR" >&2
  exit 2
fi

free_port() {
  "$py" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
port_open() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}
# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
  local tenths=$1
  shift
  for _ in $(seq "$tenths"); do
    "$@" && return 0
    sleep 0.1
  done
  "$@"
}
all_ready() {
  local listing
  listing=$(adb devices 2>/dev/null) || return 1
  for serial in $serials; do
    grep -qxF "$serial	device" <<<"$listing" || return 1
  done
}
# True when $1 is still a process we started (a PID may have been reused).
ours() {
  [ -r "/proc/$1/cmdline" ] && tr '\0' ' ' <"/proc/$1/cmdline" | grep -qE 'fakedevice\.py|adb .*nodaemon server'
}
stop_pid() {
  local pid=$1
  ours "$pid" || return 0
  kill "$pid" 2>/dev/null || true
  wait_for 50 eval "! ours $pid" || kill -KILL "$pid" 2>/dev/null || true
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
  for _ in 1 2 3; do
    server_port=$(free_port)
    adb -P "$server_port" nodaemon server </dev/null >>"$state/adb-server.log" 2>&1 &
    server_pid=$!
    if wait_for 100 port_open "$server_port" && kill -0 "$server_pid" 2>/dev/null; then
      echo "$server_pid adb-server $server_port" >>"$state/pids"
      break
    fi
    kill "$server_pid" 2>/dev/null || true
    server_pid=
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
    dev="$state/device$i"
    mkdir -p "$dev"
    cp "$fixture" "$dev/packages.json"
    rm -f "$dev/port"
    # shellcheck disable=SC2086
    "$py" "$here/fakedevice.py" --db "$dev/packages.json" --files "$dev/files" --log "$dev/commands.log" \
      --port-file "$dev/port" --model "FakePhone$i" ${FAKEDEVICE_ARGS:-} \
      </dev/null >"$dev/device.log" 2>&1 &
    echo "$! device$i" >>"$state/pids"
    wait_for 100 test -s "$dev/port" || { echo "fake device $i did not start" >&2; cat "$dev/device.log" >&2; exit 1; }
    serial="127.0.0.1:$(cat "$dev/port")"
    serials="$serials $serial"
    adb connect "$serial" >>"$state/adb-connect.log" 2>&1
    {
      echo "export FAKEDEVICE_SERIAL_$i=$serial"
      printf 'export FAKEDEVICE_DIR_%s=%q\n' "$i" "$dev"
      echo "export FAKEDEVICE_PID_$i=$(tail -n 1 "$state/pids" | cut -d' ' -f1)"
    } >>"$state/env.part"
  done
  serials=${serials# }
  echo "export FAKEDEVICE_SERIALS='$serials'" >>"$state/env.part"
  if ! wait_for 200 all_ready; then
    echo "the fake devices did not all come up in adb devices:" >&2
    adb devices >&2 || true
    cat "$state/adb-connect.log" >&2
    exit 1
  fi
  mv "$state/env.part" "$state/env"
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
  echo "usage: $0 start STATE_DIR N | stop STATE_DIR" >&2
  exit 2
  ;;
esac
