#!/usr/bin/env bash
# A selection that starts at column 1 of a line paints nothing on the line above it: the area after
# the first line's text, where its line-break cell is painted when selected, looks the same before
# and after selecting the second line. Screenshots go to $PENWRIGHT_SHOTS when set.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
source "$(dirname "$0")/settled_input.sh"
trap 'kill "${app:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT
start_xvfb
mkdir -p "$PENWRIGHT_CONFIG_DIR"
printf 'abc\ndef\nghi\n' >"$dir/doc.txt"
start_app "$dir/doc.txt"

# The first text line runs at y 92 to 106 of the window; "abc" ends before x 80.
after_line_one() { import -window "$win" -crop 70x14+78+92 "$1"; }
press Down
after_line_one "$dir/before.png"
press shift+Down
after_line_one "$dir/after.png"
shot selection-from-column-one
same_pixels "$dir/before.png" "$dir/after.png" ||
  { echo "selecting the second line painted the first line's break" >&2; exit 1; }
# Selecting from the end of the first line does paint its break cell, so the check sees that area.
press Up Up End shift+Down
after_line_one "$dir/break.png"
! same_pixels "$dir/before.png" "$dir/break.png" ||
  { echo "a selected line break is not painted where the check looks" >&2; exit 1; }
stop_app "$app"
app=
