#!/usr/bin/env bash
# OpenGL that fails for real (an X server without GLX): the program writes the renderer marker and
# starts itself again with the second renderer, which edits the file it was given; later starts use
# it at once. Without any display the
# start fails with the message and writes no marker.
set -euo pipefail
program=$(realpath "$1")
source "$(dirname "$0")/xvfb_env.sh"
source "$(dirname "$0")/settled_input.sh"
trap 'kill "${relaunched:-}" "${app:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT

unset PENWRIGHT_RENDERER
printf 'abc\n' >"$dir/first.txt"

# No display at all: the failure is shown, nothing is written and nothing relaunched.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY "$program" --new-instance 2>"$dir/stderr" || status=$?
[ "$status" -eq 1 ] || fail "a start without a display ended with $status"
grep -q '^Penwright could not start: ' "$dir/stderr" || fail "no start message: $(cat "$dir/stderr")"
grep -q '^Error: ' "$dir/stderr" || fail "no diagnostic line: $(cat "$dir/stderr")"
[ ! -e "$dir/config/use-directx-renderer" ] || fail "a missing display wrote the renderer marker"

start_xvfb -extension GLX

(cd "$dir" && exec "$program" --new-instance first.txt) || fail "the failed OpenGL start did not end with 0"
printf '%s\n' "OpenGL 2.0 is not available on this computer, so Penwright draws its window with DirectX." \
  "Delete this file to try OpenGL again." >"$dir/expected-marker"
cmp -s "$dir/expected-marker" "$dir/config/use-directx-renderer" || fail "the marker is not as written by the program"
win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Penwright$' | head -n 1)
relaunched=$(xdotool getwindowpid "$win")
tr '\0' '\n' <"/proc/$relaunched/environ" | grep -qx 'PENWRIGHT_RENDERER=directx' || fail "no renderer variable in the new process"
[ "$(tr '\0' ' ' <"/proc/$relaunched/cmdline")" = "$program --new-instance first.txt " ] || fail "arguments not passed on"
# The new process opened the file and draws its editor: typed text is saved.
xdotool windowfocus --sync "$win"
enter 'X'
press ctrl+s
printf 'Xabc\n' >"$dir/expected-first"
shot second-renderer
wait_for_bytes "$dir/first.txt" "$dir/expected-first" || fail "the relaunched window did not edit first.txt"
kill -TERM "$relaunched"
for _ in $(seq 100); do kill -0 "$relaunched" 2>/dev/null || break; sleep 0.1; done
! kill -0 "$relaunched" 2>/dev/null || fail "the relaunched window did not close"
relaunched=
await_no_window

# With the marker the next start draws with the second renderer at once, in its own process.
"$program" --new-instance &
app=$!
win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Penwright$' | head -n 1)
[ "$(xdotool getwindowpid "$win")" = "$app" ] || fail "the start with the marker relaunched"
kill -TERM "$app"
wait "$app"
app=
