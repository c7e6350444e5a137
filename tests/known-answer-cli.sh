#!/usr/bin/env bash
# kalvero-cli codes every checked-in known-answer file to its coded bytes and back, to a named
# output and to standard output.
set -u
cli=${1:?usage: known-answer-cli.sh KALVERO-CLI DATA-FOLDER}
data=${2:?usage: known-answer-cli.sh KALVERO-CLI DATA-FOLDER}
w=$(mktemp -d); trap 'rm -rf "$w"' EXIT
failed=0
for plain in "$data"/*.plain; do
  name=$(basename "$plain" .plain)
  pw="$data/$name.pw" coded="$data/$name.coded"
  if ! "$cli" encode --password-file "$pw" "$plain" "$w/$name.coded" </dev/null ||
     ! cmp -s "$w/$name.coded" "$coded"; then
    echo "FAIL $name: encoding to a file does not give the checked-in bytes"; failed=1
  fi
  if ! "$cli" encode --password-file "$pw" "$plain" - </dev/null | cmp -s - "$coded"; then
    echo "FAIL $name: encoding to standard output does not give the checked-in bytes"; failed=1
  fi
  if ! "$cli" decode --password-file "$pw" "$coded" "$w/$name.back" </dev/null ||
     ! cmp -s "$w/$name.back" "$plain"; then
    echo "FAIL $name: decoding does not give the text back"; failed=1
  fi
done
exit $failed
