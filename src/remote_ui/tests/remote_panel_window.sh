#!/usr/bin/env bash
# The Remote Files panel over a loopback sshd: a key bound in config.toml shows it with the store's
# default account, Connect by mouse lists the start folder, the filter narrows it, a double-click on
# a folder lists that folder, a double-click on a file opens it in a tab.
set -euo pipefail
program=$1
source "$(dirname "$0")/../../tests/xvfb_env.sh"
source "$(dirname "$0")/../../tests/settled_input.sh"
source "$(dirname "$0")/window_sshd.sh"
trap 'exec 4>&- 2>/dev/null; kill "${app:-}" "${xvfb:-}" 2>/dev/null || true; wait "${sshd:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT
start_xvfb
mkdir -p "$conf"
read_tabs() { read_strip 800x22+0+67; }
serve_sshd
mkdir -p "$srv/root/sub"
printf 'alpha\n' >"$srv/root/alpha.txt"
printf 'beta\n' >"$srv/root/beta.csv"
printf 'inner text\n' >"$srv/root/sub/inner.txt"
loopback_account_store
write_shortcuts file.ftp.ftp-browser Ctrl+Alt+9

start_app
press ctrl+alt+9
await_strip read_panel 'Remote Files' || { shot panel; fail "the panel did not show: $(read_panel)"; }
shows read_panel 'Not connected' || fail "the panel reads: $(read_panel)"
shot panel-shown
# Connect, by mouse: the button right of the account chooser.
click 1055 111
await_strip read_panel 'alpha' || { shot connected; fail "no listing: $(read_panel)"; }
shows read_panel 'Connected' || fail "the panel reads: $(read_panel)"
shot listed
# The filter, typed: files that do not match go, the folder stays.
click 970 203
typed '*.txt'
await_strip read_panel 'alpha' && eventually hides read_panel 'beta' || { shot filtered; fail "filtered: $(read_panel)"; }
await_strip read_panel 'sub/' || fail "the folder went with the filter: $(read_panel)"
shot filtered
# A double-click on the folder lists it; one on its file opens that in a tab.
forget_screen; xdotool mousemove --sync 845 265 click --repeat 2 --delay 80 1
# Away from the rows: a row's hover text would cover the words read.
xdotool mousemove 600 600
await_strip read_panel 'inner' || { shot sub; fail "sub was not listed: $(read_panel)"; }
await_strip read_folder_field 'root/sub' || { shot folder-field; fail "the folder field reads: $(read_folder_field)"; }
sleep 0.5
forget_screen; xdotool mousemove --sync 860 265 click --repeat 2 --delay 80 1
await_strip read_tabs 'inner.txt' || { shot opened; fail "inner.txt did not open: $(read_tabs)"; }
shot opened
# The folder field, by keyboard: "/sub" taken off and Enter lists the parent folder.
click 970 174
press End BackSpace BackSpace BackSpace BackSpace Return
await_strip read_panel 'alpha' || { shot typed-folder; fail "the typed folder was not listed: $(read_panel)"; }
shot typed-folder
