#!/usr/bin/env bash
# The way out to a modern cipher: kalvero-cli decodes to standard output straight into age, one
# file and a whole tree in a loop, and age gives back the original bytes; nothing but the coded
# files, the age files and the keys ever lies in the folder. Skipped (77) without age.
# Usage: to-age.sh KALVERO-CLI
set -euo pipefail
cli=$(realpath -- "${1:?usage: to-age.sh KALVERO-CLI}")
command -v age >/dev/null && command -v age-keygen >/dev/null ||
  { echo "age is not installed (apt-get install age)"; exit 77; }
w=$(mktemp -d)
trap 'rm -rf "$w"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# The plain files live outside the folder the pipes work in, as the originals of a user's
# coded files would no longer exist.
mkdir "$w/plain" "$w/work"
printf 'geheim\n' >"$w/work/pw"
age-keygen -o "$w/work/key.txt" 2>/dev/null
recipient=$(age-keygen -y "$w/work/key.txt")
# Sizes around the block of 10111 bytes, an empty file and a text; names with a space.
head -c $((3 * 10111 + 17)) /dev/urandom >"$w/plain/several blocks.bin"
head -c 10111 /dev/urandom >"$w/plain/one block.bin"
: >"$w/plain/empty"
printf 'Lieber Max,\nbis morgen um acht.\n' >"$w/plain/brief.txt"
mkdir -p "$w/work/archiv/alt/tief"
for name in "several blocks.bin" "one block.bin" empty brief.txt; do
  "$cli" encode -q --password-file "$w/work/pw" "$w/plain/$name" "$w/work/archiv/alt/tief/$name.kal" </dev/null
done
"$cli" encode -q --password-file "$w/work/pw" "$w/plain/brief.txt" "$w/work/brief.kal" </dev/null
cd "$w/work"

# One file.
decode_to_stdout() { "$cli" decode -q --password-file pw "$@" </dev/null; }
decode_to_stdout brief.kal - | age -r "$recipient" -o brief.kal.age
age -d -i key.txt brief.kal.age | cmp -s - "$w/plain/brief.txt" ||
  fail "brief.kal through the pipe does not decode to the original"
cmp -s brief.kal.age "$w/plain/brief.txt" && fail "brief.kal.age holds the plain text"

# A tree, each coded file beside its age file.
find archiv -type f ! -name '*.age' -print0 | while IFS= read -r -d '' f; do
  decode_to_stdout "$f" - | age -r "$recipient" -o "$f.age" || { echo "not moved: $f" >&2; rm -f -- "$f.age"; }
done
for name in "several blocks.bin" "one block.bin" empty brief.txt; do
  coded=archiv/alt/tief/$name.kal
  [[ -f $coded.age ]] || { fail "$coded.age was not made"; continue; }
  age -d -i key.txt "$coded.age" | cmp -s - "$w/plain/$name" ||
    fail "$coded through the loop does not decode to the original"
done

# Nothing else was written: no plain copy, no temporary file.
left=$(find . -type f ! -name '*.kal' ! -name '*.kal.age' ! -name pw ! -name key.txt | sort)
[[ -z $left ]] || fail "files besides the coded ones, their age files and the keys: $left"

echo "$failures failed"
[[ $failures -eq 0 ]]
