#!/usr/bin/env bash
# Eight tabs in the real window: the strip draws no scroll bar over the titles, which tesseract reads
# whole; the last opened tab is in view, and the arrows beside the strip bring the first tab back.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
source "$(dirname "$0")/settled_input.sh"
begin_window_test
names=(alpha bravo charlie delta echo foxtrot golf hotel)
files=()
for name in "${names[@]}"; do
  printf '%s\n' "$name" >"$dir/$name.txt"
  files+=("$dir/$name.txt")
done
start_app "${files[@]}"
geometry=$(xdotool getwindowgeometry --shell "$win")
eval "$geometry"
# The strip lies below the menu bar (26 points) and the toolbar (38): its 28 points read as one line.
strip_top=$((26 + 38))
strip_words() {
  import -window "$win" -crop "${WIDTH}x28+0+$strip_top" +repage -resize 300% "$dir/strip.png"
  tesseract "$dir/strip.png" - --psm 6 2>/dev/null | tr -s ' \n' '\n\n'
}
# Waits up to twenty seconds for the strip to show every title given.
titles_read() {
  local end=$((SECONDS + 20)) words title missing
  while :; do
    words=$(strip_words)
    missing=
    for title in "$@"; do grep -qxF "$title" <<<"$words" || missing="$missing $title"; done
    [ -z "$missing" ] && return 0
    [ "$SECONDS" -ge "$end" ] && { echo "the strip reads: $(tr '\n' ' ' <<<"$words"); missing:$missing" >&2; return 1; }
    sleep 0.3
  done
}
shot eight-tabs
titles_read delta.txt echo.txt foxtrot.txt golf.txt hotel.txt || fail "the titles beside the active tab are not readable"
# The left arrow sits beside the strip at its right end (5 points of margin, 22-point arrows 3 apart);
# each click scrolls one tab.
for _ in 1 2 3 4; do click_at $((WIDTH - 5 - 22 - 3 - 11)) $((strip_top + 14)); done
shot scrolled-back
titles_read alpha.txt bravo.txt charlie.txt || fail "the left arrow did not bring the first tabs back"
stop_app "$app" || fail "penwright did not close"
app=
