#!/usr/bin/env bash
# The File View as a user drives it: Ctrl+T shows it; the Explorer of a folder with .git, .hidden,
# Docs/, alpha/, Zeta.txt and apple.txt lists alpha, Docs, apple.txt, Zeta.txt; a filter narrows
# only the files; one click opens a file with the keyboard in its text; Up shows the parent. Then
# the same path by the keyboard alone.
set -euo pipefail
program=$1
source "$(dirname "$0")/ocr_clicks.sh"
begin_window_test
mkdir -p "$dir/work/.git" "$dir/work/Docs" "$dir/work/alpha"
printf 'hidden\n' >"$dir/work/.hidden"
printf 'zeta\n' >"$dir/work/Zeta.txt"
printf 'apple\n' >"$dir/work/apple.txt"
# The y of WORD on the screen (empty when it is not there).
row_y() { local at; at=$(word_position "$1"); echo "${at#* }"; }
listed_in_order() {
  local previous=0 y word
  for word in "$@"; do
    y=$(row_y "$word")
    [ -n "$y" ] && [ "$y" -gt "$previous" ] || return 1
    previous=$y
  done
}
absent() { [ -z "$(word_position "$1")" ]; }

start_app "$dir/work/apple.txt"
press ctrl+t
on_screen Explorer
shot file-view-shown
click_word Explorer
on_screen Zeta.txt
shot explorer
listed_in_order alpha/ Docs/ apple.txt Zeta.txt || fail "the Explorer's rows are not alpha, Docs, apple.txt, Zeta.txt"
absent .hidden && absent .git/ || fail "the Explorer shows dot entries"
# The filter field under the tabs (its hint is too faint to read) narrows the files only.
click_from Explorer 0 24
type_text 'ZE'
on_screen Zeta.txt
shot explorer-filtered
off_screen apple.txt || fail "the filter did not narrow the files"
[ -n "$(word_position Docs/)" ] || fail "the filter hid a folder"
# One click opens the file; the keyboard is in its text.
click_word Zeta.txt
type_text 'typed '
press ctrl+s
expect_file "$dir/work/Zeta.txt" 'typed zeta\n' || fail "the click did not open Zeta.txt with the keyboard in it"
# Up shows the parent folder, where "work/" is a folder row.
click_word Up
on_screen work/
shot explorer-up
quit_app

# The keyboard alone: Ctrl+T puts the keyboard in the filter; Shift+Tab reaches the tabs.
start_app "$dir/work/apple.txt"
press ctrl+t
press shift+Tab shift+Tab space
press Tab Tab
type_text 'zeta'
shot keyboard-filtered
on_screen Zeta.txt
off_screen apple.txt || fail "the typed filter did not narrow the files"
# Past Up, alpha/ and Docs/ to Zeta.txt.
press Tab Tab Tab Tab Return
type_text 'keys '
press ctrl+s
expect_file "$dir/work/Zeta.txt" 'keys typed zeta\n' || fail "Enter on Zeta.txt did not open it with the keyboard in it"
shot keyboard-opened
quit_app
