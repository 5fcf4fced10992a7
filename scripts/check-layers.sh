#!/usr/bin/env bash
# Checks that every include points down the layers, and that the libraries
# of CMakeLists.txt link only what the same table allows. Prints each
# violation and exits 1 when there is one.
#
#   scripts/check-layers.sh [SOURCE_ROOT]
set -euo pipefail
ROOT="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
cd "$ROOT"

# folder -> the folders it may include (besides itself).
declare -A MAY_USE=(
  [base]=""
  [platform]="base"
  [settings]="base"
  [kb]="base"
  [text]="base"
  [agent]="base"
  [answer]="base kb text"
  [chat]="base platform settings"
  [app]="base platform settings kb text agent answer chat"
  [training]="base platform settings kb text agent answer chat app"
  [panel]="base platform settings kb text agent answer chat app"
  [launcher]="base"
  [widgets]="base"
  [settings/ui]="base settings widgets"
  [training/ui]="base platform settings kb text agent answer chat app training widgets"
  [panel/ui]="base platform settings kb text agent answer chat app panel widgets"
  [app/ui]="base platform settings kb text agent answer chat app training panel widgets settings/ui training/ui panel/ui"
  [testing]="base platform chat"
)
# Programs that may use the test stand-ins (besides tests/ and bench/).
TESTING_USERS="tools/chatsim"

failures=0
fail() {
  echo "layers: $*"
  failures=$((failures + 1))
}

# The folder a source file or an included path belongs to: "app/ui/X.h" is
# in app/ui, "app/X.h" in app.
folder_of() {
  local path="$1"
  case "$path" in
    */ui/*) echo "${path%%/ui/*}/ui" ;;
    */*) echo "${path%%/*}" ;;
    *) echo "" ;;
  esac
}

allowed() {
  local from="$1" to="$2" f
  [ "$from" = "$to" ] && return 0
  for f in ${MAY_USE[$from]}; do
    [ "$f" = "$to" ] && return 0
  done
  return 1
}

# 1. Includes of the library folders.
for folder in "${!MAY_USE[@]}"; do
  [ -d "$folder" ] || continue
  for file in "$folder"/*.h "$folder"/*.cpp; do
    [ -e "$file" ] || continue
    while IFS= read -r target; do
      to="$(folder_of "$target")"
      [ -n "$to" ] || continue
      if [ -z "${MAY_USE[$to]+set}" ]; then
        fail "$file includes \"$target\", which is in no library folder"
      elif ! allowed "$folder" "$to"; then
        fail "$file ($folder) includes \"$target\" ($to)"
      fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
    # Widget headers stay in the window folders.
    case "$folder" in
      widgets | */ui) ;;
      *)
        if grep -Eq '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(QtWidgets/|QtGui/)?Q(Widget|Dialog|Application|MainWindow|MessageBox|PushButton|Label|Painter|Pixmap|Icon|SystemTrayIcon)\b' "$file"; then
          fail "$file ($folder) includes a widget header"
        fi
        ;;
    esac
  done
done

# 2. The stand-ins for tests are linked by tests, bench and chatsim only.
while IFS= read -r hit; do
  file="${hit%%:*}"
  case "$file" in
    tests/* | bench/* | testing/*) continue ;;
  esac
  ok=0
  for user in $TESTING_USERS; do
    case "$file" in "$user"/*) ok=1 ;; esac
  done
  [ "$ok" = 1 ] || fail "$file includes a test stand-in: ${hit#*:}"
done < <(grep -rEn --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"testing/' . 2>/dev/null | sed 's#^\./##' | grep -v '^build' || true)

# 3. The libraries of CMakeLists.txt: each links only the libraries of the
#    folders it may use (plus outside libraries).
while IFS= read -r line; do
  folder="$(sed -E 's/^sabeli_library\(([^ )]+).*/\1/' <<<"$line")"
  if [ -z "${MAY_USE[$folder]+set}" ]; then
    fail "CMakeLists.txt: library folder $folder is not in the table"
    continue
  fi
  for lib in $(grep -oE '\bsabeli_[a-z_]+\b' <<<"${line#*(}"); do
    dep="${lib#sabeli_}"
    dep="${dep/_ui/\/ui}"
    allowed "$folder" "$dep" || fail "CMakeLists.txt: $folder links $lib"
  done
done < <(sed -n '/^sabeli_library(/{:a;/)/!{N;ba};s/\n/ /g;p}' CMakeLists.txt)

if ((failures)); then
  echo "layers: $failures violation(s)"
  exit 1
fi
echo "layers: every include and link points down"
