#!/usr/bin/env bash
# Starts the editor on a private X server, waits for its window, then asks it to quit: it must exit 0.
set -euo pipefail
program=$1
dir=$(mktemp -d)
trap 'kill "${app:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT

exec 3>"$dir/display"
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -s "$dir/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$dir/display")"

# Starts the program, waits for its window, asks it to close and fails unless it exits with 0 (the
# argument ends the failure message).
start_and_close() {
  PENWRIGHT_CONFIG_DIR="$dir/config" "$program" --new-instance &
  app=$!
  timeout 20 xdotool search --sync --onlyvisible --name '^Penwright$' >/dev/null
  sleep 0.5
  kill -TERM "$app"
  status=0
  wait "$app" || status=$?
  app=
  [ "$status" -eq 0 ] || { echo "penwright exited with $status$1" >&2; exit 1; }
}

start_and_close ""

# A config.toml whose dotted key is nested past every reader's stack is moved aside; the window starts.
mkdir -p "$dir/config"
python3 -c 'print("x." * 30000 + "b = 1")' >"$dir/config/config.toml"
start_and_close " after the long-key config"
ls "$dir/config" | grep -q '^config\.broken-.*\.toml$' || { echo "the long-key config was not moved aside" >&2; exit 1; }
