#!/usr/bin/env bash
# Every rendered icon PNG is 8-bit RGBA at 16 or 32 pixels, as pngcheck reads it.
set -euo pipefail
dir=$1
pngs=("$dir"/*.png)
# One pngcheck for all: its report on each file starts with a "File: NAME (" line.
declare -A report
current=
while IFS= read -r line; do
  if [[ $line == "File: "* ]]; then
    current=${line#File: }
    current=${current% (*}
  fi
  [ -z "$current" ] || report[$current]+="$line"$'\n'
done < <(pngcheck -v "${pngs[@]}" || true)
count=0
for png in "${pngs[@]}"; do
  out=${report[$png]-}
  case $png in
    *@2x.png) size=32 ;;
    *) size=16 ;;
  esac
  [[ $out == *"$size x $size image, 32-bit RGB+alpha, non-interlaced"* ]] || { echo "bad: $out"; exit 1; }
  [[ $'\n'$out == *$'\n'"No errors detected"* ]] || { echo "bad: $out"; exit 1; }
  count=$((count + 1))
done
# 28 rows at two densities, and the four signs' dark images.
[ "$count" -eq $((28 * 2 + 4 * 2)) ] || { echo "expected 64 PNGs, found $count"; exit 1; }
echo "ok: $count PNGs"
