#!/usr/bin/env bash
# Builds the Debian package of BUILD-FOLDER with CPack in a folder of its own and lets lintian
# judge it: no error and no warning; the package carries the project's VERSION. Without
# lintian the test is skipped (status 77). check-package.sh BUILD-FOLDER VERSION
set -euo pipefail
build=$(realpath "$1") version=$2
command -v lintian >/dev/null || { echo "lintian is not installed"; exit 77; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -G DEB -B "$out" >/dev/null)
package=$(echo "$out"/*.deb)
[[ -f $package ]] || { echo "FAIL cpack wrote no package"; exit 1; }
dpkg-deb --field "$package" Package Version Depends
shown=$(dpkg-deb --field "$package" Version)
[[ $shown == "$version" ]] || { echo "FAIL the package has version $shown, not $version"; exit 1; }
# Root gets a reminder on standard error that it should not run lintian; the tags go to stdout.
lintian --fail-on error,warning --display-level '>=info' "$package" 2>/dev/null
