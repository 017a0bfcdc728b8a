#!/usr/bin/env bash
# Every rendered icon PNG is 8-bit RGBA at 16 or 32 pixels, as pngcheck reads it.
set -euo pipefail
dir=$1
count=0
for png in "$dir"/*.png; do
  out=$(pngcheck -v "$png")
  case $png in
    *@2x.png) size=32 ;;
    *) size=16 ;;
  esac
  grep -q "$size x $size image, 32-bit RGB+alpha, non-interlaced" <<<"$out" || { echo "bad: $out"; exit 1; }
  grep -q "^No errors detected" <<<"$out" || { echo "bad: $out"; exit 1; }
  count=$((count + 1))
done
# 28 rows at two densities, and the four signs' dark images.
[ "$count" -eq $((28 * 2 + 4 * 2)) ] || { echo "expected 64 PNGs, found $count"; exit 1; }
echo "ok: $count PNGs"
