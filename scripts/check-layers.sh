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
  [rtf]="base"
  [settings]="base"
  [kb]="base"
  [text]="base"
  [agent]="base"
  [answer]="base kb text"
  [chat]="base platform settings"
  [app]="base platform settings rtf kb text agent answer chat"
  [training]="base platform settings rtf kb text agent answer chat app"
  [panel]="base platform settings rtf kb text agent answer chat app training"
  [launcher]=""
  [widgets]="base rtf"
  [settings/ui]="base settings widgets"
  [training/ui]="base platform settings rtf kb text agent answer chat app training widgets"
  [panel/ui]="base platform settings rtf kb text agent answer chat app training panel widgets training/ui"
  [app/ui]="base platform settings rtf kb text agent answer chat app training panel widgets settings/ui training/ui panel/ui"
  [testing]="base platform chat"
)
# Programs that may use the test stand-ins (besides tests/ and bench/).
TESTING_USERS="tools/chatsim"

failures=0
fail() {
  echo "layers: $*"
  failures=$((failures + 1))
}

# The folder of an included path, into FOLDER: "app/ui/X.h" is in app/ui,
# "app/X.h" in app, "X.h" in none.
folder_of() {
  case "$1" in
    */ui/*) FOLDER="${1%%/ui/*}/ui" ;;
    */*) FOLDER="${1%%/*}" ;;
    *) FOLDER="" ;;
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

# 1. Includes of the library folders (one grep over all of them).
sources=()
for folder in "${!MAY_USE[@]}"; do
  [ -d "$folder" ] || continue
  for file in "$folder"/*.h "$folder"/*.cpp; do
    [ -e "$file" ] && sources+=("$file")
  done
done
if ((${#sources[@]})); then
  while IFS= read -r hit; do
    file="${hit%%:*}"
    line="${hit#*:}"
    folder_of "$file"
    from="$FOLDER"
    if [[ "$line" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]*)\" ]]; then
      target="${BASH_REMATCH[1]}"
      folder_of "$target"
      to="$FOLDER"
      [ -n "$to" ] || continue
      if [ -z "${MAY_USE[$to]+set}" ]; then
        fail "$file includes \"$target\", which is in no library folder"
      elif ! allowed "$from" "$to"; then
        fail "$file ($from) includes \"$target\" ($to)"
      fi
    else
      # Widget headers stay in the window folders.
      case "$from" in
        widgets | */ui) ;;
        *) fail "$file ($from) includes a widget header: $line" ;;
      esac
    fi
  done < <(grep -HE '^[[:space:]]*#[[:space:]]*include[[:space:]]*("|<(QtWidgets/|QtGui/)?Q(Widget|Dialog|Application|MainWindow|MessageBox|PushButton|Label|Painter|Pixmap|Icon|SystemTrayIcon)\b)' "${sources[@]}" || true)
fi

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
done < <(find . \( -name 'build*' -o -name '.git' \) -prune -o \( -name '*.h' -o -name '*.cpp' \) -print |
  sed 's#^\./##' | xargs -r grep -En '^[[:space:]]*#[[:space:]]*include[[:space:]]*"testing/' /dev/null || true)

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
