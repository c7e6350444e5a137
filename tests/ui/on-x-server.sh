#!/usr/bin/env bash
# Runs COMMAND under an X server of its own and ends the server after it. The server picks a
# free display number itself and says which (-displayfd), so runs at the same time, from this
# test run or any other on the machine, never race for one.
# on-x-server.sh WIDTHxHEIGHTxDEPTH COMMAND [ARGUMENT...]
set -euo pipefail
screen=$1
shift
work=$(mktemp -d)
server=
finish() {
    [[ -z $server ]] || { kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true; }
    rm -rf "$work"
}
trap finish EXIT
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$work/display" 2>"$work/log" &
server=$!
if ! read -r -t 30 number <"$work/display" || [[ ! $number =~ ^[0-9]+$ ]]; then
    echo "on-x-server.sh: Xvfb did not start:" >&2
    cat "$work/log" >&2
    exit 1
fi
status=0
DISPLAY=:$number "$@" || status=$?
exit "$status"
