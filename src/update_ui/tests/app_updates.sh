#!/usr/bin/env bash
# Updates in the real window against a loopback https feed with a CA of its own, for a copy that a
# private dpkg database lists as installed: the automatic check after three seconds (its user agent,
# last_update_check stored, keys typed as the window appears kept in the text), Update Now with a
# stand-in pkexec that gets the verified package from the private cache, Restart Now held back by an
# unsaved document, then a restart whose new program (replaced meanwhile, as dpkg does) starts only
# after the exit wrote config.toml; last, a damaged download asked for from the keyboard.
set -euo pipefail
program=$1
here=$(dirname "$0")
source "$here/../../tests/xvfb_env.sh"
begin_window_test
unset PENWRIGHT_NO_UPDATE_CHECK
trap 'kill "${app:-}" "${xvfb:-}" "${server:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT

mkdir "$dir/srv"
python3 "$here/../../update/tests/feed_server.py" "$dir/srv" &
server=$!
eventually test -s "$dir/srv/port" || fail "the feed server did not start"
url="https://127.0.0.1:$(cat "$dir/srv/port")"
export CURL_CA_BUNDLE="$dir/srv/ca.pem" PENWRIGHT_UPDATE_URL="$url/feed.json"
# FEED VERSION SUM: the feed of one linux-deb package.
feed() {
  printf '{"version":"%s","released":"17 December 2026","notes":"Faster start.",' "$1" >"$dir/srv/www/feed.json"
  printf '"downloads":{"linux-deb":"%s/penwright_%s_amd64.deb"},"sha256":{"linux-deb":"%s"}}\n' "$url" "$1" "$2" \
    >>"$dir/srv/www/feed.json"
}
printf 'package 0.2.0\n' >"$dir/srv/www/penwright_0.2.0_amd64.deb"
feed 0.2.0 "$(sha256sum "$dir/srv/www/penwright_0.2.0_amd64.deb" | cut -d' ' -f1)"

# The program as a package installed it.
mkdir -p "$dir/opt" "$dir/dpkg/info" "$dir/fake"
cp "$program" "$dir/opt/penwright"
program="$dir/opt/penwright"
printf 'Package: penwright\nStatus: install ok installed\nMaintainer: T <t@example.org>\nArchitecture: amd64\nVersion: 0.1.12\nDescription: t\n\n' \
  >"$dir/dpkg/status"
printf '/.\n%s\n' "$program" >"$dir/dpkg/info/penwright.list"
export DPKG_ADMINDIR="$dir/dpkg"
# What the package puts in place of the program: it notes the settings it finds and its arguments.
cat >"$dir/new-program" <<SH
#!/bin/sh
cp "$conf/config.toml" "$dir/restart-saw.toml"
echo "args:\$*" >"$dir/restart.args"
SH
chmod +x "$dir/new-program"
cat >"$dir/fake/pkexec" <<SH
#!/bin/sh
printf '%s\n' "\$@" >"$dir/pkexec.argv"
cp "\$5" "$dir/installed.deb"
cp "$dir/new-program" "$dir/opt/penwright.new" && mv "$dir/opt/penwright.new" "$dir/opt/penwright"
SH
chmod +x "$dir/fake/pkexec"
export PATH="$dir/fake:$PATH"
cache="$HOME/.cache/penwright/updates"

