#!/usr/bin/env bash
# cmake --install puts exactly the expected files under PREFIX in a fresh root, and AppStream
# accepts the tree as a desktop would see it.
# check-install-tree.sh BUILD-FOLDER PREFIX EXPECTED-PATH... (paths relative to PREFIX)
set -euo pipefail
build=$1 prefix=$2
shift 2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
cmake --install "$build" --prefix "$root/$prefix" >/dev/null

failures=0
installed=$(cd "$root/$prefix" && find . ! -type d | sed 's|^\./||' | sort)
expected=$(printf '%s\n' "$@" | sort)
missing=$(comm -23 <(echo "$expected") <(echo "$installed"))
extra=$(comm -13 <(echo "$expected") <(echo "$installed"))
[[ -z $missing ]] || { echo "FAIL not installed:" $missing; failures=$((failures + 1)); }
[[ -z $extra ]] || { echo "FAIL installed but not expected:" $extra; failures=$((failures + 1)); }
if [[ -d $root/usr/share/metainfo ]]; then
    appstreamcli validate-tree --no-net "$root" || failures=$((failures + 1))
fi
echo "installed:" $installed
echo "$failures failed"
[[ $failures -eq 0 ]]
