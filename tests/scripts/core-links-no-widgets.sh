#!/usr/bin/env bash
# The programs of the core and the core tests must not need Qt Widgets or
# Qt Gui: the headless robot runs where no display library is installed.
set -euo pipefail
BIN="$1"
status=0
for program in sabeli-admin agentsim sabeli-dictgen sabeli_tests; do
  file="$BIN/$program"
  [ -e "$file" ] || file="$BIN/../tests/$program"
  if [ ! -e "$file" ]; then
    echo "FAIL: $program not built"; status=1; continue
  fi
  needed="$(readelf -d "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')"
  if grep -Eq 'libQt6(Widgets|Gui)' <<<"$needed"; then
    echo "FAIL: $program needs $(grep -E 'libQt6(Widgets|Gui)' <<<"$needed" | tr '\n' ' ')"
    status=1
  fi
  grep -q 'libQt6Core' <<<"$needed" || { echo "FAIL: $program: no Qt at all? $needed"; status=1; }
done
[ "$status" = 0 ] && echo "the core programs need no widget library"
exit "$status"
