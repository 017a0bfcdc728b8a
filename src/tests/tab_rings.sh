#!/usr/bin/env bash
# Tab rings by keyboard in the window, the document compared byte for byte after each route. Tabs and
# Shift+Tabs typed 0.12 s apart round the replace bar, however slow the frames that read them: each
# moves the keyboard one stop, so that the letter typed after them lands in With and Replace All
# replaces what the Find field holds. The output panel's ring while a tool runs: Copy, Clear, the
# close button and the running indicator's Stop, then Copy again; once Enter has stopped the tool
# the keyboard stays in the panel's ring, and no Tab reaches the text.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
begin_window_test
write_shortcuts view.toolbars-windows.output-window Ctrl+Alt+5
export PENWRIGHT_DEBUG_EVENTS=$PENWRIGHT_DEBUG_FRAMES
cat >"$conf/automation.json" <<'JSON'
{"version": 1, "tools": {"tools": [{"name": "Unused", "command": "true"}, {"name": "Nap", "command": "/bin/sleep", "args": "30", "output": "OutputWindow"}]}}
JSON
# Tabs (or Shift+Tabs) sent in one go, 0.12 s apart, and waited for until the window has read them.
tabs() {
  local count
  count=$(frames_drawn)
  xdotool key --delay 120 $(printf "$1 %.0s" $(seq "$2"))
  frames_past "$count"
}

# [SECTION] The replace bar's ring from Find: Find, its arrows, the dialect, Aa, W, Wrap, Sel, the
# close button, With, Replace, Skip and Replace All; 22 Tabs reach With, 17 Shift+Tabs too.
printf 'a fox b fox\n' >"$dir/a.txt"
start_app "$dir/a.txt"
press ctrl+h
type_text fox
tabs Tab 22
type_text X
press Tab Tab Tab space Escape ctrl+s
expect_file "$dir/a.txt" 'a X b X\n' || fail "22 Tabs from Find did not reach With"
press ctrl+h
type_text X
tabs shift+Tab 17
type_text Y
press Tab Tab Tab space Escape ctrl+s
expect_file "$dir/a.txt" 'a Y b Y\n' || fail "17 Shift+Tabs from Find did not reach With"

# [SECTION] The output panel's ring with the indicator's Stop, pressed by Enter after a full round;
# the panel's first row shows "Stopped" then, and is empty again once Clear is pressed. The points
# are those of the 1120 x 760 window: the panel's heading, its first row and the indicator.
heading=300x20+0+572
rows=400x20+0+604
indicator=200x40+900+688
as_before() { ! pixels_changed "$1" "$dir/$1.rgb"; }
# A busy X server may show the frame from before the input for a while: each reference is taken once
# the screen shows what came before it.
window_pixels "$heading" "$dir/$heading.rgb"
press ctrl+alt+5
eventually pixels_changed "$heading" "$dir/$heading.rgb" || fail "the output panel did not show"
window_pixels "$rows" "$dir/$rows.rgb"
window_pixels "$indicator" "$dir/$indicator.rgb"
press ctrl+shift+1
eventually pixels_changed "$indicator" "$dir/$indicator.rgb" || fail "the tool's indicator did not show"
click_at 28 580
press Tab Tab Tab Tab Tab Tab Tab Tab Return
eventually as_before "$indicator" || fail "Enter on the indicator's Stop left the tool running"
eventually pixels_changed "$rows" "$dir/$rows.rgb" || fail "the panel does not say the tool stopped"
shot stopped-by-keyboard
# The keyboard went on to Copy: the next Tab reaches Clear, which empties the panel.
press Tab Return
eventually as_before "$rows" || fail "the Tab after Stop did not reach Clear"
press Tab Tab Tab Escape
type_text e
press ctrl+s
expect_file "$dir/a.txt" 'a Y b Ye\n' || fail "a Tab after Stop reached the text"
quit_app
