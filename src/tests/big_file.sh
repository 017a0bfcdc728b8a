#!/usr/bin/env bash
# A 1 GB file end to end in the real window: the status says it is loading while it is read, then
# typing at its end and Ctrl+S write exactly the file with that character added.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
trap 'kill "${app:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT
# The file and the save's temporary copy need over 2 GB of scratch space, more with room.
need_scratch_kb 3500000
start_xvfb
mkdir -p "$PENWRIGHT_CONFIG_DIR"
printf '[files]\nlarge_file_kb = 4000000\n' >"$PENWRIGHT_CONFIG_DIR/config.toml"
# 1 GB of numbered lines of mixed lengths, some with non-ASCII text.
python3 - "$dir/big.txt" <<'PY'
import sys
block = b"".join(b"%07d %s\n" % (i, b"caf\xc3\xa9 " * (i % 23)) for i in range(20000))
with open(sys.argv[1], "wb") as f:
    for _ in range(1_000_000_000 // len(block) + 1):
        f.write(block)
PY
# The expected bytes are hashed from a stream, not copied: a second gigabyte on disk is what
# runs a small machine out of space.
want_sum=$({ cat "$dir/big.txt"; printf 'Z'; } | sha256sum)
want=$(($(stat -c %s "$dir/big.txt") + 1))
# Not start_app: placing the window while the file is read would leave it for the app to redraw.
"$program" --new-instance "$dir/big.txt" &
app=$!
await_window
# The window shows the loading frame while the file is read: its status bar is not blank.
status_colours() {
  import -window "$win" "$dir/window.png"
  convert "$dir/window.png" -gravity South -crop 0x24+0+0 +repage -format %k info:
}
status_drawn() { [ "$(status_colours)" -gt 2 ]; }
eventually status_drawn || { echo "the status bar is blank while loading ($(status_colours) colours)" >&2; exit 1; }
shot big-file-loading
xdotool windowfocus --sync "$win"
# Wait for the read to end (the program uses under a fifth of a second a second; the caret blink
# costs a little), then give the editor the focus.
prev=0
for _ in $(seq 600); do
  sleep 1
  now=$(awk '{print $14+$15}' "/proc/$app/stat")
  [ $((now - prev)) -lt 20 ] && break
  prev=$now
done
send mousemove --window "$win" 600 400 click 1
press ctrl+End
type_text Z
press ctrl+s
# The save replaces the file at once when it is written whole.
for _ in $(seq 600); do [ "$(stat -c %s "$dir/big.txt")" = "$want" ] && break; sleep 0.5; done
got_sum=$(sha256sum <"$dir/big.txt")
[ "$got_sum" = "$want_sum" ] || { echo "the saved file is not the file with Z added" >&2; exit 1; }
shot big-file-saved
stop_app "$app"
app=
