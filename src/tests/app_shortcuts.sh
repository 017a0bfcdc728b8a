#!/usr/bin/env bash
# The Keyboard Shortcuts window in the real window: Edit › Preferences… › Editing › Keyboard
# Shortcuts…, a search, Ctrl+Alt+K captured on To Upper Case's chip while config.toml gives it to
# Duplicate Line, the prompt read back by OCR, Take It by Enter, undo and redo by keys, Summarize…'s
# status text, OK; config.toml read by Python's tomllib, then Ctrl+A, Ctrl+Alt+K, Ctrl+S in the
# editor write "ABC" and the debug log shows that Duplicate Line never ran. Screenshots go to
# $PENWRIGHT_SHOTS when set.
set -euo pipefail
program=$1
source "$(dirname "$0")/ocr_clicks.sh"
begin_window_test
export PENWRIGHT_DEBUG_LOG="$dir/debug.log"
write_shortcuts edit.duplicate-line Ctrl+Alt+K
printf 'abc' >"$dir/text.txt"

start_app "$dir/text.txt"
click_at 62 12
click_at 108 668
click_at 274 243
click_at 450 400
shot shortcuts-opened
# The search field has the keyboard.
type_text upper
click_at 563 190
press ctrl+alt+k
shot shortcuts-prompt
on_screen Duplicate
press Return
press ctrl+z ctrl+shift+z
click_at 350 659
shot shortcuts-summarize
# The status bar alone, read at once: the message goes after a few seconds.
import -window root -crop 620x20+500+736 -resize 300% "$dir/status.png"
tesseract "$dir/status.png" - 2>/dev/null | grep -q "summaries of shortcut sets are not available" ||
  fail "Summarize... showed no status text"
click_at 982 659
# The settings are written shortly after the change.
overrides_saved() {
  python3 - "$conf/config.toml" <<'PY'
import sys, tomllib
rows = {r["command"]: r["keys"] for r in tomllib.load(open(sys.argv[1], "rb"))["shortcuts"]}
sys.exit(0 if rows == {"edit.duplicate-line": [], "format.to-upper-case": ["Ctrl+Alt+K"]} else 1)
PY
}
eventually overrides_saved || fail "config.toml does not hold the new shortcuts"
click_at 902 151
click_at 500 300
press ctrl+a ctrl+alt+k ctrl+s
expect_file "$dir/text.txt" 'ABC'
grep -q 'command format.to-upper-case' "$PENWRIGHT_DEBUG_LOG" || fail "To Upper Case did not run"
! grep -q 'command edit.duplicate-line' "$PENWRIGHT_DEBUG_LOG" || fail "Duplicate Line ran"
stop_app "$app"
