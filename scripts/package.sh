#!/usr/bin/env bash
# Builds the Debian package of build/ with CPack into build/package/, then
# checks it: unpacked (dpkg-deb -x) into a temporary root, the installed-tree
# tests run against the unpacked files (sabeli --headless and sabeli-admin
# init --sample among them), and lintian reports no error when it is
# installed. Needs a finished build and build/data/dict.db (scripts/setup.sh).
#
#   scripts/package.sh            package and check
#   SABELI_PACKAGE_CHECK=0 ...    package only
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
if [ ! -f build/data/dict.db ]; then
  echo "package: build/data/dict.db is missing: run scripts/setup.sh first" >&2
  exit 1
fi
cmake --build build -j"$(nproc)"
rm -f build/package/*.deb
(cd build && cpack -G DEB --config CPackConfig.cmake >/dev/null)
DEB="$(ls build/package/*.deb)"
echo "package: $DEB"
dpkg-deb --info "$DEB" | sed -n '/Package:/,$p'
[ "${SABELI_PACKAGE_CHECK:-1}" = 0 ] && exit 0

UNPACKED="$(mktemp -d)"
trap 'rm -rf "$UNPACKED"' EXIT
dpkg-deb -x "$DEB" "$UNPACKED"
echo "package: checking the unpacked files in $UNPACKED"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
SABELI_INSTALLED_ROOT="$UNPACKED/usr" build/bin/sabeli_tests --gtest_filter='InstalledTree.*' --gtest_brief=1

if command -v lintian >/dev/null; then
  # Errors fail the check; warnings are printed for the record.
  lintian --no-tag-display-limit "$DEB" | tee build/package/lintian.txt || true
  if grep -q '^E:' build/package/lintian.txt; then
    echo "package: lintian reports errors" >&2
    exit 1
  fi
else
  echo "package: lintian is not installed (apt-get install lintian): not run"
fi
echo "package: $DEB checked"
