#!/usr/bin/env bash
# Checks the links and pictures of README.md and docs/*.md: every relative
# target exists, and a "#part" names a heading of its document (as the
# heading's anchor is made: lower case, punctuation dropped, blanks as "-").
# Addresses of the web are not fetched. Prints each broken link and exits 1
# when there is one.
#
#   scripts/check-doc-links.sh [SOURCE_ROOT]
set -euo pipefail
ROOT="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
cd "$ROOT"
export LC_ALL=C.UTF-8

failures=0
fail() {
  echo "docs: $*"
  failures=$((failures + 1))
}

# The anchors of a document's headings, one a line.
anchors() {
  sed -n 's/^#\{1,6\}[[:space:]]\{1,\}//p' "$1" | tr '[:upper:]' '[:lower:]' |
    sed -e 's/[^[:alnum:] _-]//g' -e 's/ /-/g'
}

documents=(README.md)
for file in docs/*.md; do
  [ -e "$file" ] && documents+=("$file")
done

for doc in "${documents[@]}"; do
  [ -e "$doc" ] || continue
  dir="$(dirname "$doc")"
  # Inline links and pictures, "[text](target)" or "![text](target)",
  # outside code spans.
  while IFS= read -r hit; do
    line="${hit%%:*}"
    target="${hit#*:}"
    target="${target#*](}"
    target="${target%)}"
    target="${target%% *}" # a title after the target
    case "$target" in
      http://* | https://* | mailto:*) continue ;;
    esac
    path="${target%%#*}"
    part=""
    [[ "$target" == *"#"* ]] && part="${target#*#}"
    if [ -n "$path" ]; then
      file="$dir/$path"
      if [ ! -e "$file" ]; then
        fail "$doc:$line: $target: no such file"
        continue
      fi
    else
      file="$doc"
    fi
    if [ -n "$part" ] && [[ "$file" == *.md ]] && ! anchors "$file" | grep -qxF -- "$part"; then
      fail "$doc:$line: $target: no heading \"$part\" in $file"
    fi
  done < <(sed 's/`[^`]*`//g' "$doc" | grep -noE '\]\([^)[:space:]]+( "[^"]*")?\)' || true)
done

if ((failures)); then
  echo "docs: $failures broken link(s)"
  exit 1
fi
echo "docs: every link and picture of README.md and docs/ is there"
