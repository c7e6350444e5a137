#!/usr/bin/env bash
# Each man page renders without a single warning from man --warnings (as lintian runs it) and
# gives the whatis database its "name - summary" line. check-man-pages.sh PAGE...
set -euo pipefail
failures=0
for page in "$@"; do
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
        man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null) || warnings+=" (status $?)"
    if [[ -n $warnings ]]; then
        echo "FAIL $page:"
        echo "$warnings"
        failures=$((failures + 1))
    fi
    name=$(basename "${page%.gz}" .1)
    if ! whatis=$(LC_ALL=C.UTF-8 lexgrog "$page") || [[ $whatis != *": \"$name - "?* ]]; then
        echo "FAIL $page: no whatis line for $name: $whatis"
        failures=$((failures + 1))
    else
        echo "ok   $whatis"
    fi
done
echo "$failures failed"
[[ $failures -eq 0 ]]
