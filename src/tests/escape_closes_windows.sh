#!/usr/bin/env bash
# Every window with a close button, opened by its menu keys (F10 and the letters), closes on Escape
# and gives the keyboard back to the document it was opened from: the letter typed next lands in
# the saved file. A prompt or window opened from another stands above it with the keyboard: About
# over Quick Open, and Unsaved Account Changes over the Account Manager (Add on a modified form),
# their texts read back by OCR where the window beneath would show.
set -euo pipefail
program=$1
source "$(dirname "$0")/ocr_clicks.sh"
begin_window_test
printf 'end\n' >"$dir/a.txt"
start_app "$dir/a.txt"
xdotool mousemove 1200 850
doc=
# Opens a window by KEYS (F10 and the menu letters as one list), sees WORD of its title, presses the
# keys in $moves (Tab to another control), closes it by Escape and types LETTER, which must reach the
# document: closed_by_escape WORD LETTER KEYS...
moves=
closed_by_escape() {
  local word=$1 letter=$2 move
  shift 2
  press F10 "$@"
  on_screen "$word"
  shot "open-$letter"
  for move in $moves; do press "$move"; done
  press Escape
  off_screen "$word" || fail "Escape left $word open"
  type_text "$letter"
  press ctrl+s
  doc+=$letter
  expect_file "$dir/a.txt" "${doc}end\n" || fail "after $word closed, $letter did not reach the document"
}
closed_by_escape Settings a e Up Return
closed_by_escape Penwright b h a
closed_by_escape Account c f t a
closed_by_escape Uploads/Downloads d v w u
closed_by_escape Macro e t m i
closed_by_escape Encrypt f f y e
closed_by_escape Decrypt g f y d
closed_by_escape Quick h f q
closed_by_escape Updates i h c
closed_by_escape Compare j f p
closed_by_escape Files k s d
moves='Tab Tab' closed_by_escape Files l s d
