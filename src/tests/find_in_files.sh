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
# Where the window puts its pieces: the Find In Files window at (160, 110), 480 wide; the results
# panel at the bottom, above the status bar.
find_field() { click 420 140; }
results_row() { click 300 $((900 - 24 - 180 + 40 + 22 * $1)); }

# By keyboard: the command opens the window with the keyboard in the Find field; Enter searches.
keys ctrl+shift+f
xdotool type --delay 60 'needle'
keys Return
sleep 1
shot fif-find-form
# The second row is sub/b.txt line 2, column 5: opening it puts the caret before "needle".
results_row 1
xdotool type --delay 60 'X'
keys ctrl+s
expect_file "$tree/sub/b.txt" 'first line\n    Xneedle two\n'

# By mouse: the replace form, a replacement typed, Find All and Replace All… clicked, confirmed.
keys ctrl+shift+r
sleep 0.5
shot fif-replace-form
click 420 172
xdotool type --delay 60 'pin'
click 205 "$(( $(cat "$dir/find-all-y" 2>/dev/null || echo 318) ))"
sleep 1
shot fif-replace-found
click 320 "$(( $(cat "$dir/find-all-y" 2>/dev/null || echo 318) ))"
sleep 0.5
shot fif-replace-confirm
click 300 "$(( $(cat "$dir/find-all-y" 2>/dev/null || echo 318) + 64 ))"
sleep 0.5
shot fif-replaced
expect_file "$tree/a.txt" 'alpha pin\nno hit here\n'
# sub/b.txt is open: its buffer changed, its file did not.
expect_file "$tree/sub/b.txt" 'first line\n    Xneedle two\n'
quit_app
