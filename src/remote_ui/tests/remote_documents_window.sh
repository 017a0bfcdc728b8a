#!/usr/bin/env bash
# An SFTP account with its key file and known host, through a relay to a loopback sshd: File › Recent
# Remote Files opens the file, an edit and Ctrl+S upload it, the status bar names the connection. The
# relay cut during the save of a 20 MB document leaves the server's file and the tab's changes; once
# the relay passes again, Ctrl+S saves it whole.
set -euo pipefail
program=$1
source "$(dirname "$0")/../../tests/xvfb_env.sh"
source "$(dirname "$0")/../../tests/settled_input.sh"
source "$(dirname "$0")/window_sshd.sh"
trap 'exec 4>&- 2>/dev/null; kill "${app:-}" "${xvfb:-}" "${relay:-}" 2>/dev/null || true; wait "${sshd:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT
start_xvfb
mkdir -p "$conf"
read_tabs() { read_strip 1120x22+0+67; }
read_items() { read_strip 640x22+0+735; }
read_status() { read_strip 640x22+480+735; }
# Waits up to thirty seconds for it: a 20 MB file takes a while through the relay on a loaded machine.
await_strip() { for _ in $(seq 60); do shows "$1" "$2" && return 0; sleep 0.5; done; return 1; }
serve_sshd
relay_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
# Uploads at 4 MB a second: the 20 MB save is still running when the relay is cut.
python3 "$PENWRIGHT_REMOTE_RELAY" 127.0.0.1 "$relay_port" "$port" "$dir/cut" 4000000 &
relay=$!
eventually bash -c "exec 5<>/dev/tcp/127.0.0.1/$relay_port" 2>/dev/null || fail "the relay did not start"
echo "[127.0.0.1]:$relay_port $(cut -d' ' -f1,2 "$(sshd_field host_key)")" >"$conf/known_hosts"

# The served files, the server's user's, so that its sftp-server may replace them.
printf 'first line\r\nsecond line\r\n' >"$srv/root/doc.txt"
python3 -c 'import sys; open(sys.argv[1], "w").write("".join("line %07d of the big document\n" % i for i in range(700000)))' "$srv/root/big.txt"
cp "$srv/root/big.txt" "$dir/big.before"
[ "$(id -u)" != 0 ] || chown "$user" "$srv/root/doc.txt" "$srv/root/big.txt"
cat >"$conf/remote-accounts.json" <<JSON
{"version": 1, "default_id": "s",
 "accounts": [{"account": {"id": "s", "label": "", "protocol": {"kind": "sftp"}, "host": "127.0.0.1",
   "port": $relay_port, "user": "$user", "auth": {"kind": "key-file", "path": "$srv/id"},
   "connect_timeout_secs": 5}, "console": null}],
 "recent": [{"account_id": "s", "path": "doc.txt"}, {"account_id": "s", "path": "big.txt"}]}
JSON

start_app
# File › Recent Remote Files › the first entry, by keyboard alone.
press alt Down Up Up Right
shot recent-remote-menu
press Return
await_strip read_tabs 'doc.txt' || { shot opened; fail "doc.txt did not open: $(read_tabs)"; }
shot doc-opened
type_text "new "
press ctrl+s
printf 'new first line\r\nsecond line\r\n' >"$dir/doc.expected"
wait_for_bytes "$srv/root/doc.txt" "$dir/doc.expected" || fail "the server's doc.txt is not the edited text"
await_strip read_status 'Saved doc.txt to' || { shot doc-saved; fail "after the save the status reads: $(read_status)"; }
shows read_items 'SFTP . 127.0.0.1' || { shot status-bar; fail "the status bar reads: $(read_items)"; }
shot doc-saved

# The big one, cut while it uploads.
press alt Down Up Up Right Down Return
await_strip read_tabs 'big.txt' || { shot big; fail "big.txt did not open: $(read_tabs)"; }
type_text "edited "
press ctrl+s
sleep 1
touch "$dir/cut"
await_strip read_status 'big.txt was not saved; the document keeps its changes: Connection lost' \
  || { shot cut; fail "after the cut the status reads: $(read_status)"; }
shot big-cut
cmp "$srv/root/big.txt" "$dir/big.before" || fail "the cut save changed the server's big.txt"
rm "$dir/cut"
press ctrl+s
{ printf 'edited '; cat "$dir/big.before"; } >"$dir/big.expected"
eventually cmp -s "$srv/root/big.txt" "$dir/big.expected" || fail "the second save did not write big.txt whole"
await_strip read_status 'Saved big.txt to' || { shot big-saved; fail "after the second save the status reads: $(read_status)"; }
shot big-saved
echo ok
