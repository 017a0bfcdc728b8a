#!/usr/bin/env bash
# HTML Tidy and xmllint in the real window, bound to chords in config.toml: a page, a selected
# fragment, an XML file and a selected element inside one saved as tidy and xmllint write them (the
# element without the declaration xmllint adds); malformed XML left as it was with the parser's lines
# in the output panel; then, with a slow stand-in for tidy and no xmllint on PATH, typing during the
# run is kept and the missing program is reported. Ctrl+Enter on the last line of a CRLF file without
# a final terminator appends CR LF below the caret.
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_env.sh"
begin_window_test
write_shortcuts format.html-tidy Ctrl+Alt+5 format.xmllint-tool Ctrl+Alt+6
tidy_args=(-quiet -indent --tidy-mark no -wrap 0)

printf '<html><head><title>t</title></head><body><p>caf\303\251<br>x</body></html>\n' >"$dir/page.html"
tidy "${tidy_args[@]}" <"$dir/page.html" >"$dir/page.expected" 2>/dev/null || true
printf '<div>\n<ul><li>one<li>two</ul>\n</div>\n' >"$dir/frag.html"
{ echo '<div>'; echo '<ul><li>one<li>two</ul>' | tr -d '\n' | tidy "${tidy_args[@]}" --show-body-only auto 2>/dev/null || true
  printf '\n</div>\n'; } >"$dir/frag.expected"
printf '<r><a x="1"><b/></a>text</r>\n' >"$dir/doc.xml"
xmllint --format - <"$dir/doc.xml" >"$dir/doc.expected"
printf '<?xml version="1.0"?>\n<a><b x="1"/></a>\n<root/>\n' >"$dir/elem.xml"
{ echo '<?xml version="1.0"?>'; printf '<a><b x="1"/></a>' | xmllint --format - | sed 1d; printf '\n<root/>\n'; } >"$dir/elem.expected"
printf '<a><b></a>\n' >"$dir/bad.xml"
cp "$dir/bad.xml" "$dir/bad.expected"

# Saves until the file holds what is expected: the run's result comes a few frames after the chord.
saved_as() { press ctrl+s; cmp -s "$dir/$1" "$dir/$2"; }
select_line_two() { press ctrl+Home Down shift+End; }
# Whether the output panel's lines, as its Copy button puts them on the clipboard, hold a line
# matching grep's arguments.
panel_holds() { click_at 1007 583; xclip -o -selection clipboard 2>/dev/null | grep -q "$@"; }

# The last file named is the active tab; closing a tab makes the one before it active.
start_app "$dir/page.html" "$dir/frag.html" "$dir/doc.xml" "$dir/elem.xml" "$dir/bad.xml"
press ctrl+alt+6
eventually panel_holds "^-:1: parser error : Opening and ending tag mismatch" ||
  fail "the output panel does not hold xmllint's parser lines"
shot extras-xmllint-errors
cmp -s "$dir/bad.xml" "$dir/bad.expected" || fail "malformed XML was changed"
press ctrl+w
select_line_two
press ctrl+alt+6
eventually saved_as elem.xml elem.expected || fail "the element is not as xmllint formats it"
press ctrl+w ctrl+alt+6
eventually saved_as doc.xml doc.expected || fail "the XML file is not as xmllint formats it"
press ctrl+w
select_line_two
press ctrl+alt+5
eventually saved_as frag.html frag.expected || fail "the fragment is not as tidy formats it"
press ctrl+w ctrl+alt+5
eventually saved_as page.html page.expected || fail "the page is not as tidy formats it"
quit_app

# A tidy that answers once told to, and no xmllint at all.
slow_tidy "FORMATTED"
printf '<p>slow</p>\n' >"$dir/slow.html"
PATH="$dir/fake" "$program" --new-instance "$dir/slow.html" &
app=$!
await_window
xdotool windowmove --sync "$win" 0 0 windowfocus --sync "$win"
await_frames
press ctrl+alt+5
eventually test -e "$dir/tidy-started"
type_text "typed"
: >"$dir/go"
# Once the stand-in has been reaped its result is sent; the next key's frames take it in.
fake=$(cat "$dir/tidy-started")
eventually sh -c "! kill -0 $fake 2>/dev/null"
press End ctrl+s
printf 'typed<p>slow</p>\n' >"$dir/slow.expected"
wait_for_bytes "$dir/slow.html" "$dir/slow.expected"
press ctrl+alt+6
eventually panel_holds -x "xmllint is not installed or could not start: No such file or directory" ||
  fail "the output panel does not say that xmllint is missing"
shot extras-xmllint-missing
quit_app

# Ctrl+Enter on the last line of a CRLF file without a final terminator: CR LF is appended and the
# caret stays, so typed text lands before it.
printf 'a\r\nb' >"$dir/crlf.txt"
start_app "$dir/crlf.txt"
press ctrl+End ctrl+Return
type_text "z"
press ctrl+s
expect_file "$dir/crlf.txt" 'a\r\nbz\r\n'
quit_app
