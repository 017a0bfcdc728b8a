#!/usr/bin/env bash
# The Print window against a print server that takes the connection and never answers: the window
# opens at once with "Looking for printers…" and keeps drawing under typing until
# the silence ends the lookup with "The print server at {} does not answer". Ctrl+P twice and a close
# meanwhile leave no lookup thread behind.
set -euo pipefail
program=$(realpath "$1")
here=$(realpath "$(dirname "$0")")
source "$here/../../tests/ocr_clicks.sh"
begin_window_test
trap 'kill "${app:-}" "${xvfb:-}" "${mute:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT
fail() { shot print-silent-failed; echo "$1" >&2; exit 1; }

# Accepts every connection and keeps it open without a word.
/usr/bin/python3 -c '
import socket, sys
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(16)
print(s.getsockname()[1], flush=True)
kept = []
while True:
    kept.append(s.accept()[0])
' >"$dir/port" &
mute=$!
for _ in $(seq 100); do [ -s "$dir/port" ] && break; sleep 0.05; done
export CUPS_SERVER=127.0.0.1:$(cat "$dir/port")
lookups() { grep -lx printer-list /proc/"$app"/task/*/comm 2>/dev/null | wc -l; }
no_lookup() { [ "$(lookups)" = 0 ]; }
# The longest frame drawn past line FROM of the frame log, in milliseconds.
longest_frame_since() { tail -n +$(($1 + 1)) "$PENWRIGHT_DEBUG_FRAMES" | awk '$1 == "frame" && $3 > m { m = $3 } END { print m + 0 }'; }

echo text >"$dir/notes.txt"
start_app "$dir/notes.txt"

# Opened twice, then closed: no lookup stays.
press ctrl+p
press ctrl+p
await_frames
[ "$(lookups)" = 1 ] || fail "$(lookups) printer lookups run after Ctrl+P twice"
press Escape
await_frames
eventually no_lookup || fail "a printer lookup stayed after the window closed"

# Opened, then typed into while the server is silent: frames go on, the opening one too.
# The frames are measured before the screen is read, which takes the processor for seconds.
from=$(log_lines)
frames=$(frames_drawn)
press ctrl+p
press Tab Tab Tab
type_text 2-3
for _ in $(seq 10); do press Left Right; done
[ "$(lookups)" = 1 ] || fail "no printer lookup runs while the window looks"
longest=$(longest_frame_since "$from")
echo "longest of $(($(frames_drawn) - frames)) frames while looking: $longest ms"
# A frame that waited on the lookup would last the server's whole silence (30 s); how short frames
# are is the benchmarks' to say, as a busy machine stretches them.
awk -v m="$longest" 'BEGIN { exit !(m < 5000) }' || fail "a frame took $longest ms while the printers were looked for"
on_screen Looking
shot print-looking

# The silence ends the lookup after 30 s; the warning colour reads best in grey, stretched.
dialog_text() {
  import -window root "$dir/screen.png"
  convert "$dir/screen.png" -crop 600x200+260+260 +repage -resize 400% -colorspace Gray -normalize "$dir/dialog.png"
  tesseract "$dir/dialog.png" - 2>/dev/null | tr -s ' \n' ' '
}
for _ in $(seq 60); do no_lookup && break; sleep 1; done
no_lookup || fail "the lookup did not end within a minute"
await_frames
shot print-silent-server
want="The print server at $CUPS_SERVER does not answer"
[[ "$(dialog_text)" == *"$want"* ]] || fail "the window reads [$(dialog_text)]"
quit_app
