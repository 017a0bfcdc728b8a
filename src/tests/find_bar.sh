#!/usr/bin/env bash
# The find bar in a real window. By keyboard: Quick Find, typing, Enter, Escape, F3 and Shift+F3 in a
# file with multi-byte text, each typed letter replacing the selected match; the saved bytes and the
# search history in config.toml are checked. By mouse: the arrows, the close button, "Replace…",
# Replace and Replace All, and the bar opened from the Search menu; the replace bar by Tab, arrows,
# Enter and Space alone, undone by Ctrl+Z. A Perl-dialect Replace All on a
# CRLF file is compared with Python's re.sub.
# Screenshots (both modes, an invalid pattern, the selected-text highlights, the read-only message)
# go to $PENWRIGHT_SHOTS when set.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
source "$(dirname "$0")/settled_input.sh"
trap 'kill "${app:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT
start_xvfb
mkdir -p "$PENWRIGHT_CONFIG_DIR"

# Points of the bar in the 1120 x 760 window: the single row in find mode, two rows in replace mode.
find_row=717
replace_row=688
with_row=717
prev_x=313
next_x=342
close_x=1102
replace_mode_x=1040  # "Replace…"
with_field_x=175
replace_x=342
replace_all_x=468
# The Search menu's title and its Find and Replace entries.
search_menu_x=110
menu_y=13
menu_item_x=130
find_item_y=43
replace_item_y=112

# Opens the bar with the chord, whose field takes the keyboard over the frames after.
open_bar() { press "$1"; await_frames; }
# Types the text a letter a frame, as the search runs again for each.
letters() { local LC_ALL=C.UTF-8 i; for ((i = 0; i < ${#1}; i++)); do enter "${1:i:1}"; done; }
# Waits up to ten seconds for the settings file to hold the text.
wait_for_setting() {
  for _ in $(seq 100); do grep -qF -- "$1" "$PENWRIGHT_CONFIG_DIR/config.toml" 2>/dev/null && return 0; sleep 0.1; done
  echo "config.toml lacks $1:" >&2; cat "$PENWRIGHT_CONFIG_DIR/config.toml" >&2 || true
  return 1
}

# [SECTION] Keyboard
printf 'café naïve café naïve café\n' >"$dir/a.txt"
start_app "$dir/a.txt"
open_bar ctrl+f
# Every letter searches again from the caret: the first café is selected; Enter goes on to the second.
letters 'café'
press Return
shot find-mode
press Escape
enter 'X'
press F3
enter 'Y'
press shift+F3
enter 'Z'
press ctrl+s
expect_file "$dir/a.txt" 'Z naïve X naïve Y\n'
# The search entered the history once, without the prefixes typed on the way.
wait_for_setting '"café"'
! grep -qE '"(c|ca|caf)"' "$PENWRIGHT_CONFIG_DIR/config.toml" || { echo "typed prefixes in the history" >&2; exit 1; }

# [SECTION] Mouse
open_bar ctrl+f
press ctrl+a
# Typing selects the first naïve; the arrows go to the second, back to the first (wrapping) and to
# the second again (wrapping backwards).
enter 'naïve'
click_at "$next_x" "$find_row"
click_at "$next_x" "$find_row"
click_at "$prev_x" "$find_row"
click_at "$close_x" "$find_row"
enter 'N'
press ctrl+s
expect_file "$dir/a.txt" 'Z naïve X N Y\n'
open_bar ctrl+f
click_at "$replace_mode_x" "$find_row"
click_at "$with_field_x" "$with_row"
enter 'W'
click_at "$replace_x" "$with_row"  # the caret is no match: finds the next one
click_at "$replace_x" "$with_row"
shot replace-by-mouse
press Escape ctrl+s
expect_file "$dir/a.txt" 'Z W X N Y\n'

# [SECTION] Menu: Search › Find and Search › Replace chosen by mouse give the field the typing, the
# old text selected so that typing replaces it; saving shows the file untouched, and Enter then
# finds what the field holds.
click_at "$search_menu_x" "$menu_y"
click_at "$menu_item_x" "$find_item_y"
enter 'W'
shot find-by-menu
press ctrl+s
expect_file "$dir/a.txt" 'Z W X N Y\n'
press Return Escape
enter 'V'
click_at "$search_menu_x" "$menu_y"
click_at "$menu_item_x" "$replace_item_y"
enter 'X'
shot replace-by-menu
press ctrl+s
expect_file "$dir/a.txt" 'Z V X N Y\n'
press Return Escape
enter 'U'
press ctrl+s
expect_file "$dir/a.txt" 'Z V U N Y\n'
quit_app

# [SECTION] Perl dialect from the settings, Replace All on CRLF text
printf '[search]\ndialect = "perl"\n' >"$PENWRIGHT_CONFIG_DIR/config.toml"
printf 'mail bøb@exämple\r\nand 猫@test x@y\r\nplain\r\n' >"$dir/c.txt"
python3 -c '
import re, sys
text = open(sys.argv[1], encoding="utf-8", newline="").read()
open(sys.argv[2], "w", encoding="utf-8", newline="").write(re.sub(r"(\w+)@(\w+)", r"\2 at \1", text, flags=re.M))
' "$dir/c.txt" "$dir/c.expected"
await_no_window
start_app "$dir/c.txt"
open_bar ctrl+h
enter '(\w+)@(\w+)'
click_at "$with_field_x" "$with_row"
enter '$2 at $1'
click_at "$replace_all_x" "$with_row"
shot replace-all-perl
press Escape ctrl+s
wait_for_bytes "$dir/c.txt" "$dir/c.expected"
open_bar ctrl+h
press ctrl+a
enter '(oops'
shot invalid-pattern
press Escape
quit_app

# [SECTION] The replace bar by keyboard alone: Tab goes round it row by row, Find, its arrows, the
# dialect chooser (Enter opens it, the arrows and Enter choose), Aa, W, Wrap, Sel, the close button,
# then With, Replace, Skip and Replace All, which Space presses; Ctrl+Z then undoes it and leaves the
# keyboard there, Tab goes on round to Find, and Escape gives the keyboard to the text.
printf 'a.c abc a.c\n' >"$dir/k.txt"
await_no_window
start_app "$dir/k.txt"
open_bar ctrl+h
enter 'a.c'
# Unix regex: the dot is any character, so abc matches too.
press Tab Tab Tab Return Down Down Return
press Tab Tab Tab Tab Tab Tab
enter 'R'
press Tab Tab Tab
shot replace-all-by-keyboard
press space
press ctrl+s
expect_file "$dir/k.txt" 'R R R\n'
press ctrl+z ctrl+s
expect_file "$dir/k.txt" 'a.c abc a.c\n'
shot after-undo-on-replace-all
press Tab
shot tab-round-to-find
press Escape
enter 'E'
press ctrl+s
expect_file "$dir/k.txt" 'Ea.c abc a.c\n'
quit_app

# [SECTION] Read-only: the selected text's occurrences highlighted (Ctrl+.), and Replace All says
# it replaced nothing and leaves the file alone. Replace is disabled here, so the bar opens by Find
# and its "Replace…" button.
printf 'aXa aXa\n' >"$dir/r.txt"
await_no_window
start_app -r "$dir/r.txt"
press ctrl+Home shift+Right ctrl+period
shot highlight-selected
open_bar ctrl+f
click_at "$replace_mode_x" "$find_row"
click_at "$with_field_x" "$with_row"
enter 'bb'
click_at "$replace_all_x" "$with_row"
shot read-only-replace-all
expect_file "$dir/r.txt" 'aXa aXa\n'
quit_app
