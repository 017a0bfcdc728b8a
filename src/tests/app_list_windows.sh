#!/usr/bin/env bash
# Function List, Clipboard History and Process List in the real window, bound to chords: a click on a
# C function's row puts the caret at its line, Alt+B goes back; a click on the older of two copied
# lines pastes it; Process List shows "External formatter" (read from the screen) while a slow
# stand-in for tidy runs, and its row changes as the result replaces the text.
set -euo pipefail
program=$1
source "$(dirname "$0")/ocr_clicks.sh"
begin_window_test
write_shortcuts view.toolbars-windows.function-list Ctrl+Alt+1 view.toolbars-windows.clipboard-history Ctrl+Alt+2 \
  view.toolbars-windows.process-list Ctrl+Alt+3 format.html-tidy Ctrl+Alt+4
printf 'int one(void) {\n  return 1;\n}\n\nint two(void) {\n  return 2;\n}\n' >"$dir/a.c"

start_app "$dir/a.c"
press Down ctrl+alt+1
await_frames
await_frames
shot lists-functions
# The window first opens in the middle: the second row under the first.
click_at 440 225
type_text "X"
press Escape
press alt+b
type_text "Y"
press ctrl+s
expect_file "$dir/a.c" 'int one(void) {\nY  return 1;\n}\n\nXint two(void) {\n  return 2;\n}\n' ||
  fail "the Function List row or Alt+B did not put the caret where expected"

press ctrl+Home shift+End ctrl+c Down Home shift+End ctrl+c End ctrl+alt+2
await_frames
await_frames
shot lists-history
# The window first opens in the middle: the older copy is the second row.
click_at 500 292
press ctrl+s
expect_file "$dir/a.c" 'int one(void) {\nY  return 1;int one(void) {\n}\n\nXint two(void) {\n  return 2;\n}\n' ||
  fail "the clicked history row was not pasted at the caret"
quit_app

slow_tidy "<p>formatted</p>"
printf '<p>slow</p>\n' >"$dir/slow.html"
PATH="$dir/fake:$PATH" start_app "$dir/slow.html"
press ctrl+alt+3 ctrl+alt+4
eventually test -e "$dir/tidy-started"
await_frames
on_screen "formatter"
shot lists-process-running
# The window first opens in the middle: its one row's text, which goes with the run as the text is
# replaced (the spinner before it turns by the clock).
window_pixels 290x20+415+382 "$dir/running.rgb"
: >"$dir/go"
eventually pixels_changed 290x20+415+382 "$dir/running.rgb" || fail "the Process List row did not go"
press ctrl+s
expect_file "$dir/slow.html" '<p>formatted</p>\n' || fail "the stand-in's output did not replace the text"
shot lists-process-done
quit_app
