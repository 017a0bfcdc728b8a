#!/usr/bin/env bash
# Insert Color, ASCII Table and Tag List in the real window, bound to chords: #336699 inserted by
# Enter, rgb(51, 102, 153) by a click; the ASCII Table's arrows from code 0 reach 9, whose Enter
# inserts a tab, and a click on 233 at the table's end inserts C3 A9; Tag List's Paragraph wraps the
# selected "abc" by Enter, the text typed after Escape landing before "</p>".
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
begin_window_test
write_shortcuts edit.insert.insert-color Ctrl+Alt+1 view.toolbars-windows.ascii-table Ctrl+Alt+2 \
  view.toolbars-windows.tag-list Ctrl+Alt+3
printf '\n' >"$dir/a.txt"

start_app "$dir/a.txt"
press ctrl+alt+1
await_frames
await_frames
shot insert-color
press Return
type_text " "
press ctrl+alt+1
await_frames
shot insert-color-again
# The window first opens in the middle: "Insert rgb()" right of "Insert #RRGGBB" under the picker.
click_at 567 538
type_text " "
press ctrl+s
expect_file "$dir/a.txt" '#336699 rgb(51, 102, 153) \n' || fail "the colour texts were not inserted"

press ctrl+alt+2
await_frames
await_frames
shot insert-ascii
# Code 9: row 2 of four codes a row, column 1; its picture is shown, the tab itself inserted.
press Down Down Right Return
# The wheel takes the table to its end, where a click on 233 inserts it.
send mousemove 560 400
for _ in $(seq 12); do send click 5; done
await_frames
shot insert-ascii-end
click_at 470 494
press Escape ctrl+s
expect_file "$dir/a.txt" '#336699 rgb(51, 102, 153) \t\303\251\n' || fail "the ASCII Table did not insert a tab, then C3 A9"

press End Return
type_text "abc"
press shift+Home ctrl+alt+3
await_frames
await_frames
shot insert-tags
press Return Escape
type_text "1"
await_frames
shot insert-tags-done
press ctrl+s
expect_file "$dir/a.txt" '#336699 rgb(51, 102, 153) \t\303\251\n<p>abc1</p>\n' ||
  fail "Paragraph did not wrap abc with the caret before </p>"
quit_app
