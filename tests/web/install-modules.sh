#!/usr/bin/env bash
# Installs the browser tests' driver (Playwright, pinned in package-lock.json; no browser is
# downloaded) into FOLDER/node_modules with `npm ci`, npm's cache and logs kept in FOLDER.
# Status: 0 installed or already up to date; 3 the registry cannot be reached (said in one
# line); 1 npm failed otherwise (its own error shown, and what to do).
# Usage: install-modules.sh SOURCE_FOLDER FOLDER
set -euo pipefail

source=$1 folder=$2
stamp=$folder/node_modules/.package-lock.json
if [[ -f $stamp && $stamp -nt $source/package.json && $stamp -nt $source/package-lock.json ]]; then
  exit 0
fi
mkdir -p "$folder/cache" "$folder/logs"
cp "$source/package.json" "$source/package-lock.json" "$folder/"
output=$folder/logs/npm-ci.out
# Every npm command, even one that only reads a setting, writes a log and may check for updates.
own=(--no-update-notifier --cache "$folder/cache" --logs-dir "$folder/logs")

# The first npm error code in the output FILE.
error_code() {
  # npm 9 writes "npm ERR! code X", later versions "npm error code X".
  sed -nE 's/^npm (ERR!|error) code ([A-Za-z0-9_]+).*/\2/p' "$1" | head -n 1
}

unreachable() {
  local registry
  registry=$(npm config get registry "${own[@]}" 2>/dev/null || echo "the npm registry")
  echo "npm ci: $registry cannot be reached ($1): the browser tests do not run (npm's report: $2)"
  exit 3
}

# npm retries a refused connection or an unknown name for over a minute before it gives up. One
# ping without retries tells those at once; anything else (no answer yet, a reset, a registry
# that does not answer pings) is left to npm ci and its retries, so a slow registry still serves.
probe=$folder/logs/npm-ping.out
if ! npm ping --fetch-retries=0 "${own[@]}" >"$probe" 2>&1; then
  code=$(error_code "$probe")
  case $code in
    ENOTFOUND | EAI_AGAIN | ECONNREFUSED | ENETUNREACH | EHOSTUNREACH) unreachable "$code" "$probe" ;;
  esac
fi

status=0
PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --prefix "$folder" --no-audit --no-fund \
  --ignore-scripts "${own[@]}" >"$output" 2>&1 || status=$?
if [[ $status -eq 0 ]]; then
  tail -n 1 "$output"
  exit 0
fi

code=$(error_code "$output")
case $code in
  ENOTFOUND | EAI_AGAIN | ECONNREFUSED | ENETUNREACH | EHOSTUNREACH | ETIMEDOUT | ESOCKETTIMEDOUT | ECONNRESET)
    unreachable "$code" "$output"
    ;;
esac
cat "$output" >&2
echo "npm ci failed${code:+ ($code)}, so the browser tests cannot run." >&2
case $code in
  SELF_SIGNED_CERT_IN_CHAIN | UNABLE_TO_GET_ISSUER_CERT_LOCALLY | UNABLE_TO_VERIFY_LEAF_SIGNATURE | DEPTH_ZERO_SELF_SIGNED_CERT | CERT_*)
    echo "  A proxy or firewall shows its own certificate: give npm that authority's certificate," >&2
    echo "  \`npm config set cafile /path/to/proxy-ca.pem\` (or NODE_EXTRA_CA_CERTS=/path/to/proxy-ca.pem)." >&2
    ;;
  *)
    echo "  Check npm's registry setting (\`npm config get registry\`; a mirror is set with" >&2
    echo "  \`npm config set registry URL\`) and, behind a proxy, \`npm config set proxy URL\`." >&2
    ;;
esac
exit 1