# The update window stands in the middle of the main window: its words are read from that part of the
# screen twice, as it is and made black on white for the dimmed hint and error lines, which tesseract
# misses otherwise.
read_dialog() {
  import -window root png:- | convert - -crop 560x440+280+160 +repage "$dir/dialog-1x.png"
  convert "$dir/dialog-1x.png" -resize 300% "$dir/dialog.png"
  convert "$dir/dialog-1x.png" -colorspace Gray -threshold 80% -resize 300% "$dir/dialog-dim.png"
  { tesseract "$dir/dialog.png" - tsv; tesseract "$dir/dialog-dim.png" - tsv; } 2>/dev/null |
    awk -F'\t' '$1 == 5 && $12 != "" { printf "%d %d %s\n", 280 + ($7 + $9 / 2) / 3, 160 + ($8 + $10 / 2) / 3, $12 }' \
      >"$dir/dialog.words"
}
# Waits for the window to show WORD.
dialog_has() {
  for _ in $(seq 10); do
    read_dialog
    grep -q " $1\$" "$dir/dialog.words" && return 0
    sleep 0.3
  done
  shot "missing-$1"
  fail "the update window shows no \"$1\""
}
# Clicks the window's button row at X. Tesseract reads a short label inside a frame poorly; the row
# lies 49 points below the line of the notifications check box, which it always reads.
click_button() {
  local y
  dialog_has Tell
  y=$(awk '$3 == "Tell" { print $2; exit }' "$dir/dialog.words")
  click_at "$1" $((y + 49))
}
# The buttons' middles: the window is centred in the main window, its right-hand buttons end at its right edge.
update_now=744 restart_now=745 back=764

printf 'hello\n' >"$dir/notes.txt"
start_app "$dir/notes.txt"
press ctrl+End
eventually grep -q $'^/feed.json\tPenwright/0.1.12 (linux)$' "$dir/srv/requests.log" || fail "no automatic check"
# Typed while the window appears: the text keeps it all, Enter included.
type_text "typed"
press Return ctrl+s
expect_file "$dir/notes.txt" 'hello\ntyped\n' || fail "keys typed as the window appeared did not reach the text"
eventually grep -Eq '^last_update_check = [1-9][0-9]{9}' "$conf/config.toml" || fail "last_update_check was not stored"
dialog_has password.
shot updates-available
[ ! -e "$dir/pkexec.argv" ] || fail "Enter in the text pressed Update Now"

click_button $update_now
eventually test -e "$dir/pkexec.argv" || fail "pkexec was not run"
printf 'apt-get\ninstall\n-y\n--allow-downgrades\n%s\n' "$cache/penwright_0.2.0_amd64.deb" >"$dir/argv.expected"
cmp -s "$dir/pkexec.argv" "$dir/argv.expected" || fail "pkexec got: $(cat "$dir/pkexec.argv")"
cmp -s "$dir/installed.deb" "$dir/srv/www/penwright_0.2.0_amd64.deb" || fail "pkexec got another package"
dialog_has installed.
shot updates-installed

# An unsaved change holds the restart back; Back shows Installed again.
click_at 200 300
type_text "x"
click_button $restart_now
dialog_has unsaved
shot updates-unsaved
click_button $back
dialog_has installed.
click_at 200 300
press ctrl+s
click_button $restart_now
await_exit "$app" || fail "the old program did not end"
app=
eventually test -e "$dir/restart.args" || fail "the program was not started again"
[ "$(cat "$dir/restart.args")" = "args:" ] || fail "the new program got arguments: $(cat "$dir/restart.args")"
grep -Eq '^open_files = \[.*notes\.txt' "$dir/restart-saw.toml" || fail "the new program started before the exit saved the session"

# A damaged download, asked for from the keyboard.
cp "${1}" "$dir/opt/penwright"
printf 'package 0.3.0\n' >"$dir/srv/www/penwright_0.3.0_amd64.deb"
feed 0.3.0 "$(printf 'other' | sha256sum | cut -d' ' -f1)"
rm -f "$dir/pkexec.argv"
{ printf 'shortcuts = [ { command = "help.check-for-updates", keys = ["Ctrl+Alt+U"] } ]\n'
  printf '[services]\nlast_update_check = %s\n' "$(date +%s)"; } >"$conf/config.toml"
start_app
press ctrl+alt+u
dialog_has password.
# Tab goes through the window's controls: the check box, Skip This Version, then Update Now.
press Tab Tab Tab Return
dialog_has damaged
shot updates-damaged
[ ! -e "$dir/pkexec.argv" ] || fail "a damaged package was installed"
ls "$cache" >"$dir/cache.list"
grep -q "0.3.0" "$dir/cache.list" && fail "a damaged package was kept: $(cat "$dir/cache.list")"
stop_app "$app"
app=
