#!/usr/bin/env bash
# The macro windows by keyboard alone: Record Macro takes the typed name and Enter starts the
# recording; Macro Recorded saves on Enter; Play Macro takes the count and plays on Enter; Escape
# closes the hooks window and Unsaved Macros without effect, and the text takes the next key.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
begin_window_test
write_shortcuts tools.macro.record Ctrl+Alt+1 tools.macro.stop-recording Ctrl+Alt+2 \
  tools.macro.play-any-multiple-times Ctrl+Alt+3 tools.macro.set-macro-for-file-load-save Ctrl+Alt+4 \
  tools.macro.unload-all Ctrl+Alt+5
# Playback runs while the window takes keys, so a save may come before the last repeat: saves
# again until the file holds TEXT (as printf writes it), for up to ten seconds.
save_until() {
  printf "$1" >"$dir/expected"
  for _ in $(seq 20); do
    press ctrl+s
    cmp -s "$dir/a.txt" "$dir/expected" && return 0
    sleep 0.5
  done
  expect_file "$dir/a.txt" "$1"
}
printf 'x\n' >"$dir/a.txt"
start_app "$dir/a.txt"

press ctrl+alt+1
type_text 'Greet'
press Return
type_text 'hi'
press ctrl+alt+2
shot macro-recorded-by-keys
press Return
json_check "$conf/macros.json" "[m['name'] for m in d['macros']] == ['Greet']" || fail "Enter in Macro Recorded did not save the macro"

press ctrl+alt+3
type_text '3'
shot play-macro-by-keys
press Return
save_until 'hihihihix\n'

press ctrl+alt+4
press Escape
type_text 'Z'
press ctrl+alt+5
shot unsaved-macros-by-keys
press Escape
type_text 'Y'
press ctrl+s
expect_file "$dir/a.txt" 'hihihihiZYx\n'
json_check "$conf/macros.json" "len(d['macros']) == 1" || fail "Escape in Unsaved Macros unloaded the macros"
quit_app
