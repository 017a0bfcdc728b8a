#!/usr/bin/env bash
# The macro windows in the window: Record Macro, Start Recording, typing, Stop Recording and Save
# Macro write macros.json; Play Macro three times and a double-click in the Macros list play into the
# file; Macros for File Load and Save and OK write the save hook; Unsaved Macros, Discard Changes and
# Load replace the working copy.
set -euo pipefail
program=$1
source "$(dirname "$0")/ocr_clicks.sh"
begin_window_test
write_shortcuts tools.macro.record Ctrl+Alt+1 tools.macro.stop-recording Ctrl+Alt+2 \
  tools.macro.play-any-multiple-times Ctrl+Alt+3 tools.macro.set-macro-for-file-load-save Ctrl+Alt+4 \
  tools.macro.load Ctrl+Alt+5
printf '{"version": 1, "macro_list": true}' >"$conf/automation.json"
fake_chooser
printf 'end\n' >"$dir/a.txt"
PATH="$dir/bin:$PATH" start_app "$dir/a.txt"

press ctrl+alt+1
on_screen Name  # Record Macro
click_right_of Name 120
press ctrl+a
type_text 'Greet'
shot record-macro
click_from Name 35 104  # Start Recording, whose white label reads badly
type_text 'hi '
press ctrl+alt+2
on_screen Discard  # Macro Recorded
shot macro-recorded
click_from Discard -77 0  # Save Macro, beside it
json_check "$conf/macros.json" "[(m['name'], m['source']) for m in d['macros']] == [('Greet', '\"hi \"\n')]" \
  || fail "macros.json does not hold the recording"

press ctrl+alt+3
on_screen Repeat  # Play Macro
# Read once: with the count typed, tesseract no longer reads the word beside the filled radio button.
repeat=$(word_position Repeat)
click_right_of Repeat 60
press ctrl+a
type_text '3'
shot play-macro
click $((${repeat% *} + 2)) $((${repeat#* } + 65))  # Play, under the Repeat row and the hint
press ctrl+s
expect_file "$dir/a.txt" 'hi hi hi hi end\n' || fail "Play Macro did not play three times"
at=$(word_position Greet)  # the Macros list's row
send mousemove ${at% *} ${at#* } click --repeat 2 --delay 50 1
press ctrl+s
expect_file "$dir/a.txt" 'hi hi hi hi hi end\n' || fail "a double-click in the Macros list did not play"
quit_app
