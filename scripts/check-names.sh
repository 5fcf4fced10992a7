#!/usr/bin/env bash
# Checks the naming rule of docs/naming.md where a script can see it: no
# MFC-style class prefixes, files named in the tree's style, and functions in
# camelCase. Prints each violation and exits 1 when there is one.
#
#   scripts/check-names.sh [SOURCE_ROOT]
set -euo pipefail
ROOT="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
cd "$ROOT"

# Names a framework or a foreign interface calls, spelled its way.
FRAMEWORK_NAMES='SetUp|TearDown|SetUpTestSuite|TearDownTestSuite|PrintTo|Dll[A-Za-z]+'

failures=0
fail() {
  echo "names: $*"
  failures=$((failures + 1))
}

sources() {
  find . -path ./build -prune -o -path './build-*' -prune -o -path ./fuzz/corpus -prune -o \
    \( -name '*.h' -o -name '*.cpp' \) -print | sed 's|^\./||' | sort
}

# Types declared anywhere: a name that is a type may stand where a function
# would (constructors, conversion operators).
TYPES="$(sources | xargs grep -ohE '\b(class|struct|enum( class)?)\s+[A-Z][A-Za-z0-9_]*' 2>/dev/null |
  awk '{print $NF}' | sort -u)"
is_type() { grep -qxF "$1" <<<"$TYPES"; }

while IFS= read -r file; do
  base="$(basename "$file")"
  # Files: PascalCase, or a program's entry point, or a test, benchmark or
  # fuzz target.
  case "$base" in
    main.cpp | test_*.cpp | test_*.h | bench_*.cpp | bench_*.h | fuzz_*.cpp | fuzz_*.h) ;;
    [A-Z]*) [[ "$base" =~ ^C[A-Z][a-z] ]] && fail "$file: a file named with a class prefix" ;;
    *) fail "$file: file names are PascalCase (or main.cpp, test_*, bench_*, fuzz_*)" ;;
  esac

  # Classes without the MFC prefix or the Dlg abbreviation.
  while IFS= read -r hit; do
    fail "$file:${hit%%:*}: class with a prefix or Dlg: ${hit#*:}"
  done < <(grep -nE '^\s*(class|struct)\s+(C[A-Z][a-z][A-Za-z0-9_]*|[A-Za-z0-9_]*Dlg)\b' "$file" || true)

  # Functions: a name in PascalCase followed by "(" where it is defined or
  # declared with a return type before it, and is not a type.
  while IFS= read -r hit; do
    name="$(sed -E 's/^[0-9]+:(.*[^A-Za-z0-9_:])?([A-Za-z0-9_]+::)?([A-Z][a-z][A-Za-z0-9_]*)\s*\(.*/\3/' <<<"$hit")"
    [[ "$name" =~ ^($FRAMEWORK_NAMES)$ ]] && continue
    is_type "$name" && continue
    fail "$file:${hit%%:*}: function $name is not camelCase"
  done < <(grep -nE '^\s*([A-Za-z_][A-Za-z0-9_:<>,]*[*&]?\s+)+[*&]?([A-Za-z0-9_]+::)?[A-Z][a-z][A-Za-z0-9_]*\s*\(' "$file" |
    grep -vE '^[0-9]+:\s*(return|else|case|new|delete|throw|using|typedef|emit|#)\b' || true)
done < <(sources)

if [ "$failures" -gt 0 ]; then
  echo "names: $failures violation(s); the rule is docs/naming.md"
  exit 1
fi
echo "names: every file, class and function follows docs/naming.md"
