#!/usr/bin/env bash
# Set-up, then the robot's main job on a demonstration home folder.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
bash scripts/setup.sh >/dev/null
BIN="$ROOT/build/bin"
DEMO_HOME="${SABELI_DEMO_HOME:-$ROOT/build/demo-home}"
rm -rf "$DEMO_HOME"
mkdir -p "$DEMO_HOME"
echo "== preparing $DEMO_HOME"
"$BIN/sabeli-admin" --home="$DEMO_HOME" init
echo "== effective settings"
"$BIN/sabeli-admin" --home="$DEMO_HOME" config
