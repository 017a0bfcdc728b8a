#!/usr/bin/env bash
# The Remote Files listing by keyboard alone over a loopback sshd: the panel shown by its key takes
# the keyboard in its list once connected; arrows move, Enter enters a folder and opens a file, F2
# asks to rename the row, Delete to delete it, the menu key opens the row's menu.
set -euo pipefail
program=$1
source "$(dirname "$0")/../../tests/xvfb_env.sh"
source "$(dirname "$0")/../../tests/settled_input.sh"
source "$(dirname "$0")/window_sshd.sh"
trap 'exec 4>&- 2>/dev/null; kill "${app:-}" "${xvfb:-}" 2>/dev/null || true; wait "${sshd:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT
start_xvfb
mkdir -p "$conf"
read_tabs() { read_strip 800x22+0+67; }
read_middle() { read_strip 400x160+360+300; }
# The listing's rows and a row menu under them: read apart from the panel's top, which leads the
# reader to skip the menu's lines.
read_rows() { read_strip 300x200+820+250; }
serve_sshd
mkdir -p "$srv/root/sub"
printf 'alpha\n' >"$srv/root/alpha.txt"
printf 'beta\n' >"$srv/root/beta.csv"
printf 'inner text\n' >"$srv/root/sub/inner.txt"
printf 'second\n' >"$srv/root/sub/second.txt"
loopback_account_store
write_shortcuts file.ftp.open-from-ftp Ctrl+Alt+8

start_app
# Open from FTP shows the panel and connects; the listing's first row, the folder, takes the keyboard.
press ctrl+alt+8
await_strip read_panel 'alpha' || { shot connected; fail "no listing: $(read_panel)"; }
shot listed
# Enter on the folder lists it, the keyboard still in the list.
press Return
await_strip read_panel 'inner' || { shot sub; fail "sub was not entered: $(read_panel)"; }
# Down to the second file, F2: the Rename prompt holds its name.
press Down F2
await_strip read_middle 'New name for second' || { shot rename; fail "the prompt reads: $(read_middle)"; }
shot rename
press Escape
eventually hides read_middle 'New name' || fail "the Rename prompt stayed"
# Delete asks to delete the row.
press Delete
await_strip read_middle 'second' || { shot delete; fail "no Delete prompt: $(read_middle)"; }
shows read_middle 'Delete' || { shot delete; fail "the prompt reads: $(read_middle)"; }
shot delete
press Escape
eventually hides read_middle 'second' || fail "the Delete prompt stayed"
# The menu key opens the row's menu (its Rename… item says F2); Escape closes it; in it, Down twice and Enter pick Rename….
press Menu
await_strip read_rows 'F2' || { shot menu; fail "no row menu: $(read_rows)"; }
shot menu
press Escape
eventually hides read_rows 'F2' || { shot menu-closed; fail "the menu stayed: $(read_panel)"; }
press Menu
await_strip read_rows 'F2' || { shot menu; fail "no row menu: $(read_panel)"; }
press Down Down Return
await_strip read_middle 'New name for second' || { shot menu-rename; fail "Rename was not picked: $(read_middle)"; }
press Escape
eventually hides read_middle 'New name' || fail "the Rename prompt stayed"
# Up to the first file and Enter: it opens in a tab.
press Up Return
await_strip read_tabs 'inner.txt' || { shot opened; fail "inner.txt did not open: $(read_tabs)"; }
shot opened
