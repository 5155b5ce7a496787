#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# A private Avahi daemon for the discovery tests: in a network namespace with
# only loopback, so nothing leaves the machine. Needs root.
#   tests/avahi-env.sh start STATE_DIR   (prints nothing on success)
#   tests/avahi-env.sh stop STATE_DIR    (stops only what start started)
set -euo pipefail
cmd=$1
state=$2
ns=brindle-test

bus_up() {
  dbus-send --system --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.GetId >/dev/null 2>&1
}
avahi_running() {
  dbus-send --system --print-reply --dest=org.freedesktop.Avahi / org.freedesktop.Avahi.Server.GetState 2>/dev/null \
    | grep -q "int32 2"
}

case "$cmd" in
start)
  mkdir -p "$state" /run/dbus
  if ! bus_up; then
    rm -f /run/dbus/pid
    dbus-daemon --system --fork --print-pid > "$state/dbus.pid"
    for _ in $(seq 50); do bus_up && break; sleep 0.1; done
  fi
  if avahi_running; then
    echo "an Avahi daemon is already running; using it" >&2
    exit 0
  fi
  ip netns add "$ns" 2>/dev/null && echo yes > "$state/netns"
  ip netns exec "$ns" ip link set lo up
  cat > "$state/avahi.conf" <<CONF
[server]
host-name=brindle-test
use-ipv4=yes
use-ipv6=yes
allow-interfaces=lo
enable-dbus=yes
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
CONF
  ip netns exec "$ns" avahi-daemon -f "$state/avahi.conf" --no-chroot --no-rlimits > "$state/avahi.log" 2>&1 &
  echo $! > "$state/avahi.pid"
  for _ in $(seq 100); do avahi_running && exit 0; sleep 0.1; done
  echo "the test Avahi daemon did not start" >&2
  cat "$state/avahi.log" >&2
  exit 1
  ;;
stop)
  if [ -f "$state/avahi.pid" ]; then
    kill "$(cat "$state/avahi.pid")" 2>/dev/null || true
    for _ in $(seq 30); do kill -0 "$(cat "$state/avahi.pid")" 2>/dev/null || break; sleep 0.1; done
    rm -f "$state/avahi.pid"
  fi
  if [ -f "$state/netns" ]; then
    ip netns del "$ns" 2>/dev/null || true
    rm -f "$state/netns"
  fi
  if [ -f "$state/dbus.pid" ]; then
    kill "$(cat "$state/dbus.pid")" 2>/dev/null || true
    rm -f "$state/dbus.pid" /run/dbus/pid
  fi
  ;;
esac
