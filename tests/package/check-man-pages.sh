#!/usr/bin/env bash
# Each man page renders without a single warning from man --warnings (as lintian runs it) nor
# from mandoc -Tlint, gives the whatis database its "name - summary" line and is dated on DAY,
# the changelog's, a day of a year the COPYRIGHT file names; a program's English and German
# pages have as many sections. check-man-pages.sh DAY COPYRIGHT PAGE...
set -euo pipefail
day=$1 copyright=$2
shift 2
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
grep -q "^Copyright:.*\b${day%%-*}\b" "$copyright" || fail "$copyright names no year ${day%%-*}"
command -v mandoc >/dev/null || fail "mandoc is not installed"
declare -A sections
for page in "$@"; do
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
        man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null) || warnings+=" (status $?)"
    [[ -z $warnings ]] || fail "$page:" "$warnings"
    if command -v mandoc >/dev/null; then
        lint=$(mandoc -Tlint -W warning "$page" 2>&1) || lint+=" (status $?)"
        [[ -z $lint ]] || fail "$page:" "$lint"
    fi
    name=$(basename "${page%.gz}" .1)
    if ! whatis=$(LC_ALL=C.UTF-8 lexgrog "$page") || [[ $whatis != *": \"$name - "?* ]]; then
        fail "$page: no whatis line for $name: $whatis"
    else
        echo "ok   $whatis"
    fi
    # .TH NAME SECTION DATE SOURCE MANUAL
    dated=$(sed -n 's/^\.TH [^ ]* [0-9] "\([^"]*\)" .*/\1/p' "$page")
    [[ $dated == "$day" ]] || fail "$page is dated '$dated', the changelog $day"
    count=$(grep -c '^\.SH' "$page")
    if [[ -n ${sections[$name]-} && ${sections[$name]} != "$count" ]]; then
        fail "$page has $count sections, the other language's page of $name ${sections[$name]}"
    fi
    sections[$name]=$count
done
echo "$failures failed"
[[ $failures -eq 0 ]]
