#!/usr/bin/env bash
# Starts the editor on a private X server, waits for its window, then asks it to quit: it must exit 0.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
begin_window_test

# Starts the program, waits for its window and a frame drawn after it showed, asks it to close and
# fails unless it exits with 0 (the argument ends the failure message).
start_and_close() {
  local count
  "$program" --new-instance &
  app=$!
  await_window
  count=$(frames_drawn)
  frames_past "$count" 1
  kill -TERM "$app"
  status=0
  wait "$app" || status=$?
  app=
  [ "$status" -eq 0 ] || { echo "penwright exited with $status$1" >&2; exit 1; }
}

start_and_close ""

# A config.toml whose dotted key is nested past every reader's stack is moved aside; the window starts.
mkdir -p "$conf"
python3 -c 'print("x." * 30000 + "b = 1")' >"$conf/config.toml"
start_and_close " after the long-key config"
ls "$conf" | grep -q '^config\.broken-.*\.toml$' || { echo "the long-key config was not moved aside" >&2; exit 1; }

# A pipe and a link to an endless file at the names of dead runs' temporaries lists: neither stops the
# start, and only they go.
mkdir -p "$conf/temporaries"
mkfifo "$conf/temporaries/99999998.temps"
ln -s /dev/zero "$conf/temporaries/99999999.temps"
echo kept >"$conf/temporaries/notes.txt"
start_and_close " past a pipe and a link in temporaries"
! ls "$conf/temporaries" | grep -q '^9999999[89]\.temps$' || { echo "the pipe or the link stayed" >&2; exit 1; }
[ "$(cat "$conf/temporaries/notes.txt")" = kept ] || { echo "temporaries lost a file that is no list" >&2; exit 1; }
