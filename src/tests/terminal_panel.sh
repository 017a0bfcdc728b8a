#!/usr/bin/env bash
# The local terminal panel in the real window: opened by its command, typed into, coloured output,
# pastes (each once, bracketed, an end mark inside running nothing), Ctrl+S and Ctrl+Q reaching the
# shell, a full-screen program, resizing, NULs in a sequence, exit and Restart, and the shell living
# on while closed.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
source "$(dirname "$0")/settled_input.sh"
begin_window_test
write_shortcuts view.toolbars-windows.terminal Ctrl+Alt+T
export SHELL=/bin/bash
printf 'one\n' >"$dir/a.txt"
start_app "$dir/a.txt"
read -r width height < <(xdotool getwindowgeometry "$win" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')
# Waits for the shell to have made the file in the document's folder, where it started.
made() { eventually test -e "$dir/$1" || fail "the shell did not make $1"; }
run_line() { type_text "$1"; press Return; }

press ctrl+alt+t
run_line "echo \$\$ > pid1; printf '\\033[31mREDREDREDRED\\033[0m\\n'"
made pid1
red_pixels() {
  import -window "$win" -crop "600x220+0+$((height - 240))" "$dir/red.png"
  convert "$dir/red.png" -fuzz 15% -fill black +opaque '#BE2828' -fill white -opaque '#BE2828' -format '%[fx:round(mean*w*h)]' info:
}
red_shown() { [ "$(red_pixels)" -gt 20 ]; }
eventually red_shown || fail "the red text shows $(red_pixels) red pixels"
shot terminal-red

# Each chord pastes once; bash asked for bracketed paste, so pasted lines wait for Enter.
printf 'echo p >> pasted;' | xclip -selection clipboard
press ctrl+shift+v ctrl+v Return
made pasted
[ "$(wc -l <"$dir/pasted")" = 2 ] || fail "the two pastes wrote $(wc -l <"$dir/pasted") lines"
printf 'touch injected\033[201~\ntouch injected2\n' | xclip -selection clipboard
press ctrl+v
pause 0.5
[ ! -e "$dir/injected" ] && [ ! -e "$dir/injected2" ] || fail "a pasted end mark ran the pasted lines"
press ctrl+c

# Ctrl+S and Ctrl+Q are the terminal's flow control here, not Save and Quit.
press ctrl+s
type_text "echo flow > flowed"
press ctrl+q Return
made flowed
kill -0 "$app" || fail "Ctrl+Q closed the window"

run_line "seq 300 | less"
pause 0.3
shot terminal-less
press q
run_line "stty size > size1"
made size1
# The panel's top edge dragged up makes it taller: the shell sees more rows.
send mousemove $((width / 2)) $((height - 282))
send mousedown 1
send mousemove $((width / 2)) $((height - 330))
send mousemove $((width / 2)) $((height - 400))
send mouseup 1
send mousemove $((width / 2)) $((height - 100)) click 1
run_line "stty size > size2"
made size2
[ "$(cut -d' ' -f1 "$dir/size2")" -gt "$(cut -d' ' -f1 "$dir/size1")" ] || fail "rows $(cat "$dir/size1") became $(cat "$dir/size2")"

# Hostile output leaves the window alive: a sequence of 17 parameters, and a scroll region that the
# panel, dragged down to a few rows, no longer holds, then output that scrolls.
drag_top() {
  send mousemove $((width / 2)) "$1"
  send mousedown 1
  send mousemove $((width / 2)) $(((${1} + ${2}) / 2))
  send mousemove $((width / 2)) "$2"
  send mouseup 1
  send mousemove $((width / 2)) $((height - 50)) click 1
}
run_line "printf '\\033[;;;;;;;;;;;;;;;;4660m\\033[6;12r'; echo hostile > hostile"
made hostile
drag_top $((height - 400)) $((height - 120))
run_line "seq 1 30; stty size > size3"
made size3
[ "$(cut -d' ' -f1 "$dir/size3")" -lt 6 ] || fail "the panel kept $(cat "$dir/size3") rows"
shot terminal-small
kill -0 "$app" || fail "hostile output ended the program"
drag_top $((height - 120)) $((height - 400))
run_line "clear; stty size > size4"
made size4
cmp -s "$dir/size2" "$dir/size4" || fail "the panel came back with $(cat "$dir/size4") rows"

# NULs inside an unfinished sequence are not kept: 128 MiB of them leave the window's memory as it
# was. The line typed after them reaches the shell in a frame that took the output waiting before it.
status_kb() { awk -v key="$1:" '$1 == key {print $2}' "/proc/$app/status"; }
echo 5 >"/proc/$app/clear_refs"  # the peak from here on
start_kb=$(status_kb VmRSS)
run_line "printf '\\033['; head -c 128M /dev/zero; printf 'm'; echo zeros > zeros"
made zeros
run_line "echo after > after"
made after
peak_kb=$(status_kb VmHWM)
[ $((peak_kb - start_kb)) -le 16384 ] || fail "128 MiB of NULs in a sequence took the window from $start_kb to $peak_kb KiB"

# Closed, the shell runs on; reopened, the same shell takes the keys.
run_line "(sleep 0.5; echo later > later) &"
press ctrl+alt+t
made later
press ctrl+alt+t
run_line "echo \$\$ > pid1b"
made pid1b
cmp -s "$dir/pid1" "$dir/pid1b" || fail "reopening the panel started another shell"

# A shell that has ended, or ended and waits to be reaped.
ended() { ! ps -o stat= -p "$1" | grep -qv Z; }
# The shell the window runs now, once it has started.
new_shell() { local pid; pid=$(pgrep -P "$app" -x bash | head -n 1) && [ -n "$pid" ] && [ "$pid" != "$(cat "$dir/pid1")" ]; }
run_line "exit"
eventually ended "$(cat "$dir/pid1")" || fail "exit did not end the shell"
pause 0.5
shot terminal-exited
# Restart, at the right end of the header: a new shell on an empty screen. Keys typed before it has
# started would reach no one.
send mousemove $((width - 64)) $((height - 267 - 118)) click 1
eventually new_shell || fail "Restart started no shell"
# A line typed while the new shell sets up its terminal can be flushed with that set-up: typed again
# until it has run (running twice writes the same pid).
for _ in 1 2 3; do
  run_line "echo \$\$ > pid2"
  for _ in $(seq 50); do [ -e "$dir/pid2" ] && break 2; pause 0.1; done
done
if [ ! -e "$dir/pid2" ]; then
  shot terminal-no-pid2
  for pid in $(pgrep -P "$app"); do echo "child $pid $(ps -o stat=,comm= -p "$pid") in $(readlink "/proc/$pid/cwd")" >&2; done
fi
made pid2
cmp -s "$dir/pid1" "$dir/pid2" && fail "Restart kept the old shell"
shot terminal-restarted
quit_app
