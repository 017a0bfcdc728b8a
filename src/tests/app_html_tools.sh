#!/usr/bin/env bash
# The HTML tools in the real window. The HTML Validator on a page with faults: Enter on the first
# location, then a click on another, puts the caret on the finding (a typed marker shows where), also
# for a selection that starts inside a line; the close button and Escape close it and hand the
# keyboard back. The Source Code Formatters window: a blank Rust entry gives its status and opens
# it; by mouse a field is stored in config.toml and Restore Defaults empties the table; by the
# keyboard alone Tab goes into the first field, Shift+Tab round to Restore Defaults (below the
# scrolled rows, always in view), Enter restores, Escape closes. The HTML toolbar's Div (a mouse-only bar) wraps the selection.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
source "$(dirname "$0")/settled_input.sh"
begin_window_test
# A fresh config.toml with the commands' chords.
configure() {
  write_shortcuts view.toolbars-windows.toolbars.html Ctrl+Alt+H tools.html-validator Ctrl+Alt+V \
    tools.artistic-style Ctrl+Alt+J
}
configure
saved() { press ctrl+s; cmp -s "$1" "$dir/expected"; }
# The validator opens centred; its rows are 19 points apart, each location at x 366.
row() { echo $((280 + 19 * $1)); }
location=366
# Tidy's findings are in once the spinner after the summary row is gone: that part of the row then
# looks like the empty part further right.
tidy_done() { region "$dir/spin" 72 16 398 230; region "$dir/blank" 72 16 700 230; cmp -s "$dir/spin" "$dir/blank"; }
validate() { press ctrl+alt+v; eventually tidy_done || fail "the validator's spinner did not stop"; }
# From line 3 column 4 to the end of the text.
select_from_line_3() { press ctrl+Home Down Down Right Right Right shift+ctrl+End; }

cat >"$dir/b.html" <<'HTML'
<!DOCTYPE html>
<html><head><title>t</title></head><body>
<p>one</span> two</p>
<div id=a>x</div><div id=a>y</div>
<p>see <img src=x.png> here</p>
</body></html>
HTML
start_app "$dir/b.html"
# Rows: </span> twice at 3:7, the repeated id twice at 4:18, the missing alt twice at 5:8.
validate
shot validator-keys
press Return
enter "@"
validate
click_at $location "$(row 4)"
enter "#"
# The selection's first line: tidy's four page warnings at its start, then </span> at 1:5, which is
# column 8 of the document's line.
select_from_line_3
validate
shot validator-selection
press Down Down Down Down Return
enter "%"
select_from_line_3
validate
click_at $location "$(row 0)"
enter "!"
validate
click_at 822 211
enter "="
validate
press Escape
enter "~"
sed -e '3s/.*/<p>!=~one@%<\/span> two<\/p>/' -e '5s/see /see #/' "$dir/b.html" >"$dir/expected"
eventually saved "$dir/b.html" || { shot validator-saved; fail "the markers are not where the findings are: $(sed -n '3p;5p' "$dir/b.html")"; }
quit_app

configure
printf '[formatters]\nrust = ""\n' >>"$conf/config.toml"
printf 'say hello\n' >"$dir/a.html"
printf 'fn main() {}\n' >"$dir/c.rs"
printf 'begin end.\n' >"$dir/d.pas"
start_app "$dir/a.html" "$dir/c.rs" "$dir/d.pas"
# Fails unless config.toml's formatters table comes to be the JSON object given.
formatters_are() {
  eventually python3 -c 'import json, sys, tomllib
sys.exit(tomllib.load(open(sys.argv[1], "rb")).get("formatters", {}) != json.loads(sys.argv[2]))' "$conf/config.toml" "$1" ||
    fail "config.toml's formatters are not $1: $(sed -n '/^\[formatters\]/,/^$/p' "$conf/config.toml")"
}
# The status bar's right end, as tesseract reads it.
status_reads() {
  import -window "$win" -crop 500x20+620+736 +repage -resize 300% "$dir/status.png"
  [ "$(tesseract "$dir/status.png" - 2>/dev/null | tr -s ' \n' ' ' | sed 's/ $//')" = "$1" ]
}
# The Formatters window opens centred, 640 points high, its fields 29 points apart in a scrolled
# area above Restore Defaults.
field=603
field_row() { echo $((135 + 29 * $1)); }
# By mouse, on c.rs, whose Rust entry is blank.
press ctrl+Tab ctrl+alt+j
eventually status_reads "No formatter is configured for Rust" || { shot formatters-status; fail "the status is not the blank Rust entry's"; }
shot formatters-open
click_at $field "$(field_row 0)"
enter "cat"
formatters_are '{"rust": "cat"}'
click_at 360 675
formatters_are '{}'
click_at 802 72
# By the keyboard alone, on d.pas, whose language has no built-in command: Tab into Rust, then
# Shift+Tab back round to Restore Defaults (the frame test walks all 28 fields forward).
# The toolkit keeps the caret of the field last edited (Rust, by mouse) when Tab comes back to it:
# Ctrl+A selects the field's text to type over.
press ctrl+Tab ctrl+Tab ctrl+alt+j Tab ctrl+a
enter "cat"
formatters_are '{"rust": "cat"}'
press shift+Tab
shot formatters-keys-restore
press Return
formatters_are '{}'
press Escape
enter "z"
printf 'zbegin end.\n' >"$dir/expected"
eventually saved "$dir/d.pas" || fail "Escape did not give the keyboard back to the text: $(cat "$dir/d.pas")"

# The HTML toolbar, on a.html: Div wraps the selected word.
press ctrl+Tab ctrl+Tab ctrl+Home End shift+ctrl+Left ctrl+alt+h
shot html-toolbar
click_at 291 79
printf 'say <div>hello</div>\n' >"$dir/expected"
eventually saved "$dir/a.html" || { shot html-toolbar-div; fail "Div did not wrap the selection: $(cat "$dir/a.html")"; }
shot html-toolbar-div
quit_app
