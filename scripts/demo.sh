#!/usr/bin/env bash
# Set-up, then the robot's main job on a demonstration home folder
# (scripts/demo-run.sh): buyers write, the robot answers, all is shown.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
mkdir -p build
if ! bash scripts/setup.sh >build/setup.log 2>&1; then
    tail -n 40 build/setup.log >&2
    echo "demo: set-up failed; the whole output is in build/setup.log" >&2
    exit 1
fi
BIN="$ROOT/build/bin" exec bash scripts/demo-run.sh
