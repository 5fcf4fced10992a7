#!/usr/bin/env bash
# Builds the core without Qt Widgets into build-core/ (programs in
# build-core/bin/) and runs every test of that build: the headless robot,
# sabeli-admin, the stand-ins and the core tests must build and pass without
# any window code. Needs the dictionary data of build/ (scripts/setup.sh).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
BUILD_TYPE="${SABELI_BUILD_TYPE:-RelWithDebInfo}"
cmake -S . -B build-core -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE" -DSABELI_WIDGETS=OFF >/dev/null
cmake --build build-core -j"$(nproc)"
if [ -f build/data/dict.db ]; then
  mkdir -p build-core/data
  ln -sfn "$ROOT/build/data/dict.db" build-core/data/dict.db
fi
if grep -q 'Qt6::Widgets\|Qt6Widgets' build-core/build.ninja; then
  echo "check-core-build: the core build links Qt Widgets" >&2
  exit 1
fi
cd build-core
ctest --output-on-failure -j"${SABELI_TEST_JOBS:-2}" --timeout 600
