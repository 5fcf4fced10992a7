#!/usr/bin/env bash
# Set-up, then every test; then the core alone, built without Qt Widgets,
# with its tests (SABELI_SKIP_CORE_BUILD=1 leaves that out). Exits non-zero
# when anything fails.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
bash scripts/setup.sh
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
(cd build && ctest --output-on-failure -j"${SABELI_TEST_JOBS:-2}" --timeout 600)
if [ "${SABELI_SKIP_CORE_BUILD:-0}" != 1 ]; then
  bash scripts/check-core-build.sh
fi
