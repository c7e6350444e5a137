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
# The metadata's licence, content rating, launchable and binaries, the last two installed.
for metainfo in "$root/$prefix"/share/metainfo/*.metainfo.xml; do
    [[ -f $metainfo ]] || continue
    for field in '<project_license>MIT</project_license>' '<content_rating type="oars-1.1"'; do
        if ! grep -qF "$field" "$metainfo"; then
            echo "FAIL no $field in $metainfo"
            failures=$((failures + 1))
        fi
    done
    listed=$(sed -n -e 's|.*<binary>\(.*\)</binary>.*|bin/\1|p' \
        -e 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|share/applications/\1|p' "$metainfo")
    if [[ $(wc -l <<<"$listed") -lt 3 ]]; then
        echo "FAIL too few binaries or launchables:" $listed
        failures=$((failures + 1))
    fi
    for path in $listed; do
        if [[ ! -f $root/$prefix/$path ]]; then
            echo "FAIL the metadata names $path, not installed"
            failures=$((failures + 1))
        fi
    done
done
echo "installed:" $installed
echo "$failures failed"
[[ $failures -eq 0 ]]
