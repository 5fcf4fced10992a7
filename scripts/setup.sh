#!/usr/bin/env bash
# Installs what Sabeli needs (Debian 12, as root) and builds it into build/.
# Safe to run again: apt is skipped when every package is present, and the
# build is incremental.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"

mapfile -t PACKAGES < <(grep -v '^\s*#' scripts/packages.txt | sed '/^\s*$/d')
MISSING=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    MISSING+=("$p")
  fi
done
if ((${#MISSING[@]})); then
  echo "setup: installing ${MISSING[*]}"
  SUDO=""
  if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${MISSING[@]}"
fi

BUILD_TYPE="${SABELI_BUILD_TYPE:-RelWithDebInfo}"
# Configure every time: source files are globbed, and a configure before the
# build (rather than the glob check inside it) lets the moc step see new files.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE" >/dev/null
cmake --build build -j"$(nproc)"

# Generated data that the home folders copy.
if [ -x scripts/data.sh ]; then
  bash scripts/data.sh
fi
