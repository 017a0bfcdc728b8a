#!/usr/bin/env bash
# Find in Files in the real window: a search started from the keyboard and one from the mouse, a
# hit opened from the results panel (typed into and saved), Replace All with its confirmation, and
# a search of /usr/share cancelled from the panel.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
trap 'kill "${app:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT
start_xvfb
tree="$dir/tree"
mkdir -p "$tree/sub"
printf 'alpha needle\nno hit here\n' >"$tree/a.txt"
printf 'first line\n    needle two\n' >"$tree/sub/b.txt"
printf 'needle\0binary' >"$tree/c.bin"
cd "$tree"
start_app
# The window's pieces sit where the window puts them: the Find In Files window at (160, 110), the
# results panel's first row at y 602, one row every 24 points.

# By keyboard: the command opens the window with the keyboard in the Find field; Enter searches.
keys ctrl+shift+f
xdotool type --delay 60 'needle'
keys Return
sleep 1
shot fif-find-form
# The second row is sub/b.txt line 2, column 5: opening it puts the caret before "needle".
click 120 626
xdotool type --delay 60 'X'
keys ctrl+s
expect_file "$tree/sub/b.txt" 'first line\n    Xneedle two\n'

# By mouse: the replace form, a replacement typed, Find All, Replace All… and Replace clicked.
keys ctrl+shift+r
click 410 188
xdotool type --delay 60 'pin'
click 212 365
sleep 1
shot fif-replace-found
click 319 365
shot fif-replace-confirm
click 294 431
shot fif-replaced
expect_file "$tree/a.txt" 'alpha pin\nno hit here\n'
# sub/b.txt is open: its buffer changed, its file did not; the binary file was never a row.
expect_file "$tree/sub/b.txt" 'first line\n    Xneedle two\n'
printf 'needle\0binary' >"$dir/expected"
wait_for_bytes "$tree/c.bin" "$dir/expected"
# A match option checked after the search: Replace All… is disabled again.
click 179 314
shot fif-option-changed
click 179 314

# A search of /usr/share stopped from the panel's Cancel button.
click 378 219
keys ctrl+a
xdotool type --delay 20 '/usr/share'
click 413 157
keys ctrl+a
xdotool type --delay 60 'e'
xdotool mousemove --sync 212 365 click 1 sleep 0.3 mousemove --sync 1062 571 click 1
sleep 1.5
shot fif-cancelled
quit_app
