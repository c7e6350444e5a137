#!/usr/bin/env bash
# install-modules.sh where the registry fails: one that refuses, one whose name does not resolve,
# and one that answers with an error. Each says so (one line for an unreachable registry; npm's
# own error and what to do otherwise), with its status, and writes nothing into a fresh home or
# temporary folder: npm's cache, logs and update check stay in the modules' folder. An unreachable
# registry is told before npm ci starts its minute of retries.
# Usage: registry-failures.sh SOURCE_FOLDER WORK_FOLDER
set -euo pipefail
source=$(realpath "$1")
work=$2
rm -rf "$work"
mkdir -p "$work"
work=$(realpath "$work")
unset NPM_CONFIG_USERCONFIG npm_config_userconfig NPM_CONFIG_REGISTRY http_proxy https_proxy \
  HTTP_PROXY HTTPS_PROXY npm_config_proxy npm_config_https_proxy npm_config_fetch_retries

# A registry that answers every request with 503.
"${KALVERO_NODE:-node}" -e '
  const s = require("http").createServer((q, r) => { r.writeHead(503); r.end("down"); });
  s.listen(0, "127.0.0.1", () => console.log(s.address().port));' >"$work/port" &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
for _ in $(seq 100); do [[ -s $work/port ]] && break; sleep 0.1; done
answering=http://127.0.0.1:$(cat "$work/port")/

failures=0
# name | registry | npm's retries (empty: its own) | status | what stdout or stderr must say
cases=(
  "refusing|http://127.0.0.1:1/||3|npm ci: http://127.0.0.1:1/ cannot be reached (ECONNREFUSED)"
  "unresolvable|http://registry.invalid/||3|npm ci: http://registry.invalid/ cannot be reached (E"
  "answering 503|$answering|0|1|Check npm's registry setting"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name registry retries want said <<<"$c"
  dir=$work/${name// /-}
  mkdir -p "$dir/home" "$dir/tmp"
  status=0
  HOME=$dir/home TMPDIR=$dir/tmp npm_config_registry=$registry \
    env ${retries:+npm_config_fetch_retries=$retries} \
    bash "$source/install-modules.sh" "$source" "$dir/npm" >"$dir/out" 2>"$dir/err" || status=$?
  fail() {
    echo "FAIL $name: $*"
    sed 's/^/  | /' "$dir/out" "$dir/err"
    failures=$((failures + 1))
  }
  left=$(find "$dir/home" "$dir/tmp" -mindepth 1 | sed "s|^$dir/||")
  if [[ $status -ne $want ]]; then
    fail "status $status, expected $want"
  elif ! grep -qF "$said" "$dir/out" "$dir/err"; then
    fail "does not say: $said"
  elif [[ $want -eq 3 && $(wc -l <"$dir/out") -ne 1 ]]; then
    fail "an unreachable registry takes more than one line"
  elif [[ $want -eq 3 && -e $dir/npm/logs/npm-ci.out ]]; then
    fail "npm ci ran, retrying, against an unreachable registry"
  elif [[ $want -eq 1 ]] && ! grep -qE '^npm (ERR!|error) code E503' "$dir/err"; then
    fail "npm's own error is not shown"
  elif [[ -n $left ]]; then
    fail "left in the home or temporary folder: $(echo $left)"
  elif ! compgen -G "$dir/npm/logs/*debug*.log" >/dev/null; then
    fail "npm's log is not in the modules' folder"
  else
    echo "ok $name"
  fi
done
exit $((failures > 0))
