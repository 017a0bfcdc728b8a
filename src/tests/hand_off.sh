#!/usr/bin/env bash
# Two real processes: a second start from another folder hands its files to the first window, which
# opens them for real (at the given line, read-only with -r), as typing and saving there shows.
set -euo pipefail
program=$(realpath "$1")
source "$(dirname "$0")/xvfb_env.sh"
source "$(dirname "$0")/settled_input.sh"
export PENWRIGHT_DEBUG_LOG="$dir/log"
trap 'kill "${app:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT
mkdir "$dir/one" "$dir/two"
start_xvfb
printf 'first\n' >"$dir/one/first.txt"
printf 'one\ntwo\nthree\n' >"$dir/two/notes.txt"
printf 'keep\n' >"$dir/two/fixed.txt"

(cd "$dir/one" && exec "$program" first.txt) &
app=$!
win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Penwright$' | head -n 1)
xdotool windowfocus --sync "$win"
for _ in $(seq 100); do [ -s "$dir/runtime/penwright-instance.txt" ] && break; sleep 0.1; done
[ -s "$dir/runtime/penwright-instance.txt" ] || fail "no instance file"

# The listener is bound to the loopback interface only.
port=$(cut -d' ' -f1 "$dir/runtime/penwright-instance.txt")
ss -ltnH "sport = :$port" | grep -q "127.0.0.1:$port" || { echo "listener not on 127.0.0.1" >&2; exit 1; }
[ "$(stat -c %a "$dir/runtime/penwright-instance.txt")" = 600 ] || { echo "instance file not private" >&2; exit 1; }

# Three idle connections, which any local user can open, do not hold the hand-off up.
exec 5<>"/dev/tcp/127.0.0.1/$port" 6<>"/dev/tcp/127.0.0.1/$port" 7<>"/dev/tcp/127.0.0.1/$port"

# A handed-over file opens in a tab of its own, whose editor takes the keys once the tab shows.
hand_over() {
  region "$dir/tabs.rgb" 1120 24 0 66
  (cd "$dir/two" && timeout 10 "$program" "$@") || fail "hand-off of $* did not succeed"
  await_change "$dir/tabs.rgb" 1120 24 0 66
  xdotool windowfocus --sync "$win"
}

# Typing lands at line 2 of the handed-over file, whose editor takes the keys at once; Ctrl+S saves it.
hand_over notes.txt:2
enter 'X'
press ctrl+s
printf 'one\nXtwo\nthree\n' >"$dir/expected-notes"
wait_for_bytes "$dir/two/notes.txt" "$dir/expected-notes" || { echo "notes.txt was not opened at line 2" >&2; exit 1; }
[ "$(xdotool search --name '^Penwright$' | wc -l)" = 1 ] || { echo "the hand-off opened a second window" >&2; exit 1; }
exec 5>&- 6>&- 7>&-

# With -r the handed-over file takes the keys and refuses them: neither file changes.
hand_over -r fixed.txt
enter 'Y'
: >"$dir/log"
press ctrl+s
grep -qx 'command file.save' "$dir/log" || fail "Ctrl+S did not reach the read-only file's window"
[ "$(cat "$dir/two/fixed.txt")" = keep ] || { echo "the read-only file changed" >&2; exit 1; }
cmp -s "$dir/two/notes.txt" "$dir/expected-notes" || { echo "the read-only file did not take the keys" >&2; exit 1; }
shot hand-off

# A start with --new-instance never hands off: it opens its own window.
(cd "$dir/two" && "$program" --new-instance solo.txt) &
solo=$!
for _ in $(seq 200); do [ "$(xdotool search --onlyvisible --name '^Penwright$' | wc -l)" = 2 ] && break; sleep 0.1; done
[ "$(xdotool search --onlyvisible --name '^Penwright$' | wc -l)" = 2 ] && kill -0 "$solo" ||
  fail "--new-instance did not start its own window"
kill -TERM "$solo"; wait "$solo" || true

stop_app "$app"
app=
[ ! -e "$dir/runtime/penwright-instance.txt" ] || { echo "instance file left behind" >&2; exit 1; }
