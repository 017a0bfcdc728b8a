#!/usr/bin/env bash
# Two real processes: a second start from another folder hands its files to the first window.
set -euo pipefail
program=$(realpath "$1")
dir=$(mktemp -d)
trap 'kill "${app:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT

mkdir -m 0700 "$dir/runtime"
mkdir "$dir/one" "$dir/two"
export XDG_RUNTIME_DIR="$dir/runtime" PENWRIGHT_CONFIG_DIR="$dir/config" PENWRIGHT_DEBUG_LOG="$dir/log"

exec 3>"$dir/display"
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -s "$dir/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$dir/display")"

(cd "$dir/one" && exec "$program" first.txt) &
app=$!
timeout 20 xdotool search --sync --name '^Penwright$' >/dev/null
for _ in $(seq 50); do [ -s "$dir/runtime/penwright-instance.txt" ] && break; sleep 0.1; done

# The listener is bound to the loopback interface only.
port=$(cut -d' ' -f1 "$dir/runtime/penwright-instance.txt")
ss -ltnH "sport = :$port" | grep -q "127.0.0.1:$port" || { echo "listener not on 127.0.0.1" >&2; exit 1; }
[ "$(stat -c %a "$dir/runtime/penwright-instance.txt")" = 600 ] || { echo "instance file not private" >&2; exit 1; }

(cd "$dir/two" && timeout 10 "$program" -r notes.txt:12) || { echo "hand-off did not succeed" >&2; exit 1; }
for _ in $(seq 50); do grep -q notes "$dir/log" 2>/dev/null && break; sleep 0.1; done
expected=$(printf '%s\n' "open first.txt" "open $dir/two/notes.txt at 12:1" "read-only")
[ "$(cat "$dir/log")" = "$expected" ] || { echo "log was: $(cat "$dir/log")" >&2; exit 1; }

# A start with --new-instance never hands off: it opens its own window.
(cd "$dir/two" && "$program" --new-instance solo.txt) &
solo=$!
sleep 2
kill -0 "$solo" || { echo "--new-instance did not start its own window" >&2; exit 1; }
kill -TERM "$solo"; wait "$solo" || true

kill -TERM "$app"
wait "$app"
app=
[ ! -e "$dir/runtime/penwright-instance.txt" ] || { echo "instance file left behind" >&2; exit 1; }
