#!/usr/bin/env bash
# Set-up, then the robot's main job on a demonstration home folder
# (scripts/demo-run.sh): buyers write, the robot answers, all is shown.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
bash scripts/setup.sh >/dev/null
BIN="$ROOT/build/bin" exec bash scripts/demo-run.sh
