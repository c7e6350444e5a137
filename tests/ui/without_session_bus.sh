#!/usr/bin/env bash
# Started where no session bus is named, the window starts none of its own: afterwards its home
# holds nothing, and no bus daemon is left that names this X server.
# $1: the window program.
set -u
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home/home XDG_RUNTIME_DIR=$home/runtime
mkdir -m 700 "$HOME" "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XDG_STATE_HOME
"$1" &
window=$!
sleep 2
kill "$window"
wait "$window"
status=0
left=$(find "$HOME" -mindepth 1)
if [ -n "$left" ]; then
  echo "FAIL: written into the home: $left"
  status=1
fi
# A bus started for this display would say so in its environment.
for pid in $(pgrep -x dbus-daemon); do
  if tr '\0' '\n' < "/proc/$pid/environ" 2>/dev/null | grep -qx "DISPLAY=$DISPLAY"; then
    echo "FAIL: a bus daemon is left: $(tr '\0' ' ' < "/proc/$pid/cmdline")"
    kill "$pid"
    status=1
  fi
done
exit $status
