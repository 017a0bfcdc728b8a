#!/usr/bin/env bash
# Crash recovery for real: text typed into an untitled document reaches a snapshot file, the
# process is killed, and the next start offers Unsaved Work Found; Restore brings the text back
# (read back through the clipboard), and at the start after that Discard drops it. Screenshots go to $PENWRIGHT_SHOTS when set.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
trap 'kill "${app:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT
start_xvfb
mkdir -p "$PENWRIGHT_CONFIG_DIR"
printf '[files]\nrecovery_secs = 1\n' >"$PENWRIGHT_CONFIG_DIR/config.toml"
# Selects all and copies until the clipboard holds TEXT, for up to ten seconds: the document made by
# the click may take the keys a frame or two later.
copies_text() { press ctrl+a ctrl+c; [ "$(timeout 5 xclip -o -selection clipboard 2>/dev/null)" = "$1" ]; }
copied_text_is() { eventually copies_text "$1"; }

start_app
xdotool type --delay 60 'rescued text'
for _ in $(seq 100); do grep -qs 'rescued text' "$PENWRIGHT_CONFIG_DIR"/recovery/*.json && break; sleep 0.1; done
grep -qs 'rescued text' "$PENWRIGHT_CONFIG_DIR"/recovery/*.json || { echo "no snapshot was written" >&2; exit 1; }
kill -KILL "$app"
wait "$app" 2>/dev/null || true

start_app
shot unsaved-work-found
send mousemove --window "$win" 726 413 click 1
# The restored document's editor takes the keys without a click.
copied_text_is 'rescued text' || { echo "the restored document does not hold the text" >&2; exit 1; }
shot restored
# The restored document is modified again, so its snapshot comes back and the next start asks again.
for _ in $(seq 100); do grep -qs 'rescued text' "$PENWRIGHT_CONFIG_DIR"/recovery/*.json && break; sleep 0.1; done
kill -KILL "$app"
wait "$app" 2>/dev/null || true

# Discard by mouse drops the snapshots and leaves an empty document that takes the keys.
start_app
shot unsaved-work-found-again
send mousemove --window "$win" 378 413 click 1
snapshot_gone() { ! grep -qs 'rescued text' "$PENWRIGHT_CONFIG_DIR"/recovery/*.json; }
eventually snapshot_gone || { echo "Discard kept the snapshot" >&2; exit 1; }
type_text fresh
copied_text_is 'fresh' || { echo "after Discard the editor does not hold just the typed text" >&2; exit 1; }
shot discarded
kill -KILL "$app"
wait "$app" 2>/dev/null || true
app=
