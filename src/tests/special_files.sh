#!/usr/bin/env bash
# A pipe and a link to /dev/zero at each file the start reads, and as the document: the window shows,
# the status names the file, the memory stays small and the file is as it was after the exit. Then a
# save onto a path that became a pipe: the pipe stays, the status says nothing was saved.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
begin_window_test
export PENWRIGHT_DEBUG_LOG="$dir/log"

# Status lines the program has set, as its debug log holds them.
status_said() { grep -qF "status $1" "$PENWRIGHT_DEBUG_LOG" 2>/dev/null; }
# The program's resident memory in kB.
resident_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$app/status"; }
kind_of() { stat -c %F "$1"; }

# One start with the special file KIND (fifo or zero) at PATH, the program given ARGS, and the text of
# $automation as automation.json and of $session as config.toml when they are set:
# start_with KIND PATH STATUS [ARGS...]
start_with() {
  local kind=$1 path=$2 status=$3 before started
  shift 3
  rm -rf "$conf" "$dir/special" "$PENWRIGHT_DEBUG_LOG"
  mkdir -p "$conf/recovery"
  [ -z "$automation" ] || printf '%s' "$automation" >"$conf/automation.json"
  [ -z "$session" ] || printf "$session" >"$conf/config.toml"
  if [ "$kind" = fifo ]; then mkfifo "$path"; else ln -s /dev/zero "$path"; fi
  before=$(kind_of "$path")
  started=$SECONDS
  launch_app "$@"
  await_window
  frames_past "$(frames_drawn)" 1
  [ $((SECONDS - started)) -le 20 ] || fail "$kind at $path: the window took $((SECONDS - started)) s"
  eventually status_said "$status" || fail "$kind at $path: no status \"$status\""
  [ "$(resident_kb)" -lt 1048576 ] || fail "$kind at $path: $(resident_kb) kB resident"
  stop_app "$app"
  app=
  [ "$(kind_of "$path")" = "$before" ] || fail "$kind at $path: now $(kind_of "$path")"
  [ ! -e "$path.damaged" ] || fail "$kind at $path: moved aside"
}

session=
for kind in fifo zero; do
  automation=
  start_with "$kind" "$conf/config.toml" "Settings cannot be saved this session: config.toml cannot be read: not a regular file"
  for name in automation.json macros.json templates.json; do
    start_with "$kind" "$conf/$name" "Some automation files could not be read: $name cannot be read: not a regular file"
  done
  snapshot="$conf/recovery/99999999-1-1.json"
  start_with "$kind" "$snapshot" "Some recovery snapshots could not be read: $snapshot: not a regular file"
  start_with "$kind" "$dir/special" "Could not open $dir/special: It is not a regular file" "$dir/special"
  # A file of the last session's list.
  session="[session]\nrestore_open_files = true\nopen_files = [\"$dir/special\"]\n"
  start_with "$kind" "$dir/special" "Could not open $dir/special: It is not a regular file"
  session=
  # The file named by auto_load, read at the first frame.
  automation="{\"auto_load\": \"$dir/special\"}"
  start_with "$kind" "$dir/special" \
    "Some automation files could not be read: auto-load macros $dir/special: not a regular file"
done

# A save onto a path that became a pipe while the file was open, answered with Overwrite.
rm -rf "$conf" "$PENWRIGHT_DEBUG_LOG"
mkdir -p "$conf"
printf 'alpha\n' >"$dir/f.txt"
start_app "$dir/f.txt"
type_text 'X'
rm "$dir/f.txt"
mkfifo "$dir/f.txt"
press ctrl+s
shot save-onto-pipe-prompt
click_at 731 419  # Overwrite
refused="Could not save $dir/f.txt: could not save $dir/f.txt: the destination is not a regular file"
eventually status_said "$refused" || fail "the refused save set no status"
shot save-onto-pipe-refused
! grep -q '^status Saved' "$PENWRIGHT_DEBUG_LOG" || fail "a save was reported"
[ "$(kind_of "$dir/f.txt")" = fifo ] || fail "the pipe was replaced: $(kind_of "$dir/f.txt")"
[ "$(ls -A "$dir" | grep -c '^\.f\.txt')" = 0 ] || fail "a temporary file was left"
quit_app
