#!/usr/bin/env bash
# Menus opened with the mouse give the keyboard back to the editor however they close: after Escape
# and right after an item is chosen, typed text and arrow keys reach the document (checked on disk).
# A menu chosen by mouse is gone at once, not with the next timer. Screenshots go to $PENWRIGHT_SHOTS.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
trap 'kill "${app:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT
start_xvfb
mkdir -p "$PENWRIGHT_CONFIG_DIR"
: >"$dir/doc.txt"
start_app "$dir/doc.txt"

# The window sits at the top left: the Edit title and its entries are at fixed points.
edit_title() { click_at 62 12; }
# Below the first text line and right of the gutter: nothing there changes but the menu.
menu_area() { import -window "$win" -crop 250x360+60+130 "$1"; }

type_text a
menu_area "$dir/closed.png"
edit_title
shot edit-menu-by-mouse
xdotool key Escape
xdotool type --delay 80 'bc'
xdotool key --delay 80 Left Left
xdotool type --delay 80 'X'
xdotool key --delay 80 ctrl+s
printf 'aXbc' >"$dir/expected"
wait_for_bytes "$dir/doc.txt" "$dir/expected"

# Copy File Path/Name changes nothing drawn inside the menu's area; the menu must be gone in the
# frames that take the click, not with the one-second timer, and the keys typed at once land in the
# document.
edit_title
# The move apart from the click: frames drawn for the move alone must not count as the click's.
send mousemove 112 227
send click 1
menu_area "$dir/chosen.png"
shot after-menu-choice
same_pixels "$dir/closed.png" "$dir/chosen.png" || { echo "the menu stayed drawn after its command ran" >&2; exit 1; }
xdotool type --delay 80 'Y'
xdotool key --delay 80 ctrl+s
printf 'aXYbc' >"$dir/expected"
wait_for_bytes "$dir/doc.txt" "$dir/expected"
stop_app "$app"
app=
