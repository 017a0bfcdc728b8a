#!/usr/bin/env bash
# Select Range, Set Column Marker and Bookmarks in the real window, bound to chords. Select Range by
# keyboard from (2, 3) to (5, 999) typed over the caret's place, Shift+Delete cutting what it selected;
# 0 and line 11 refused with the window kept, then a click on Select. The column marker 72 typed and
# set in config.toml, 1001 refused. Two bookmarks by Ctrl+D; a click on the second's link and a typed
# marker lands at its column 1; Delete removes the first row.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
begin_window_test
write_shortcuts edit.select.select-range Ctrl+Alt+1 view.column-markers.set-column-markers Ctrl+Alt+2 \
  search.edit-bookmarks Ctrl+Alt+3
printf 'l1\nl2-abcdef\nl3\nl4\nl5-end\nl6\nl7\nl8\nl9\nl10\n' >"$dir/a.txt"

start_app "$dir/a.txt"
press ctrl+alt+1
await_frames
await_frames
shot nav-select-range
type_text "2"
press Tab
type_text "3"
press Tab
type_text "5"
press Tab
type_text "999"
press Return
await_frames
shot nav-select-range-done
press Delete ctrl+s
expect_file "$dir/a.txt" 'l1\nl2\nl6\nl7\nl8\nl9\nl10\n' || fail "Select Range did not select from (2, 3) to (5, 999)"
# From the caret's (2, 3): 0 is refused and so is line 11, each leaving the window with its texts and
# From line selected again, so the next digits replace it; then From line 1 and a click on Select.
press ctrl+alt+1
await_frames
type_text "0"
press Return
await_frames
shot nav-select-range-zero
type_text "11"
press Return
await_frames
shot nav-select-range-outside
type_text "1"
# The window is centred: Select sits under the grid.
click_at 494 430
type_text "X"
press ctrl+s
expect_file "$dir/a.txt" 'l1X\nl6\nl7\nl8\nl9\nl10\n' || fail "the clicked Select did not select from (1, 3) to (2, 3)"

press ctrl+alt+2
await_frames
shot nav-column-marker
type_text "1001"
press Return
await_frames
shot nav-column-marker-refused
grep -q column_guide "$conf/config.toml" && fail "1001 was stored"
type_text "72"
press Return
eventually grep -q "column_guide = 72" "$conf/config.toml" || { shot nav-column-marker-missing; cat "$conf/config.toml" >&2; fail "the column marker 72 is not in config.toml"; }
await_frames
shot nav-column-marker-set

press ctrl+Home ctrl+d Down Down ctrl+d ctrl+alt+3
await_frames
shot nav-bookmarks
# The window first opens in the middle: the links at the left, the Delete buttons after the previews.
click_at 333 405
type_text "M"
click_at 547 378
await_frames
shot nav-bookmarks-deleted
# Toggled closed and open again, the one row left has the keyboard: its name typed after Tab, then
# Shift+Tab and Enter go to its line.
press ctrl+alt+3 ctrl+alt+3
await_frames
press Tab
type_text "top"
press shift+Tab Return
type_text "N"
await_frames
shot nav-bookmarks-named
press ctrl+s
expect_file "$dir/a.txt" 'l1X\nl6\nNMl7\nl8\nl9\nl10\n' || fail "the bookmark links did not go to line 3, column 1"
quit_app
