#!/usr/bin/env bash
# Builds the Debian packages of BUILD-FOLDER with CPack in a folder of its own and checks them:
# kalvero-cli (and kalvero where the window is built) at the project's VERSION with its Debian
# revision; kalvero-cli needs no Qt and kalvero needs kalvero-cli of the same version; together
# they hold what cmake --install puts below /usr; lintian finds no error and no warning;
# hardening-check passes on every program, none keeps a .comment section; and a second build
# a second later, with SOURCE_DATE_EPOCH set to the changelog's time, gives the same bytes,
# every file dated at that time. Without lintian the test is skipped (status 77).
# check-package.sh BUILD-FOLDER PACKAGE-VERSION CHANGELOG-EPOCH PACKAGE=BUILT-PROGRAM...
set -euo pipefail
build=$(realpath "$1") version=$2 epoch=$3
shift 3
packages=() built=()
for pair in "$@"; do
    packages+=("${pair%%=*}")
    built+=("${pair#*=}")
done
command -v lintian >/dev/null || { echo "lintian is not installed"; exit 77; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

(cd "$build" && env -u SOURCE_DATE_EPOCH cpack -G DEB -B "$out/first" >/dev/null)
sleep 1
(cd "$build" && SOURCE_DATE_EPOCH=$epoch cpack -G DEB -B "$out/second" >/dev/null)

made=$(cd "$out/first" && ls -- *.deb | sort | xargs)
expected=$(for p in "${packages[@]}"; do echo "${p}_${version}_amd64.deb"; done | sort | xargs)
[[ $made == "$expected" ]] || { echo "FAIL cpack made '$made', not '$expected'"; exit 1; }

day=$(TZ=UTC date -d "@$epoch" '+%F %T')
installed=$(mktemp -d -p "$out")
cmake --install "$build" --prefix "$installed/usr" >/dev/null
packaged=()
for i in "${!packages[@]}"; do
    package=${packages[i]}
    deb=$out/first/${package}_${version}_amd64.deb
    dpkg-deb --field "$deb" Package Version Depends Homepage
    shown=$(dpkg-deb --field "$deb" Version)
    [[ $shown == "$version" ]] || fail "$package has version $shown, not $version"
    depends=$(dpkg-deb --field "$deb" Depends)
    if [[ $package == kalvero-cli && ${depends,,} == *qt* ]]; then
        fail "kalvero-cli depends on Qt: $depends"
    fi
    if [[ $package == kalvero && $depends != *"kalvero-cli (= $version)"* ]]; then
        fail "kalvero does not depend on kalvero-cli of its version: $depends"
    fi
    # No Homepage: the project has none, and its metadata names none.
    [[ -z $(dpkg-deb --field "$deb" Homepage) ]] || fail "$package has a Homepage field"

    cmp -s "$deb" "$out/second/$(basename "$deb")" ||
        fail "$package: the second build gave other bytes"
    times=$(for part in --fsys-tarfile --ctrl-tarfile; do
        dpkg-deb "$part" "$deb" | TZ=UTC tar -tv --full-time | awk '{ print $4, $5 }'
    done | sort -u)
    [[ $times == "$day" ]] || fail "$package: file times" $times "are not the changelog's $day"

    tree=$out/tree/$package
    mkdir -p "$tree"
    dpkg-deb -x "$deb" "$tree"
    while IFS= read -r path; do packaged+=("$path"); done < <(cd "$tree" && find . ! -type d)
    for program in "$tree"/usr/bin/*; do
        name=${program#"$tree"/}
        needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | xargs)
        if [[ $package == kalvero-cli && ${needed,,} == *qt* ]]; then
            fail "$name links Qt: $needed"
        fi
        readelf -S "$program" | grep -q '\.comment' && fail "$name keeps a .comment section"
        # Debian 12's C start files (Scrt1.o, crti.o) carry no control-flow note, so no program
        # linked with them, /usr/bin/ls neither, gets one; -fcf-protection shows instead as
        # the landing instruction at the start of main, seen in the program before stripping.
        if command -v hardening-check >/dev/null; then
            hardening-check --nocfprotection "$program" || fail "$name: hardening-check"
        else
            fail "hardening-check (devscripts) is not installed"
        fi
    done
    main=$(objdump -d --no-show-raw-insn "${built[i]}" | grep -A1 '<main>:$' | tail -1)
    [[ $main == *endbr64* ]] || fail "$(basename "${built[i]}"): main does not start with endbr64: $main"
done
wanted=$(cd "$installed" && find . ! -type d | sort)
held=$(printf '%s\n' "${packaged[@]}" | sort)
[[ $held == "$wanted" ]] || fail "the packages hold" "$(comm -3 <(echo "$held") <(echo "$wanted") | xargs)" \
    "other than cmake --install"

# Root gets a reminder on standard error that it should not run lintian; the tags go to stdout.
# lintian leaves a cache file (mldbm-elf-*) in its temporary folder: here, it goes with $out.
TMPDIR=$out lintian --fail-on error,warning --display-level '>=info' "$out"/first/*.deb 2>/dev/null ||
    fail "lintian"
echo "$failures failed"
[[ $failures -eq 0 ]]
