#!/usr/bin/env bash
# Every window with a close button, opened by its menu keys (F10 and the letters), closes on Escape
# and gives the keyboard back to the document it was opened from: the letter typed next lands in
# the saved file. A prompt or window opened from another stands above it with the keyboard: About
# over Quick Open, and Unsaved Account Changes over the Account Manager (Add on a modified form),
# their texts read back by OCR where the window beneath would show.
set -euo pipefail
program=$1
source "$(dirname "$0")/ocr_clicks.sh"
begin_window_test
printf 'end\n' >"$dir/a.txt"
start_app "$dir/a.txt"
xdotool mousemove 1200 850
doc=
# The editor area below the document's one line, where every window here stands: the caret, which
# blinks, is above it, and the pointer is away from it. A menu drops over it too, and over the toolbar
# row, where no window stands: a window is open once the area changed with that row as before.
area=1000x560+60+130
bar=480x24+0+32
remember_screen() {
  window_pixels "$area" "$dir/before.rgb"
  window_pixels "$bar" "$dir/bar.rgb"
}
window_opened() { pixels_changed "$area" "$dir/before.rgb" && ! pixels_changed "$bar" "$dir/bar.rgb"; }
closed() { ! pixels_changed "$area" "$dir/before.rgb"; }
# Opens a window by KEYS (F10 and the menu letters as one list), sees it drawn over the area, presses
# the keys in $moves (Tab to another control), closes it by Escape ($escapes times, else once), sees
# the area as before, and types LETTER, which must reach the document: closed_by_escape NAME LETTER KEYS...
moves=
closed_by_escape() {
  local name=$1 letter=$2 move
  shift 2
  remember_screen
  press F10 "$@"
  eventually window_opened || { shot "not-open-$name"; fail "$name did not open"; }
  shot "open-$name"
  for move in $moves; do press "$move"; done
  for _ in $(seq "${escapes:-1}"); do press Escape; done
  eventually closed || { shot "left-open-$name"; fail "Escape left $name open"; }
  type_text "$letter"
  press ctrl+s
  doc+=$letter
  expect_file "$dir/a.txt" "${doc}end\n" || fail "after $name closed, $letter did not reach the document"
}
closed_by_escape Settings a e Up Return
closed_by_escape About b h a
closed_by_escape Account-Manager c f t a
closed_by_escape Uploads-Downloads d v w u
# Edit Macro's code holds the keyboard: the first Escape leaves it with its text, the second closes.
escapes=2 closed_by_escape Edit-Macro e t m d
closed_by_escape Encrypt-File f f y e
closed_by_escape Decrypt-File g f y d
closed_by_escape Quick-Open h f q
closed_by_escape Penwright-Updates i h c
closed_by_escape Compare j f p
closed_by_escape Find-In-Files k s d
moves='Tab Tab' closed_by_escape Find-In-Files-after-Tab l s d

# Settings › Services: Tab goes from the page list on into the page, and the field it reaches takes
# the typing.
remember_screen
press F10 e Up Return
eventually window_opened || fail "Settings did not open"
press Tab Tab Tab Tab Tab Return Tab
type_text https://f.example
eventually grep -qx 'forums_url = "https://f.example"' "$conf/config.toml" ||
  fail "the Services field reached by Tab did not take the address"
shot services-field
press Escape
eventually closed || fail "Escape left Settings open"

# About over Quick Open: drawn above it, its lines readable where Quick Open stands beneath them, and
# with the keyboard: Escape closes About and leaves Quick Open as it was, the next Escape closes it.
remember_screen
press F10 f q
eventually window_opened || fail "Quick Open did not open"
window_pixels "$area" "$dir/quick-open.rgb"
press F10 h a
on_screen Version
on_screen desktop
shot about-over-quick-open
press Escape
quick_open_alone() { ! pixels_changed "$area" "$dir/quick-open.rgb"; }
eventually quick_open_alone || fail "Escape did not close About, or Quick Open changed"
press Escape
eventually closed || fail "Escape left Quick Open open"
type_text n
press ctrl+s
doc+=n
expect_file "$dir/a.txt" "${doc}end\n"

# Unsaved Account Changes over the Account Manager: Add on a modified form asks above the window,
# with the keyboard (the typing reaches no field of the form: the question names the account as it
# was), and Escape answers Cancel; Escape on the window asks again, and Don't Save closes it.
remember_screen
press F10 f t a
eventually window_opened || fail "Account Manager did not open"
type_text my
press shift+Tab Return Return
on_screen switching?
shot unsaved-account-changes
type_text zz
press Escape
off_screen switching?
press Escape
on_screen switching?
[ -z "$(word_position myzz)" ] || fail "the typing reached the account's label"
press Tab Tab Return
eventually closed || { shot left-open-account-manager; fail "Don't Save left the Account Manager open"; }
type_text o
press ctrl+s
doc+=o
expect_file "$dir/a.txt" "${doc}end\n"
stop_app "$app"
app=
