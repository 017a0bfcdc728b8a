#!/usr/bin/env bash
# Alt and a title's letter pressed as one chord while a field holds the keyboard open that menu and
# type nothing into the field: the find field (Alt+F, E, S, V), each round's field text checked by
# the match its Enter selects and the mark typed over it in the saved file; the replace bar's With
# field, checked by what Replace All writes; the Account Manager's Host field by Alt+F and by F10 and
# f, the File menu's rows read back by OCR above the window, and the saved host checked; a Settings
# field by F10 held down until it repeats once and twice (as a slow machine late to read its
# release has it) and e, the field's text checked in config.toml.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
source "$(dirname "$0")/settled_input.sh"
begin_window_test
write_shortcuts file.ftp.account-manager Ctrl+Alt+8
lines=()
for i in 1 2 3 4 5; do lines+=("L$i fox$i end"); done
printf '%s\n' "${lines[@]}" >"$dir/a.txt"
expect_lines() {
  printf '%s\n' "${lines[@]}" >"$dir/expected"
  wait_for_bytes "$dir/a.txt" "$dir/expected" || fail "$1: the keys went astray"
}
start_app "$dir/a.txt"
# Away from every title, row and button: no hover changes what is compared.
xdotool mousemove 1000 300

# The toolbar row, which every menu of the first four titles covers when it drops.
bar_row() { region "$dir/bar.rgb" 480 30 0 30; }
menu_by() {
  bar_row
  press "$@"
  await_change "$dir/bar.rgb" 480 30 0 30
}
menu_closed_by_escape() {
  press Escape
  closed() { region "$dir/bar.rgb.now" 480 30 0 30; cmp -s "$dir/bar.rgb" "$dir/bar.rgb.now"; }
  eventually closed || fail "after Escape the toolbar is not as it was before the menu opened"
}

# The find field: its word, Alt and a title's letter, Escape; Enter then selects the word in the text
# only when the field still holds exactly the word, and the mark typed replaces it.
n=0
for letter in f e s v; do
  n=$((n + 1))
  press ctrl+f
  enter "fox$n"
  menu_by "alt+$letter"
  shot "find-field-alt-$letter"
  menu_closed_by_escape
  press Return Escape
  enter "M$letter"
  press ctrl+s
  lines[n - 1]="L$n M$letter end"
  expect_lines "Alt+$letter from the find field"
done

# The replace bar's With field (the bar's second row in the 1120 x 760 window), then Replace All.
press ctrl+h
enter fox5
click_at 175 717
enter new5
menu_by alt+e
menu_closed_by_escape
click_at 468 717
press Escape ctrl+s
lines[4]="L5 new5 end"
expect_lines "Alt+e from the With field"

# The Account Manager's Host field. The File menu drops over the window's left part: its rows must
# be read there, above the window. The menu was opened by a click before, as on the way to the
# window through File › FTP: the window, newer, stands above the menu until the menu is raised.
menu_rows() {
  import -window "$win" -crop 290x690+0+24 +repage -resize 300% -quality 10 "$dir/menu.png"
  tesseract "$dir/menu.png" - 2>/dev/null >"$dir/menu.txt"
  local row
  for row in 'Quick Open' 'Close All Files Except This' 'Rename File' 'Encryption' 'Delete Active File' \
    'Compare Files' 'Print Setup/Configuration' 'Favorite Files'; do
    grep -qxF "$row" "$dir/menu.txt" || return 1
  done
}
bar_row
click_at 20 13
await_change "$dir/bar.rgb" 480 30 0 30
menu_closed_by_escape
press ctrl+alt+8
enter Acct
click_at 580 195
enter localhost
for route in alt+f 'F10 f'; do
  # shellcheck disable=SC2086
  menu_by $route
  shot "account-manager-${route// /-}"
  eventually menu_rows || { shot account-manager-hidden-menu; fail "$route: the File menu's rows are not all shown above the window: $(tr '\n' '|' <"$dir/menu.txt")"; }
  menu_closed_by_escape
done
click_at 731 535
json_check "$conf/remote-accounts.json" "d['accounts'][0]['account']['host'] == 'localhost' and d['accounts'][0]['account']['label'] == 'Acct'" \
  || fail "the Host field's text changed"
press Escape

# Settings › Editing › Extra word characters ("_"): F10 held until the window has read its repeats.
repeats() { grep -c '^key F10 \[F10\] down repeat$' "$PENWRIGHT_DEBUG_FRAMES" || true; }
click_at 680 44
click_at 262 243
click_at 564 428
for count in 1 2; do
  bar_row
  before=$(repeats)
  xdotool keydown F10
  repeated() { [ "$(repeats)" -ge $((before + count)) ]; }
  eventually repeated || fail "F10 held down did not repeat"
  settled xdotool keyup F10
  press e
  await_change "$dir/bar.rgb" 480 30 0 30
  shot "settings-f10-held-$count"
  menu_closed_by_escape
done
enter Q
word_chars() {
  python3 -c 'import sys, tomllib; print(tomllib.load(open(sys.argv[1], "rb")).get("editor", {}).get("word_chars"))' \
    "$conf/config.toml" 2>/dev/null
}
saved() { [ "$(word_chars)" = _Q ]; }
eventually saved || fail "the Settings field reads $(word_chars), not _Q"
stop_app "$app"
app=
