#!/usr/bin/env bash
# The window under a desktop's font setting, read by the toolkit's GTK theme from the GTK
# settings as on a GNOME desktop: at the usual 9 pt it is as drawn, at 16 pt all of it grows
# with the font, and at 30 pt it grows only as far as the screen has room. Skipped where the
# GTK theme is not installed.
# desktop_font.sh KALVERO (on an X server)
set -euo pipefail
program=$1
if ! compgen -G "/usr/lib/*/qt6/plugins/platformthemes/libqgtk3.so" >/dev/null ||
    ! command -v xdotool xwininfo >/dev/null; then
    echo "SKIP: the toolkit's GTK theme, xdotool or xwininfo is not installed"
    exit 77
fi
work=$(mktemp -d)
window=
finish() {
    [[ -z $window ]] || { kill "$window" 2>/dev/null; wait "$window" 2>/dev/null || true; }
    rm -rf "$work"
}
trap finish EXIT
mkdir -p "$work/gtk-3.0"
failures=0
# The form's size under a font of SIZE points.
measure() {
    printf '[Settings]\ngtk-font-name=Sans %s\n' "$1" >"$work/gtk-3.0/settings.ini"
    XDG_CONFIG_HOME=$work HOME=$work QT_QPA_PLATFORMTHEME=gtk3 QT_QPA_PLATFORM=xcb \
        "$program" 2>/dev/null &
    window=$!
    local id
    id=$(xdotool search --sync --onlyvisible --pid "$window" | head -n 1)
    xwininfo -id "$id" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'
    kill "$window"
    wait "$window" 2>/dev/null || true
    window=
}
for case in "9 565x349" "16 1004x620"; do
    read -r points wanted <<<"$case"
    seen=$(measure "$points")
    if [[ $seen != "$wanted" ]]; then
        echo "FAIL at $points pt the form is $seen, not $wanted"
        failures=$((failures + 1))
    fi
done
# The screen is 1280 × 1024; the frame the design counts with takes 24 × 26 of it.
seen=$(measure 30)
if ((${seen%x*} > 1256 || ${seen#*x} > 998 || ${seen%x*} < 1200)); then
    echo "FAIL at 30 pt the form is $seen, not as large as fits the screen"
    failures=$((failures + 1))
fi
echo "$failures failed"
((failures == 0))
