#!/usr/bin/env bash
# The Delete File window in the real window, bound to a chord: Escape keeps the file; on a modified
# document the warning shows and Tab then Enter moves the file to a private Trash (trash-list lists
# it) and closes the tab; a click on "Move to Trash" does the same for a saved one. Favorite Files:
# Add the active file by Enter, then by clicks open a favorite and Remove one; config.toml follows.
# Rename File: by keyboard the typed name " b.json " replaces the selected one and Enter renames the
# file, with favorites and recent files following in config.toml; by mouse a rename onto an existing
# name leaves both files. New Custom: CR (Classic Mac) chosen by keyboard alone, then by clicks, and
# the typed text saved through Save As (a stand-in chooser) has CR line ends. Help (F1) from a
# selected "trim-trailing-spaces": Tab and Enter run Trim Trailing Spaces; a click on the row the
# typed "quick-open" finds runs it. Welcome opens a recent file by Tab and Enter, another by a click.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
begin_window_test
export XDG_DATA_HOME="$dir/data"
write_shortcuts file.delete-active-file Ctrl+Alt+7 file.favorite-files Ctrl+Alt+8 file.rename-file Ctrl+Alt+9
printf 'one\n' >"$dir/a.txt"
printf 'two\n' >"$dir/b.txt"
trashed() { trash-list 2>/dev/null | grep -q " $dir/$1\$"; }

start_app "$dir/b.txt" "$dir/a.txt"
type_text "edit"
press ctrl+alt+7
await_frames
shot file-windows-delete-modified
press Escape
await_frames
[ -e "$dir/a.txt" ] || fail "Escape moved the file"
press ctrl+alt+7
await_frames
press Tab Return
eventually trashed a.txt || fail "a.txt is not in the Trash"
[ ! -e "$dir/a.txt" ] || fail "a.txt is still there"
shot file-windows-delete-done
press ctrl+alt+7
await_frames
shot file-windows-delete-saved
# The window is centred with a fixed width of 420: "Move to Trash" sits at its lower right.
click_at 706 410
eventually trashed b.txt || fail "a click on Move to Trash did not move b.txt"
quit_app

printf 'see\n' >"$dir/c.txt"
printf 'dee\n' >"$dir/d.txt"
favorite_saved() { grep -q "favorites = \\[$1\\]" "$conf/config.toml"; }
start_app "$dir/d.txt" "$dir/c.txt"
press ctrl+alt+8
await_frames
press Return
eventually favorite_saved "\"$dir/c.txt\"" || fail "Add did not save c.txt as a favorite"
shot file-windows-favorites
press Escape ctrl+w
press ctrl+alt+8
await_frames
# The window keeps its first place in the middle: the row's path, then its Remove button.
click_at 400 409
press Escape
type_text "x"
press ctrl+s
expect_file "$dir/c.txt" 'xsee\n'
press ctrl+alt+8
await_frames
click_at 761 409
eventually favorite_saved "" || fail "Remove did not empty the favorites"
quit_app

printf 'ay\n' >"$dir/a.txt"
printf 'cee\n' >"$dir/c.txt"
write_shortcuts file.rename-file Ctrl+Alt+9
printf '[session]\nfavorites = ["%s"]\n' "$dir/a.txt" >>"$conf/config.toml"
lists_follow() {
  grep -q "favorites = \\[\"$dir/b.json\"\\]" "$conf/config.toml" &&
    grep -q "recent_files = \\[\"$dir/b.json\"" "$conf/config.toml" && ! grep -q "$dir/a.txt" "$conf/config.toml"
}
start_app "$dir/a.txt"
press ctrl+alt+9
await_frames
shot file-windows-rename-open
type_text " b.json "
press Return
eventually test -e "$dir/b.json" || fail "Enter did not rename a.txt"
[ ! -e "$dir/a.txt" ] || fail "a.txt is still there"
eventually lists_follow || { cat "$conf/config.toml" >&2; fail "favorites and recent files did not follow"; }
shot file-windows-rename-done
# Typed into the text, the key shows the keyboard went back to the editor.
type_text "z"
press ctrl+s
expect_file "$dir/b.json" 'zay\n'
press ctrl+alt+9
await_frames
type_text "c.txt"
# The window is centred: its Rename button sits right of the field.
click_at 723 391
await_frames
shot file-windows-rename-taken
expect_file "$dir/b.json" 'zay\n'
expect_file "$dir/c.txt" 'cee\n'
quit_app

fake_chooser
write_shortcuts file.new-custom Ctrl+Alt+6
PATH="$dir/bin:$PATH" start_app
press ctrl+alt+6
await_frames
shot file-windows-new-custom
# From Language: Tab twice to Line terminator, Enter opens it on CRLF, Down reaches CR, Enter takes
# it; Tab to Create and Enter.
press Tab Tab Return Down Return
shot file-windows-new-custom-cr
press Tab Return
type_text "one"
press Return
type_text "two"
echo "$dir/k.txt" >"$dir/answer"
press ctrl+shift+s
expect_file "$dir/k.txt" 'one\rtwo'
press ctrl+alt+6
await_frames
# The window is centred: the Line terminator combo, then its list below it.
click_at 480 401
await_frames
shot file-windows-new-custom-list
click_at 440 465
click_at 424 437
type_text "a"
press Return
type_text "b"
echo "$dir/m.txt" >"$dir/answer"
press ctrl+shift+s
expect_file "$dir/m.txt" 'a\rb'
quit_app

printf 'trim-trailing-spaces\nx  \n' >"$dir/h.txt"
write_shortcuts help.show-welcome-page Ctrl+Alt+5
start_app "$dir/h.txt"
press shift+End F1
await_frames
shot file-windows-help-selected
press Tab Return
press ctrl+s
expect_file "$dir/h.txt" 'trim-trailing-spaces\nx\n'
press ctrl+End F1
type_text "quick-open"
await_frames
shot file-windows-help-query
# Help is centred: the one row's title under the field.
click_at 271 236
shot file-windows-help-clicked
quit_app

printf 'first\n' >"$dir/r1.txt"
printf 'second\n' >"$dir/r2.txt"
write_shortcuts help.show-welcome-page Ctrl+Alt+5
printf '[session]\nrecent_files = ["%s", "%s"]\n' "$dir/r1.txt" "$dir/r2.txt" >>"$conf/config.toml"
start_app
press ctrl+alt+5
await_frames
shot file-windows-welcome
# From New File past the four other buttons to the first recent file.
press Tab Tab Tab Tab Tab Return
type_text "1"
press ctrl+s
expect_file "$dir/r1.txt" '1first\n'
press ctrl+alt+5
await_frames
shot file-windows-welcome-again
# Welcome is centred: the second recent file's link.
click_at 379 464
type_text "2"
press ctrl+s
expect_file "$dir/r2.txt" '2second\n'
quit_app
