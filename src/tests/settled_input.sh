# Sourced after xvfb_env.sh by window scripts whose input waits until the program has read it rather
# than for a fixed time, as read_since in xvfb_env.sh tells from the log of events and frames.
# Sleeps without starting a process, on a pipe nothing writes to: the waits below poll often, and on
# a busy machine the processes would take time from the program they wait for.
mkfifo "$dir/still"
exec {still}<>"$dir/still"
pause() { read -rt "$1" -u "$still" || true; }
# Runs the command (xdotool sending input) and waits up to a minute for the program to read it.
settled() {
  local from
  from=$(log_lines)
  "$@"
  input_read "$from" 0 "$*"
}
# Each chord in turn, held a moment as a hand holds it: press ctrl+s Return.
press() { local chord; for chord in "$@"; do settled xdotool key --delay 120 "$chord"; done; }
# The server moves the pointer before it presses (--sync would wait forever when it is already there).
click_at() { settled xdotool mousemove "$1" "$2" click 1; }
# True when the log past line FROM holds the text event of TEXT.
text_since() { tail -n +$(($1 + 1)) "$PENWRIGHT_DEBUG_FRAMES" | grep -qxF "text \"$2\""; }
# Types the text. xdotool binds a spare key for a character the keymap lacks and unbinds it moments
# later; a busy program that looks the key up after that reads nothing, so such a character is typed
# on its own and typed again when no text came of it.
enter() {
  local LC_ALL=C.UTF-8 text=$1 run from
  while [ -n "$text" ]; do
    run=${text%%[^ -~]*}
    if [ -n "$run" ]; then
      settled xdotool type "$run"
      text=${text#"$run"}
      continue
    fi
    run=${text:0:1}
    for _ in 1 2 3; do
      from=$(log_lines)
      xdotool type --delay 200 "$run"
      for _ in $(seq 40); do
        read_since "$from" && text_since "$from" "$run" && break 2
        pause 0.05
      done
    done
    text_since "$from" "$run" || fail "the window did not read \"$run\""
    text=${text:1}
  done
}
# Writes the raw pixels of the window's box WIDTH HEIGHT X Y to FILE: region FILE WIDTH HEIGHT X Y
region() { import -window "$win" -crop "${2}x$3+$4+$5" +repage -depth 8 "rgb:$1"; }
# Waits up to ten seconds for the box to differ from what region wrote to FILE: await_change FILE
# WIDTH HEIGHT X Y
await_change() {
  local ref=$1
  shift
  for _ in $(seq 50); do region "$ref.now" "$@"; cmp -s "$ref" "$ref.now" || return 0; pause 0.2; done
  fail "the window's pixels at $* did not change"
}
# Waits up to ten seconds until no window of the program is left: those of a program that ended go
# once the server has seen its connection close, and until then start_app may find one.
await_no_window() {
  for _ in $(seq 100); do xdotool search --name '^Penwright$' >/dev/null 2>&1 || return 0; pause 0.1; done
  fail "the window of the program that ended is still there"
}
