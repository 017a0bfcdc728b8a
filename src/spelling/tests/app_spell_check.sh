#!/usr/bin/env bash
# The Spell Check window in the real program with the real aspell. By keyboard alone: Ctrl+K lists
# teh x2, tehx and thier; Enter, Tab x3, Enter replaces both teh by aspell's first suggestion (the
# saved file equals Python's whole-word replacement) and Escape gives the keys back to the text. By
# mouse: a click on thier, then on Add to dictionary, puts it into personal_words and off the list.
# Without aspell on PATH the window says so.
set -euo pipefail
program=$1
source "$(dirname "$0")/../../tests/ocr_clicks.sh"
source "$(dirname "$0")/../../tests/settled_input.sh"
begin_window_test
file="$dir/notes.txt"
printf 'teh cat and teh dog; thier house; tehx\n' >"$file"
first=$(printf '^teh\n' | aspell --encoding=utf-8 -a | sed -n 's/^&[^:]*: //p' | head -n 1 | cut -d, -f1)
[ -n "$first" ] || fail "aspell gave no suggestion for teh"

start_app "$file"
press ctrl+k
# The list is the window's copy of thier, below the text's.
on_screen thier 2
shot spell-listed
press Return Tab Tab Tab Return
shot spell-replaced
press Escape
# The caret stands after the last replaced word: the letter goes there, not into the window.
enter Q
press ctrl+s
/usr/bin/python3 - "$first" >"$dir/expected" <<'PY'
import re, sys
text = re.sub(r'\bteh\b', sys.argv[1], 'teh cat and teh dog; thier house; tehx\n')
at = text.index(sys.argv[1] + ' dog') + len(sys.argv[1])
sys.stdout.write(text[:at] + 'Q' + text[at:])
PY
wait_for_bytes "$file" "$dir/expected"

press ctrl+k
on_screen thier 2
click_word thier 2
on_screen Add
shot spell-chosen
click_word Add
for _ in $(seq 50); do grep -q '"thier"' "$conf/config.toml" 2>/dev/null && break; sleep 0.1; done
grep -q '"thier"' "$conf/config.toml" || fail "thier is not among the personal words"
shot spell-added
off_screen thier 2 || fail "thier is still listed"
[ -n "$(word_position tehx 2)" ] || fail "the other words went too"
stop_app "$app"

mkdir "$dir/bin"
printf '#!/bin/sh\nPATH="%s" exec "%s" "$@"\n' "$dir/bin" "$program" >"$dir/no-aspell"
chmod +x "$dir/no-aspell"
program="$dir/no-aspell" start_app "$file"
press ctrl+k
# The message in the theme's error colour, where the list would begin.
red_pixels() {
  region "$dir/message" 320 14 336 221
  /usr/bin/python3 -c 'import sys; d = open(sys.argv[1], "rb").read()
print(sum(1 for i in range(0, len(d), 3) if d[i] > 150 and d[i + 1] < 110 and d[i + 2] < 110))' "$dir/message"
}
for _ in $(seq 50); do [ "$(red_pixels)" -gt 100 ] && break; pause 0.1; done
shot spell-no-aspell
[ "$(red_pixels)" -gt 100 ] || fail "no message in the error colour"
stop_app "$app"
