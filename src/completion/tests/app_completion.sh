#!/usr/bin/env bash
# Word completion in the real program. By keyboard alone: Ctrl+Space after "al" under "alpha
# alphabet alpha alpine", Down and Enter give alphabet; Escape closes the popup and Enter then breaks
# the line. By mouse: a click on a row inserts its word, and typing goes on in the text. In a C file
# "con" is offered const, constexpr and continue. The saved files tell what was inserted.
set -euo pipefail
program=$1
source "$(dirname "$0")/../../tests/xvfb_env.sh"
source "$(dirname "$0")/../../tests/settled_input.sh"
begin_window_test
file="$dir/words.txt"
printf 'alpha alphabet alpha alpine\n' >"$file"

# The popup's highlighted first row, in the theme's selection colour, read down one column of
# pixels: the screen y of its top, or nothing while no popup is drawn.
popup_top() {
  import -window "$win" -crop 1x500+200+90 +repage -depth 8 txt:- |
    awk -F'[ ,:]+' '/#DFDDF3/ && !seen { print $2 + 90; seen = 1 }'
}
await_popup() {
  for _ in $(seq 50); do
    top=$(popup_top)
    [ -n "$top" ] && return 0
    pause 0.1
  done
  shot completion-missing
  fail "no popup showed"
}
row_height=18

start_app "$file"
press ctrl+End
enter al
press ctrl+space
await_popup
shot completion-open
press Down Return
enter ' al'
press ctrl+space
await_popup
press Escape
[ -z "$(popup_top)" ] || fail "Escape left the popup open"
press Return
enter al
press ctrl+space
await_popup
# The third row: alpine.
click_at 200 $((top + 8 + 2 * row_height))
shot completion-clicked
enter s
press ctrl+s
printf 'alpha alphabet alpha alpine\nalphabet al\nalpines' >"$dir/expected"
wait_for_bytes "$file" "$dir/expected"
stop_app "$app"

printf 'int x;\n' >"$dir/code.c"
start_app "$dir/code.c"
press ctrl+End
enter con
press ctrl+space
await_popup
shot completion-keywords
press Down Down Return  # const, constexpr, continue
press ctrl+s
printf 'int x;\ncontinue' >"$dir/expected"
wait_for_bytes "$dir/code.c" "$dir/expected"
stop_app "$app"
