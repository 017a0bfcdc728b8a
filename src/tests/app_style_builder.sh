#!/usr/bin/env bash
# The Style Builder in the real window, opened by its command: every control by mouse, the colour
# picker's field included, and Insert, which puts the rule into a CRLF file with its terminator and
# hands the keyboard back to the text; then by the keyboard alone: the keyboard starts in Selector,
# Tab walks the controls, Copy without a selector puts the declarations on the clipboard, Escape
# closes, and Enter in a field inserts.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
source "$(dirname "$0")/settled_input.sh"
begin_window_test
write_shortcuts tools.style-builder Ctrl+Alt+B
printf 'body\r\n' >"$dir/a.css"
start_app "$dir/a.css"
saved() { press ctrl+s; cmp -s "$dir/a.css" "$dir/expected"; }
# The window opens 80 points below the top, centred; its rows are 29 points apart from Selector's.
row() { echo $((125 + 29 * $1)); }
field=520 box=427 swatch=457
press ctrl+End ctrl+alt+b
shot style-builder-open
click_at $field "$(row 0)"
enter "h1"
click_at $box "$(row 1)"
# The picker opens under the pointer; its hexadecimal field takes the colour, Escape closes only it.
click_at $swatch "$(row 1)"
shot style-builder-picker
click_at $((swatch + 133)) $(($(row 1) + 350))
press ctrl+a
enter "1a2b3c"
press Return Escape
click_at $box "$(row 2)"
click_at $box "$(row 2)"
click_at $field "$(row 3)"
enter "Georgia"
click_at 460 "$(row 4)"
enter "16"
click_at $box "$(row 5)"
click_at 484 "$(row 5)"
click_at 543 "$(row 5)"
# The combos' lists open below them, 19 points a row.
click_at 485 "$(row 6)"
click_at 442 $(($(row 6) + 64))
click_at 485 "$(row 7)"
enter "8 0"
click_at 485 "$(row 8)"
enter "4 8"
click_at 485 "$(row 9)"
enter "50%"
click_at 485 "$(row 10)"
enter "10"
click_at 445 "$(row 11)"
enter "1"
click_at 532 "$(row 11)"
click_at 510 $(($(row 11) + 64))
click_at $box "$(row 12)"
shot style-builder-filled
# Insert sits under the CSS text's 14 lines of 12 points.
click_at 756 $(($(row 12) + 26 + 16 + 14 * 12 + 18))
printf 'body\r\nh1 {\r\n  color: #1a2b3c;\r\n  font-family: Georgia;\r\n  font-size: 16px;\r\n  font-weight: bold;\r\n  font-style: italic;\r\n  text-decoration: underline;\r\n  text-align: center;\r\n  margin: 8px 0;\r\n  padding: 4px 8px;\r\n  width: 50%%;\r\n  height: 10px;\r\n  border: 1px dotted #333333;\r\n}\r\nz' >"$dir/expected"
enter "z"
eventually saved || { shot style-builder-inserted; fail "the inserted rule or the z typed after it is not in the file: $(od -c "$dir/a.css" | head -20)"; }
shot style-builder-inserted

# The close button, then by the keyboard alone.
press ctrl+alt+b
click_at 772 91
enter "y"
press ctrl+alt+b Escape
enter "x"
printf 'body\r\nh1 {\r\n  color: #1a2b3c;\r\n  font-family: Georgia;\r\n  font-size: 16px;\r\n  font-weight: bold;\r\n  font-style: italic;\r\n  text-decoration: underline;\r\n  text-align: center;\r\n  margin: 8px 0;\r\n  padding: 4px 8px;\r\n  width: 50%%;\r\n  height: 10px;\r\n  border: 1px dotted #333333;\r\n}\r\nzyx' >"$dir/expected"
eventually saved || fail "the close button or Escape did not give the keyboard back to the text"
# Copy without a selector: Tab walks Text colour's and Background's boxes (the disabled colour
# buttons are skipped) to Font size, then Bold, then past the form's other controls to Copy.
press ctrl+alt+b Tab Tab Tab Tab
enter "16"
press Tab space Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab
shot style-builder-keys-copy
press Return
copied() { [ "$(xclip -o -selection clipboard 2>/dev/null)" = "font-size: 16px; font-weight: bold;" ]; }
eventually copied || fail "Copy put \"$(xclip -o -selection clipboard 2>/dev/null)\" on the clipboard"
press Escape Return
# A selector and a colour from the picker's red field; Escape closes the picker, Shift+Tab walks back
# to Selector, and Enter there inserts.
press ctrl+alt+b
enter "p"
press Tab space Tab Return Tab Tab Tab Tab Tab Tab Tab Tab
# The toolkit drops what is typed in the frame that makes the field active, which a busy machine can
# make the first digit; typed again over the selected field, the value holds either way.
enter "200"
press ctrl+a
enter "200"
press Return Escape
shot style-builder-keys-colour
press shift+Tab shift+Tab Return
enter "w"
printf '\r\np {\r\n  color: #c83333;\r\n}\r\nw' >>"$dir/expected"
eventually saved || { shot style-builder-keys-inserted; fail "the rule inserted by keys is not in the file: $(tail -c 60 "$dir/a.css" | od -c)"; }
shot style-builder-keys-inserted
quit_app
