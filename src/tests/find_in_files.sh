#!/usr/bin/env bash
# Find in Files in the real window: a search started from the keyboard and one from the mouse, a
# hit opened from the results panel (typed into and saved), Replace All with its confirmation, and
# a search of /usr/share cancelled from the panel.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
source "$(dirname "$0")/settled_input.sh"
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
second_row=(600 20 0 616)

# By keyboard: the command opens the window with the keyboard in the Find field; Enter searches.
region "$dir/row.rgb" "${second_row[@]}"
press ctrl+shift+f
await_frames
enter 'needle'
press Return
await_change "$dir/row.rgb" "${second_row[@]}"
shot fif-find-form
# The second row is sub/b.txt line 2, column 5: opening it puts the caret before "needle".
click_at 120 626
enter 'X'
press ctrl+s
expect_file "$tree/sub/b.txt" 'first line\n    Xneedle two\n'

# By mouse: the replace form, a replacement typed, Find All, Replace All… and Replace clicked.
press ctrl+shift+r
click_at 410 188
enter 'pin'
# Found again, the second row shows the saved X.
region "$dir/row.rgb" "${second_row[@]}"
click_at 212 365
await_change "$dir/row.rgb" "${second_row[@]}"
shot fif-replace-found
# The confirmation's buttons show below the window.
region "$dir/confirm.rgb" 400 60 250 400
click_at 319 365
await_change "$dir/confirm.rgb" 400 60 250 400
shot fif-replace-confirm
click_at 294 431
shot fif-replaced
expect_file "$tree/a.txt" 'alpha pin\nno hit here\n'
# sub/b.txt is open: its buffer changed, its file did not; the binary file was never a row.
expect_file "$tree/sub/b.txt" 'first line\n    Xneedle two\n'
printf 'needle\0binary' >"$dir/expected"
wait_for_bytes "$tree/c.bin" "$dir/expected"
# A match option checked after the search: Replace All… is disabled again.
click_at 179 314
shot fif-option-changed
click_at 179 314

# A search of /usr/share stopped from the panel's Cancel button.
click_at 378 219
press ctrl+a
enter '/usr/share'
click_at 413 157
press ctrl+a
enter 'e'
# The panel's Cancel button shows while the search runs.
region "$dir/cancel.rgb" 60 24 1032 559
click_at 212 365
await_change "$dir/cancel.rgb" 60 24 1032 559
click_at 1062 571
shot fif-cancelled
quit_app
