#!/usr/bin/env bash
# The terminal panel on a shell whose first output is the alignment pattern, a C1 control written in
# UTF-8 and a repeat: the window keeps answering (a menu opens, the document typed into before
# saves, the window closes when asked) and Copy Screen copies the pattern a line a row.
set -euo pipefail
program=$1
source "$(dirname "$0")/ocr_clicks.sh"
source "$(dirname "$0")/settled_input.sh"
begin_window_test
# A window that no longer answers ignores SIGTERM: one left by a failed check is killed.
trap 'kill -KILL "${app:-}" 2>/dev/null || true; kill "$xvfb" 2>/dev/null || true; rm -rf "$dir"' EXIT
write_shortcuts view.toolbars-windows.terminal Ctrl+Alt+T
cat >"$dir/shell" <<'EOF'
#!/bin/sh
printf '\033#8\302\205\033[b'
exec /bin/bash --norc --noprofile -i
EOF
chmod +x "$dir/shell"
export SHELL="$dir/shell" PS1='ready> '
printf 'one\n' >"$dir/a.txt"
start_app "$dir/a.txt"

type_text "typed "
press ctrl+alt+t
on_screen Copy
read -r copy_x copy_y < <(word_position Copy)
# The rows of the pattern, each a line of its own as wide as the others, and the prompt over the
# first: the shell's output after the bytes was shown too.
pattern_copied() {
  click_at "$copy_x" "$copy_y"
  xclip -o -selection clipboard >"$dir/screen.txt" 2>/dev/null || return 1
  [ "$(grep -c '^EEEEEEEEEE*$' "$dir/screen.txt")" -ge 5 ] && head -n 1 "$dir/screen.txt" | grep -q '^ready> EEEE' &&
    [ "$(grep '^E*$' "$dir/screen.txt" | awk '{ print length }' | sort -u | wc -l)" = 1 ]
}
eventually pattern_copied || { shot first-output-copied; fail "Copy Screen gave: $(head -c 300 "$dir/screen.txt")"; }
shot first-output-pattern

click_word File
on_screen Quit
press Escape
off_screen Quit
# The editor takes the keys again: Ctrl+S there saves the document.
click_at 300 200
press ctrl+s
saved() { grep -q '^typed one$' "$dir/a.txt"; }
eventually saved || fail "the document holds: $(cat "$dir/a.txt")"
stop_app "$app"
app=
