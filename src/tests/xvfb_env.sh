# Sourced by the window tests: a scratch folder, a private runtime, settings and home folder, and a
# private X server (extra Xvfb options as arguments). Sets dir, conf (the settings folder), xvfb and
# DISPLAY; the caller's EXIT trap stops the server and removes the folder.
# Debian's programs first: a version manager's python3 wrapper takes a second a start.
export PATH="/usr/bin:$PATH"
dir=$(mktemp -d)
mkdir -m 0700 "$dir/runtime" "$dir/home"
export XDG_RUNTIME_DIR="$dir/runtime" PENWRIGHT_CONFIG_DIR="$dir/config" HOME="$dir/home"
# No window looks for updates on the network by itself; the update test unsets this.
export PENWRIGHT_NO_UPDATE_CHECK=1
# The program adds a line to this file for every frame it draws, and before it one for each input
# event the frame reads: the log holds both in the order the program handled them.
export PENWRIGHT_DEBUG_FRAMES="$dir/frames" PENWRIGHT_DEBUG_EVENTS="$dir/frames"
# One thread per tesseract: its worker threads spin while they wait, which on a loaded machine turns a
# read of a second into minutes.
export OMP_THREAD_LIMIT=1
conf=$PENWRIGHT_CONFIG_DIR
fail() { echo "$1" >&2; exit 1; }
# A command that stops a script under `set -e` without a message of its own names itself.
[[ $- == *e* ]] && trap 'echo "${BASH_SOURCE[0]##*/}:$LINENO: $BASH_COMMAND failed" >&2' ERR
# Input changes the screen: a read of its words (ocr_clicks.sh) no longer holds.
forget_screen() { rm -f "$dir/ocr.words"; }
frames_drawn() { local n; n=$(grep -c '^frame ' "$PENWRIGHT_DEBUG_FRAMES" 2>/dev/null) || true; echo "${n:-0}"; }
log_lines() { if [ -f "$PENWRIGHT_DEBUG_FRAMES" ]; then wc -l <"$PENWRIGHT_DEBUG_FRAMES"; else echo 0; fi; }
# True when the program's last frame handed all the input it had read to its place: a frame line
# ends in " holding" while keys wait for a later frame (a field that is being given the keyboard).
input_handed_over() { ! grep '^frame ' "$PENWRIGHT_DEBUG_FRAMES" 2>/dev/null | tail -n 1 | grep -q ' holding$'; }
# Waits up to a minute for the program to draw two frames (or MORE) past COUNT, taken before some
# input, and to hand over the input it held: the input is read by the first frame and drawn by the
# second. A wait costs only what the window takes, so the limits below are for a machine busy many
# times over. frames_past COUNT [MORE]
frames_past() {
  local until=$(($1 + ${2:-2})) end=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$end" ]; do
    [ "$(frames_drawn)" -ge "$until" ] && input_handed_over && return 0
    sleep 0.025
  done
  fail "the window drew no frame after the input, or still holds it"
}
# Waits for two more frames than drawn now: input sent before the call has been read and drawn.
await_frames() { frames_past "$(frames_drawn)"; }
# True when the log past line FROM holds an event, every key and button pressed there but HELD (the
# presses meant to stay down) is released, two frames follow the last event (the one that read it
# and the next, where a click read whole acts) and the last frame holds no input back for a later
# one (" holding": a field is given the keyboard). Frames that came of a timer before the input was
# read do not count. A key is up or down as its last line says: a frame that holds a press back
# logs it again when it reads it. read_since FROM [HELD]
read_since() {
  awk -v from="$1" -v held="${2:-0}" '
    /^frame / { holding = / holding$/ }
    NR <= from { next }
    /^frame / { frames++; next }
    { events++; frames = 0 }
    /^(key|button) / && / down( |$)/ { down[$1 " " $2] = 1 }
    /^(key|button) / && / up( |$)/ { down[$1 " " $2] = 0 }
    END {
      for (k in down) pressed += down[k]
      exit !(events && pressed <= held && frames >= 2 && !holding)
    }' "$PENWRIGHT_DEBUG_FRAMES" 2>/dev/null
}
# Waits up to a minute for the input sent past log line FROM to be read and drawn, as read_since
# tells: input_read FROM HELD WHAT (the input, named when it fails)
input_read() {
  local end=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$end" ]; do read_since "$1" "$2" && return 0; sleep 0.025; done
  fail "the window did not read the input of: $3"
}
# Runs xdotool with the arguments (input for the window) and waits until the window has read and
# drawn that input. A mousedown or keydown in them stays pressed.
send() {
  local from held=0 arg
  from=$(log_lines)
  for arg in "$@"; do [[ $arg == mousedown || $arg == keydown ]] && held=$((held + 1)); done
  forget_screen
  xdotool "$@"
  input_read "$from" "$held" "xdotool $*"
}
# Input that waits for its frames rather than the clock: a click at a window point, keys pressed one
# at a time (each read before the next, as menus and prompts need), and typed ASCII text.
click_at() { send mousemove "$1" "$2" click 1; }
press() { local key; for key in "$@"; do send key "$key"; done; }
type_text() {
  [ -n "$1" ] || return 0
  [ "${#1}" -le 1 ] || xdotool type --delay 20 "${1%?}"
  send type "${1: -1}"
}
# The window's pixels in GEOMETRY (WxH+X+Y) saved raw to FILE; pixels_changed is true once they differ
# from FILE's: pixels_changed GEOMETRY FILE.
window_pixels() { import -window "$win" -crop "$1" -depth 8 "rgb:$2"; }
pixels_changed() { window_pixels "$1" "$2.now"; ! cmp -s "$2" "$2.now"; }
# Waits up to a minute for the command given to succeed; its last try's status is returned.
eventually() {
  local until=$((${EPOCHREALTIME/./} + 60000000))
  while [ "${EPOCHREALTIME/./}" -lt "$until" ]; do "$@" && return 0; sleep 0.05; done
  "$@"
}
# Fails unless Python's json finds EXPR true of the file's data (named d), waiting up to a minute.
json_check() {
  local end=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$end" ]; do
    python3 -c "import json, sys; d = json.load(open(sys.argv[1])); sys.exit(0 if $2 else 1)" "$1" 2>/dev/null \
      && return 0
    sleep 0.1
  done
  echo "$1 holds:" >&2; cat "$1" >&2
  return 1
}
# A stand-in for the zenity file chooser in $dir/bin, for a program started with that folder first on
# PATH: each call adds a line to $dir/calls and answers with what $dir/answer holds.
fake_chooser() {
  mkdir -p "$dir/bin"
  cat >"$dir/bin/zenity" <<SH
#!/bin/sh
# Counted once the answer is read: a script may change the answer as soon as the count rises.
answer=\$(cat "$dir/answer")
echo call >>"$dir/calls"
[ -z "\$answer" ] || printf '%s\\n' "\$answer"
SH
  chmod +x "$dir/bin/zenity"
}
# Opens PROJECT by the chord CHORD (bound to Open Project) through the stand-in chooser and waits
# until the program has opened it, as its debug log says (the script exports PENWRIGHT_DEBUG_LOG):
# open_project_by CHORD PROJECT
open_project_by() {
  local before
  before=$(projects_opened)
  printf '%s\n' "$2" >"$dir/answer"
  press "$1"
  project_opened() { [ "$(projects_opened)" -gt "$before" ]; }
  eventually project_opened || fail "the project $2 did not open"
  await_frames
}
projects_opened() {
  local n
  n=$(grep -c '^opened project ' "$PENWRIGHT_DEBUG_LOG" 2>/dev/null || true)
  echo "${n:-0}"
}
# A stand-in for tidy in $dir/fake that reads its input, writes its pid to $dir/tidy-started, waits
# until $dir/go exists and then prints OUTPUT: slow_tidy OUTPUT
slow_tidy() {
  mkdir -p "$dir/fake"
  cat >"$dir/fake/tidy" <<SH
#!/bin/sh
/bin/cat >/dev/null
echo \$\$ >"$dir/tidy-started"
while [ ! -e "$dir/go" ]; do /bin/sleep 0.05; done
echo "$1"
SH
  chmod +x "$dir/fake/tidy"
}
# -noreset: by default the server resets when its last client leaves, and a program started during
# the reset finds no display.
start_xvfb() {
  exec 3>"$dir/display"
  Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp -noreset "$@" >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 50); do [ -s "$dir/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n 1 "$dir/display")"
}
# The start of most window tests: an EXIT trap that stops the program and the server and removes the
# folder, then the server (extra Xvfb options as arguments).
begin_window_test() {
  trap 'kill "${app:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT
  start_xvfb "$@"
}
# Fails unless the program ends with status 0 within thirty seconds (or SECONDS); one that still runs
# is killed. await_exit PID [SECONDS]
await_exit() {
  for _ in $(seq $((${2:-30} * 20))); do kill -0 "$1" 2>/dev/null || break; sleep 0.05; done
  if kill -0 "$1" 2>/dev/null; then
    kill -KILL "$1"
    echo "penwright did not close" >&2
    return 1
  fi
  wait "$1"
}
# Asks the program to close, as the close button does, and waits for it with await_exit.
stop_app() {
  kill -TERM "$1"
  await_exit "$1"
}
# Waits up to a minute for FILE to hold exactly the bytes of EXPECTED (a file).
wait_for_bytes() {
  for _ in $(seq 600); do cmp -s "$2" "$1" && return 0; sleep 0.1; done
  echo "$1 holds:" >&2; od -c "$1" | head -20 >&2
  return 1
}
# Ends the script with status 77 (skipped) when the scratch folder has less than KB kilobytes free:
# a machine without the room cannot run the check, which is not a failure of the program.
need_scratch_kb() {
  local free_kb
  free_kb=$(df -Pk "$dir" | awk 'NR==2 {print $4}')
  [ "$free_kb" -ge "$1" ] && return 0
  echo "skipped: $((free_kb / 1024)) MB free in $dir, the check needs $(($1 / 1000)) MB" >&2
  exit 77
}
# Saves a screenshot NAME.png in $PENWRIGHT_SHOTS when it is set.
shot() { [ -z "${PENWRIGHT_SHOTS:-}" ] || import -window root "$PENWRIGHT_SHOTS/$1.png"; }
# Writes a config.toml that binds each COMMAND to its CHORD: write_shortcuts COMMAND CHORD [COMMAND CHORD]...
write_shortcuts() {
  mkdir -p "$PENWRIGHT_CONFIG_DIR"
  {
    echo 'shortcuts = ['
    while [ $# -ge 2 ]; do printf '  { command = "%s", keys = ["%s"] },\n' "$1" "$2"; shift 2; done
    echo ']'
  } >"$PENWRIGHT_CONFIG_DIR/config.toml"
}
# Starts the program ("--new-instance" and the arguments given) and waits for its window, placed at
# the top left with the keyboard focus. Sets app and win.
# Starts the program without placing its window, for a run that closes it by itself: the window may
# be gone before it could be placed.
launch_app() {
  "$program" --new-instance "$@" &
  app=$!
}
# Waits up to a minute for the program's window to show and sets win: xdotool's own --sync looks
# only every half second.
await_window() {
  local until=$((${EPOCHREALTIME/./} + 60000000))
  win=
  while [ -z "$win" ] && [ "${EPOCHREALTIME/./}" -lt "$until" ]; do
    win=$(xdotool search --onlyvisible --name '^Penwright$' 2>/dev/null | head -n 1) || true
    [ -n "$win" ] || sleep 0.05
  done
  [ -n "$win" ] || fail "the window did not show within a minute"
}
start_app() {
  local count
  forget_screen
  "$program" --new-instance "$@" &
  app=$!
  await_window
  count=$(frames_drawn)
  xdotool windowmove --sync "$win" 0 0
  xdotool windowfocus --sync "$win"
  # The move and the focus are window events, which need no second frame to settle.
  frames_past "$count" 1
}
# Input and checks shared by the window scripts: a click at a window point, keys and text read and
# handed over by the window and given time to act, the file's bytes as printf writes them, a kill that
# drops the recovery snapshots, and whether two images have the same pixels.
# Runs xdotool with the arguments, waits for the window to read the input and then SECONDS more.
sent_then() {
  local pause=$1
  shift
  send "$@"
  sleep "$pause"
}
click() { sent_then 0.5 mousemove --sync "$1" "$2" click 1; }
keys() { sent_then 0.4 key --delay 120 "$@"; }
typed() { sent_then 0.3 type --delay 80 "$1"; }
expect_file() { printf "$2" >"$dir/expected"; wait_for_bytes "$1" "$dir/expected"; }
quit_app() { kill -KILL "$app"; wait "$app" 2>/dev/null || true; app=; rm -rf "$PENWRIGHT_CONFIG_DIR/recovery"; }
same_pixels() { [ "$(compare -metric AE "$1" "$2" null: 2>&1 || true)" = 0 ]; }
