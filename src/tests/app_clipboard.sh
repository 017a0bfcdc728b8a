#!/usr/bin/env bash
# The system clipboard between the window and another X client: Ctrl+A Ctrl+C is read back with
# xclip, and text that xclip holds is pasted with Ctrl+V and saved.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
trap 'kill "${app:-}" "${clip:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT
start_xvfb
printf 'copy me\nand é €\n' >"$dir/doc.txt"
start_app "$dir/doc.txt"

press ctrl+a ctrl+c
timeout 5 xclip -o -selection clipboard >"$dir/copied"
cmp -s "$dir/doc.txt" "$dir/copied" || { echo "the clipboard held: $(cat "$dir/copied")" >&2; exit 1; }

# -quiet keeps xclip in the foreground, so that $clip is the process holding the text.
printf 'pasted ✓' | xclip -quiet -i -selection clipboard &
clip=$!
xclip_holds() { [ "$(timeout 2 xclip -o -selection clipboard 2>/dev/null)" = 'pasted ✓' ]; }
eventually xclip_holds || { echo "xclip did not take the clipboard" >&2; exit 1; }
press ctrl+End ctrl+v ctrl+v ctrl+s
printf 'copy me\nand é €\npasted ✓pasted ✓' >"$dir/expected"
shot clipboard-pasted
wait_for_bytes "$dir/doc.txt" "$dir/expected"

# Bytes that are not UTF-8 arrive as a file's would: each bad sequence one U+FFFD.
kill "$clip" 2>/dev/null || true
wait "$clip" 2>/dev/null || true
printf 'X\370\210\200\200\200Y\364\220\200\200Z' | xclip -quiet -i -selection clipboard &
clip=$!
xclip_holds_bytes() { [ "$(timeout 2 xclip -o -selection clipboard 2>/dev/null | head -c1)" = X ]; }
eventually xclip_holds_bytes || { echo "xclip did not take the clipboard" >&2; exit 1; }
press ctrl+v ctrl+s
python3 -c 'import sys; sys.stdout.buffer.write(b"X\xf8\x88\x80\x80\x80Y\xf4\x90\x80\x80Z".decode("utf-8", "replace").encode())' >>"$dir/expected"
wait_for_bytes "$dir/doc.txt" "$dir/expected"
stop_app "$app"
app=

# Past about 1 MB another program hands the text over in pieces (INCR); 100 MB of it must arrive whole.
: >"$dir/big.txt"
python3 -c '
import sys
line = "".join(chr(0x61 + i % 26) for i in range(79)) + "\n"
sys.stdout.write(line * (100 * 1024 * 1024 // len(line)))' >"$dir/big-source.txt"
start_app "$dir/big.txt"
kill "$clip" 2>/dev/null || true
wait "$clip" 2>/dev/null || true
xclip -quiet -i -selection clipboard <"$dir/big-source.txt" &
clip=$!
# xclip reads all its input before it takes the clipboard; asking for the targets moves no text.
for _ in $(seq 100); do timeout 2 xclip -o -selection clipboard -t TARGETS >/dev/null 2>&1 && break; sleep 0.2; done
# The save comes after the paste in the window's event order.
xdotool key --delay 60 ctrl+v ctrl+s
for _ in $(seq 300); do [ "$(stat -c %s "$dir/big.txt")" -gt 0 ] && break; sleep 0.2; done
cmp "$dir/big-source.txt" "$dir/big.txt" || { echo "the 100 MB paste did not arrive whole" >&2; exit 1; }
stop_app "$app"
app=
