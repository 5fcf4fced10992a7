#!/usr/bin/env bash
# Checks that every include points down the layers. The layers are the
# sabeli_library(...) calls of CMakeLists.txt, lowest first, and nothing
# else: a library folder may include its own folder and the folders CMake
# lets it see (the libraries it links, and what those pass on PUBLIC), and a
# library may link only the libraries declared before it. Widget headers
# stay in the window folders, and the test stand-ins in the programs that
# test. Prints each violation and exits 1 when there is one.
#
#   scripts/check-layers.sh [SOURCE_ROOT]          check
#   scripts/check-layers.sh --table [SOURCE_ROOT]  print what each folder may include
set -euo pipefail
TABLE=0
if [ "${1:-}" = --table ]; then
  TABLE=1
  shift
fi
ROOT="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
cd "$ROOT"
# Programs that may use the test stand-ins (besides tests/ and bench/).
TESTING_USERS="tools/chatsim"

failures=0
fail() {
  echo "layers: $*"
  failures=$((failures + 1))
}

# 1. The link lines: each sabeli_library(FOLDER [SHARED] [PUBLIC ...]
#    [PRIVATE ...]) call, and target_link_libraries(sabeli_NAME ...) calls
#    that add to one, as "folder" -> its public and its private libraries.
declare -A FOLDER_OF  # library name -> folder
declare -A PUBLIC_OF  # folder -> folders it links PUBLIC
declare -A PRIVATE_OF # folder -> folders it links PRIVATE
declare -A RANK       # folder -> its place in ORDER
ORDER=()              # folders, lowest first

# Adds the library links of a call's arguments ("PUBLIC a PRIVATE b ...") to
# FOLDER; a library not declared before FOLDER is a link up the layers.
add_links() {
  local folder="$1" scope=PUBLIC word dep
  shift
  for word in "$@"; do
    case "$word" in
      PUBLIC | INTERFACE) scope=PUBLIC ;;
      PRIVATE) scope=PRIVATE ;;
      sabeli_*)
        dep="${FOLDER_OF[$word]:-}"
        if [ -z "$dep" ] || ((RANK[$dep] >= RANK[$folder])); then
          fail "CMakeLists.txt: $folder links $word, which is not declared before it"
        elif [ "$scope" = PUBLIC ]; then
          PUBLIC_OF[$folder]+=" $dep"
        else
          PRIVATE_OF[$folder]+=" $dep"
        fi
        ;;
    esac
  done
}

while IFS= read -r call; do
  args="${call#*(}"
  args="${args%)*}"
  read -ra words <<<"$args"
  if [[ "$call" == sabeli_library* ]]; then
    folder="${words[0]}"
    FOLDER_OF["sabeli_${folder//\//_}"]="$folder"
    RANK[$folder]=${#ORDER[@]}
    ORDER+=("$folder")
    PUBLIC_OF[$folder]=""
    PRIVATE_OF[$folder]=""
    add_links "$folder" "${words[@]:1}"
  else
    folder="${FOLDER_OF[${words[0]}]:-}"
    [ -n "$folder" ] && add_links "$folder" "${words[@]:1}"
  fi
done < <(sed -n '/^[[:space:]]*\(sabeli_library\|target_link_libraries\)(/{:a;/)/!{N;ba};s/\n/ /g;s/^[[:space:]]*//;p}' CMakeLists.txt)

# What FOLDER passes on to whoever links it: itself and, through its PUBLIC
# links, what they pass on.
passed_on() {
  local folder="$1" dep
  echo "$folder"
  for dep in ${PUBLIC_OF[$folder]}; do
    passed_on "$dep"
  done
}

declare -A MAY_USE # folder -> the folders it may include (besides itself)
for folder in "${ORDER[@]}"; do
  MAY_USE[$folder]="$(for dep in ${PUBLIC_OF[$folder]} ${PRIVATE_OF[$folder]}; do passed_on "$dep"; done |
    sort -u | tr '\n' ' ')"
  MAY_USE[$folder]="${MAY_USE[$folder]% }"
done

if [ "$TABLE" = 1 ]; then
  echo "| folder | may include (besides itself) |"
  echo "|---|---|"
  for folder in "${ORDER[@]}"; do
    echo "| \`$folder/\` | ${MAY_USE[$folder]:-nothing of the other layers} |"
  done
  exit $((failures > 0))
fi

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

# 2. Includes of the library folders (one grep over all of them).
sources=()
for folder in "${ORDER[@]}"; do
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
        fail "$file ($from) includes \"$target\" ($to), a library $from does not link"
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

# 3. The stand-ins for tests are linked by tests, bench and chatsim only.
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

if ((failures)); then
  echo "layers: $failures violation(s)"
  exit 1
fi
echo "layers: every include and link points down"
