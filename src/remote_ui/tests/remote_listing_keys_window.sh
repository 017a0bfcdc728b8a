#!/usr/bin/env bash
# The Remote Files listing by keyboard alone over a loopback sshd: the panel shown by its key takes
# the keyboard in its list once connected; arrows move, Enter enters a folder and opens a file, F2
# asks to rename the row, Delete to delete it, the menu key opens the row's menu. The list takes the
# keys the same way after a click on a row, after another account is chosen in the panel's combo,
# after Tab past the panel's last control and after Shift+Tab past its first; the letters typed meanwhile reach no document, which is
# compared byte for byte. A session whose server side is killed shows as lost without a request.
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
# A second account for the same server, to be chosen in the combo.
python3 - "$conf/remote-accounts.json" <<'PY'
import copy, json, sys
store = json.load(open(sys.argv[1]))
second = copy.deepcopy(store["accounts"][0])
second["account"].update(id="t", label="Second")
store["accounts"].append(second)
json.dump(store, open(sys.argv[1], "w"))
PY
write_shortcuts file.ftp.open-from-ftp Ctrl+Alt+8
printf 'local text\n' >"$dir/a.txt"
cp "$dir/a.txt" "$dir/a.orig"
cp -r "$srv/root" "$dir/orig"
read_rows_all() { read_strip 300x120+820+245; }
read_combo() { read_strip 190x24+826+93; }
# The text is given the keyboard by a click, then a letter typed that the document must not get.
text_then() { click_at 400 400; type_text "$1"; }

start_app "$dir/a.txt"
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
await_strip read_tabs 'inner' || { shot opened; fail "inner.txt did not open: $(read_tabs)"; }
shot opened

# A click on a row after the text had the keyboard: Down and Enter open the next file, and the letter
# typed between goes nowhere.
text_then ''
click_at 870 259
press Down
type_text q
press Return
await_strip read_tabs 'second' || { shot row; fail "second.txt did not open: $(read_tabs)"; }
shot row-opened

# Another account chosen in the combo: the list of its first folder takes the keys once shown.
text_then ''
click_at 920 105
await_strip read_panel 'Second' || { shot combo; fail "the combo did not open: $(read_panel)"; }
click_at 900 151
await_strip read_rows_all 'alpha' || { shot combo; fail "no listing of the second account: $(read_rows_all)"; }
shows read_combo 'Second' || { shot combo; fail "the second account was not chosen: $(read_combo)"; }
press Down
type_text q
press Return
await_strip read_tabs 'alpha' || { shot combo; fail "alpha.txt did not open: $(read_tabs)"; }
shot combo-opened

# From the filter, Tab passes the four buttons, Recent Remote Files and Uploads/Downloads, and then
# reaches the list, not the text: End and Enter open its last file.
text_then ''
click_at 970 197
press Tab Tab Tab Tab Tab Tab Tab
type_text q
press End Return
await_strip read_tabs 'beta' || { shot tabbed; fail "beta.csv did not open: $(read_tabs)"; }
shot tabbed-opened

# Tab from the list goes round to the panel's first control, and Shift+Tab from there back to the
# list, not the text: Home and Enter go into its first row, the folder.
text_then ''
click_at 970 197
press Tab Tab Tab Tab Tab Tab Tab Tab shift+Tab
type_text q
press Home Return
await_strip read_rows_all 'inner' || { shot back-tabbed; fail "sub was not entered: $(read_rows_all)"; }
shot back-tabbed

# None of those letters reached a document: Save All leaves the local file and the server's files
# as they were.
press alt+F12
pause 2
wait_for_bytes "$dir/a.txt" "$dir/a.orig" || fail "a.txt was changed"
for file in alpha.txt beta.csv sub/inner.txt sub/second.txt; do
  wait_for_bytes "$srv/root/$file" "$dir/orig/$file" || fail "$file was changed on the server"
done

# The session's sshd processes are killed and nothing is asked of it: the panel soon says it is lost.
# The processes under the server's listener are its sessions: all of them go.
descendants() { local child; for child in $(pgrep -P "$1"); do echo "$child"; descendants "$child"; done; }
for master in $(pgrep -P "$sshd"); do kill -KILL $(descendants "$master") 2>/dev/null || true; done
for _ in $(seq 30); do shows read_panel 'Connection lost' && break; sleep 0.5; done
shows read_panel 'Connection lost' || { shot lost; fail "no loss shown: $(read_panel)"; }
shot lost
