#!/usr/bin/env bash
# Generated data that home folders copy: build/data/dict.db, the word
# dictionary made from jieba's word list (Debian's python3-jieba).
# Built once; rebuilt only when the word list is newer than it.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
SOURCE="${SABELI_DICT_SOURCE:-/usr/lib/python3/dist-packages/jieba/dict.txt}"
TARGET=build/data/dict.db
mkdir -p build/data
if [ -f "$TARGET" ] && [ ! "$SOURCE" -nt "$TARGET" ]; then
  exit 0
fi
echo "data: building $TARGET from $SOURCE"
build/bin/sabeli-dictgen "$SOURCE" "$TARGET"
