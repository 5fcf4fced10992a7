#!/usr/bin/env bash
# Draws the program's icon (res/icons/sabeli.svg, the window icon's design) as
# PNG files of the hicolor sizes into res/icons/hicolor/SIZExSIZE/sabeli.png
# with ImageMagick. The PNG files are kept in the repository; run this after
# changing the design.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
OUT="$ROOT/res/icons/hicolor"
# The drawing is made at 8 times the size and scaled down, which smooths
# its edges at every size.
for size in 16 22 24 32 48 64 128 256; do
  s=$((size * 8))
  mkdir -p "$OUT/${size}x${size}"
  draw="$(awk -v s="$s" 'BEGIN {
    f = s / 64
    printf "fill #2e46a5 circle %g,%g %g,%g ", 32*f, 32*f, 32*f, 0.5*f
    printf "fill #ffc400 circle %g,%g %g,%g ", 23.04*f, 26.88*f, (23.04+11.52)*f, 26.88*f
    printf "circle %g,%g %g,%g ", 40.96*f, 26.88*f, (40.96+11.52)*f, 26.88*f
    printf "fill #ffffff roundrectangle %g,%g %g,%g %g,%g", 17.92*f, 42.24*f, 46.08*f, 48.64*f, 3.2*f, 3.2*f
  }')"
  convert -size "${s}x${s}" xc:none -draw "$draw" -resize "${size}x${size}" \
    -strip -define png:exclude-chunks=date,time "$OUT/${size}x${size}/sabeli.png"
done
echo "icons: $(ls "$OUT" | wc -l) sizes in $OUT"
