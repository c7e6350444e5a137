#!/usr/bin/env bash
# A man page's environment section (UMGEBUNG or ENVIRONMENT) names every variable the
# program's sources read with getenv. check-environment.sh MAN-PAGE SOURCE-FOLDER...
set -euo pipefail
page=$1
shift
read_names=$(grep -rhoE --include='*.cpp' --include='*.h' 'getenv\("[A-Z_][A-Z0-9_]*"\)' "$@" |
    sed -E 's/getenv\("(.*)"\)/\1/' | sort -u)
section=$(sed -n '/^\.SH "\{0,1\}\(UMGEBUNG\|ENVIRONMENT\)"\{0,1\}$/,/^\.SH/p' "$page" | sed 's/\\-/-/g')
[[ -n $section ]] || { echo "FAIL $(basename "$page") has no environment section"; exit 1; }
failures=0
for name in $read_names; do
    if grep -qw -- "$name" <<<"$section"; then
        echo "ok   $name"
    else
        echo "FAIL $(basename "$page") does not name $name in its environment section"
        failures=$((failures + 1))
    fi
done
echo "$failures failed"
[[ $failures -eq 0 ]]
