#!/usr/bin/env bash
# A script's questions in the window: getString, getValue and messageBox answered by typing ("4x"
# refused first), and the answers saved by the script.
set -euo pipefail
program=$1
source "$(dirname "$0")/ocr_clicks.sh"
begin_window_test

# Mode 1 hands the answers to the script, which writes them into the file and saves it; "e" then
# closes the window.
cat >"$dir/ask.js" <<'JS'
const name = editor.getString("Your name?", 1);
const count = editor.getValue("How many?", 1);
editor.messageBox("Thanks " + name, "Done");
editor.activeDocument.write(name + ":" + count);
editor.save();
JS
printf '\n' >"$dir/answers.txt"
start_app -s "e,$dir/ask.js" "$dir/answers.txt"
on_screen 'name?'
type_text 'Ada'
press Return
on_screen 'many?'
type_text '4x'
press Return
# The refusal's small red line reads badly; the saved answer shows that "4x" was not taken.
shot number-refused
press BackSpace BackSpace
type_text '12'
press Return
on_screen 'Thanks'
# The script ends and closes the window: no frame follows.
xdotool key Return
await_exit "$app" || fail "the window did not close after the script"
app=
expect_file "$dir/answers.txt" 'Ada:12\n' || fail "the saved answers are wrong"
