#!/usr/bin/env bash
# The SSH/Telnet console over a loopback sshd: its command shows the panel with the default account,
# Connect by mouse opens the host-key prompt, accepted by keyboard (known_hosts then holds the key
# ssh-keyscan reports); typed commands run on the server while Ctrl+S and Ctrl+Q reach the shell and
# a modified document stays unsaved; exit, Connect again, Disconnect and the close button.
set -euo pipefail
program=$1
source "$(dirname "$0")/../../tests/xvfb_env.sh"
source "$(dirname "$0")/../../tests/settled_input.sh"
source "$(dirname "$0")/window_sshd.sh"
trap 'exec 4>&- 2>/dev/null; kill "${app:-}" "${xvfb:-}" 2>/dev/null || true; wait "${sshd:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT
start_xvfb
mkdir -p "$conf"
read_prompt() { read_strip 480x260+320+250; }
read_header() { read_strip 1110x50+0+520; }
read_console() { read_strip 1110x160+0+578; }
serve_sshd
mkdir -p "$srv/root"
[ "$(id -u)" != 0 ] || chown -R "$user" "$srv/root"
printf 'draft\n' >"$dir/draft.txt"
cat >"$conf/remote-accounts.json" <<JSON
{"version": 1, "default_id": "c",
 "accounts": [{"account": {"id": "c", "label": "Loopback", "protocol": {"kind": "sftp"}, "host": "127.0.0.1",
   "port": $port, "user": "$user", "auth": {"kind": "key-file", "path": "$srv/id"}, "connect_timeout_secs": 5},
   "console": "ssh"}],
 "recent": []}
JSON
write_shortcuts view.toolbars-windows.ssh-telnet-console Ctrl+Alt+8

start_app "$dir/draft.txt"
# The document gets a change that must stay unsaved.
click 300 300
typed 'more '
press ctrl+alt+8
await_strip read_header 'Console' || { shot panel; fail "the panel did not show: $(read_header)"; }
shows read_header 'Loopback (SSH).*Not connected' || fail "the panel reads: $(read_header)"
shot panel-shown
# Connect, by mouse; the host key accepted by keyboard: Tab reaches Cancel, a second Tab
# "Accept and Connect", Space presses it.
click 263 554
await_strip read_prompt 'authenticity' || { shot host-key; fail "no host key prompt: $(read_prompt)"; }
press Tab Tab space
await_strip read_header 'Connected Encrypted (SSH)' || { shot connected; fail "not connected: $(read_header)"; }
[ "$(ssh-keygen -lf "$conf/known_hosts" | cut -d' ' -f2)" = \
  "$(ssh-keyscan -t ed25519 -p "$port" 127.0.0.1 2>/dev/null | ssh-keygen -lf - | cut -d' ' -f2)" ] \
  || fail "known_hosts holds: $(cat "$conf/known_hosts")"
shot connected
# The terminal has the keyboard: the command runs on the server; Ctrl+S and Ctrl+Q go to the shell.
typed "touch $srv/root/typed-here"
press Return
eventually test -e "$srv/root/typed-here" || { shot typed; fail "the typed command did not run: $(read_console)"; }
press ctrl+s ctrl+q
typed 'echo $((6*7))x'
press Return
await_strip read_console '42x' || { shot flow; fail "Ctrl+S or Ctrl+Q did not reach the shell: $(read_console)"; }
[ "$(cat "$dir/draft.txt")" = draft ] || fail "the document was saved"
shot typed
# The server ends the session; Connect again, then Disconnect, by mouse.
typed exit
press Return
await_strip read_console 'Session closed' || { shot ended; fail "no end: $(read_console)"; }
shows read_header 'Closed: the session ended' || fail "the header reads: $(read_header)"
shot ended
click 263 554
await_strip read_header 'Connected Encrypted' || { shot again; fail "not connected again: $(read_header)"; }
click 270 554
await_strip read_header 'closed by you' || { shot disconnected; fail "not disconnected: $(read_header)"; }
shot disconnected
# The close button hides the panel.
click 1098 554
sleep 0.5
! shows read_header 'Console' || { shot closed; fail "the panel stayed: $(read_header)"; }
shot closed
