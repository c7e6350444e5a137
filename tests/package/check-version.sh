#!/usr/bin/env bash
# Everything that tells the version tells the same one: both programs' --version, the man
# pages' title lines and the desktop metadata's release.
# check-version.sh VERSION CLI-PROGRAM WINDOW-PROGRAM METAINFO MAN-PAGE...
# (WINDOW-PROGRAM and METAINFO empty in a build without the window)
set -euo pipefail
version=$1 cli=$2 window=$3 metainfo=$4
shift 4
failures=0
expect() { # WHAT SHOWN
    if [[ $2 == "$version" ]]; then
        echo "ok   $1: $2"
    else
        echo "FAIL $1 shows '$2', not '$version'"
        failures=$((failures + 1))
    fi
}
expect "kalvero-cli --version" "$("$cli" --version | sed -n 's/^kalvero-cli //p')"
if [[ -n $window ]]; then
    expect "kalvero --version" "$(QT_QPA_PLATFORM=offscreen "$window" --version | sed -n 's/^kalvero //p')"
    expect "$(basename "$metainfo")" "$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$metainfo")"
fi
for page in "$@"; do
    # .TH NAME SECTION DATE "kalvero VERSION" MANUAL
    expect "$(basename "$page")" "$(sed -n 's/^\.TH .* "kalvero \([^"]*\)" .*/\1/p' "$page")"
done
echo "$failures failed"
[[ $failures -eq 0 ]]
