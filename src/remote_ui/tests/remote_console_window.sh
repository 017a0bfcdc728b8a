#!/usr/bin/env bash
# The SSH/Telnet console over a loopback sshd and busybox telnetd: its command shows the panel with
# the default account, Connect by mouse opens the host-key prompt, accepted by keyboard (known_hosts
# then holds the key ssh-keyscan reports); typed commands run on the server while Ctrl+S and Ctrl+Q
# reach the shell and a modified document stays unsaved; Copy, a bracketed paste, `yes` for six
# seconds within a bounded memory and stopped by Ctrl+C, the Account Manager button and Clear; exit,
# Connect again, Disconnect; a Telnet account chosen by mouse; the close button.
set -euo pipefail
program=$1
source "$(dirname "$0")/../../tests/xvfb_env.sh"
source "$(dirname "$0")/../../tests/settled_input.sh"
source "$(dirname "$0")/window_sshd.sh"
trap 'exec 4>&- 2>/dev/null; kill "${app:-}" "${telnetd:-}" "${xvfb:-}" 2>/dev/null || true; wait "${sshd:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT
start_xvfb
mkdir -p "$conf"
read_prompt() { read_strip 480x260+320+250; }
read_header() { read_strip 1110x50+0+520; }
read_console() { read_strip 1110x160+0+578; }
read_manager() { read_strip 300x30+60+60; }
serve_sshd
mkdir -p "$srv/root"
[ "$(id -u)" != 0 ] || chown -R "$user" "$srv/root"
telnet_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
busybox telnetd -F -b 127.0.0.1 -p "$telnet_port" -l /bin/sh &
telnetd=$!
printf 'draft\n' >"$dir/draft.txt"
cat >"$conf/remote-accounts.json" <<JSON
{"version": 1, "default_id": "c",
 "accounts": [{"account": {"id": "c", "label": "Loopback", "protocol": {"kind": "sftp"}, "host": "127.0.0.1",
   "port": $port, "user": "$user", "auth": {"kind": "key-file", "path": "$srv/id"}, "connect_timeout_secs": 5},
   "console": "ssh"},
  {"account": {"id": "t", "label": "Plain", "host": "127.0.0.1", "port": $telnet_port, "connect_timeout_secs": 5},
   "console": "telnet"}],
 "recent": []}
JSON
write_shortcuts view.toolbars-windows.ssh-telnet-console Ctrl+Alt+8

start_app "$dir/draft.txt"
# The document gets a change that must stay unsaved.
click_at 300 300
enter 'more '
press ctrl+alt+8
await_strip read_header 'Console' || { shot panel; fail "the panel did not show: $(read_header)"; }
shows read_header 'Loopback (SSH).*Not connected' || fail "the panel reads: $(read_header)"
shot panel-shown
# Connect, by mouse; the host key accepted by keyboard: Tab reaches Cancel, a second Tab
# "Accept and Connect", Space presses it.
click_at 263 554
await_strip read_prompt 'authenticity' || { shot host-key; fail "no host key prompt: $(read_prompt)"; }
press Tab Tab space
await_strip read_header 'Connected Encrypted (SSH)' || { shot connected; fail "not connected: $(read_header)"; }
[ "$(ssh-keygen -lf "$conf/known_hosts" | cut -d' ' -f2)" = \
  "$(ssh-keyscan -t ed25519 -p "$port" 127.0.0.1 2>/dev/null | ssh-keygen -lf - | cut -d' ' -f2)" ] \
  || fail "known_hosts holds: $(cat "$conf/known_hosts")"
shot connected
# The terminal has the keyboard: the command runs on the server; Ctrl+S and Ctrl+Q go to the shell.
enter "touch $srv/root/typed-here"
press Return
eventually test -e "$srv/root/typed-here" || { shot typed; fail "the typed command did not run: $(read_console)"; }
press ctrl+s ctrl+q
enter 'echo $((6*7))x'
press Return
await_strip read_console '42x' || { shot flow; fail "Ctrl+S or Ctrl+Q did not reach the shell: $(read_console)"; }
[ "$(cat "$dir/draft.txt")" = draft ] || fail "the document was saved"
shot typed
# Copy puts the rows shown on the clipboard.
click_at 976 554
eventually sh -c 'xclip -o -selection clipboard | grep -q "^42x"' || fail "Copy gave: $(xclip -o -selection clipboard)"
# A paste with Ctrl+Shift+V arrives once, bracketed, when the remote program asked for that.
printf 'pasted words' | xclip -i -selection clipboard
enter "printf '\\033[?2004h'; cat >$srv/root/pasted"
press Return ctrl+shift+v Return ctrl+d
printf '\033[200~pasted words\033[201~\n' >"$dir/expected"
wait_for_bytes "$srv/root/pasted" "$dir/expected" || { shot pasted; fail "the paste did not arrive once, bracketed"; }
# `yes` floods the console for six seconds: the program's memory stays bounded, and the Account
# Manager button works meanwhile; Ctrl+C stops the flood at once.
echo 5 >"/proc/$app/clear_refs"
rss_before=$(awk '/^VmRSS:/ {print $2}' "/proc/$app/status")
enter yes
press Return
flood_start=$EPOCHREALTIME
click_at 1070 554
await_strip read_manager 'Account Manager' || { shot manager; fail "the Account Manager did not open: $(read_manager)"; }
shot manager
click_at 762 71
pause "$(python3 -c "import sys; print(max(0.1, 6 - ($EPOCHREALTIME - $flood_start)))")"
peak=$(awk '/^VmHWM:/ {print $2}' "/proc/$app/status")
[ $((peak - rss_before)) -le $((96 * 1024)) ] || fail "the flood grew the program by $(((peak - rss_before) / 1024)) MB"
shot flood
# Closing the Account Manager gives the keyboard back to the console.
press ctrl+c
enter "echo st''op''ped"
press Return
for _ in $(seq 10); do shows read_console stopped && break; pause 0.3; done
shows read_console stopped || { shot stopped; fail "Ctrl+C did not stop the flood: $(read_console)"; }
# Clear empties the view.
click_at 1029 554
eventually hides read_console stopped || { shot cleared; fail "Clear left: $(read_console)"; }
shot cleared
# The server ends the session; Connect again, then Disconnect, by mouse.
enter exit
press Return
await_strip read_console 'Session closed' || { shot ended; fail "no end: $(read_console)"; }
shows read_header 'Closed: the \(session ended\|shell exited\)' || fail "the header reads: $(read_header)"
shot ended
click_at 263 554
await_strip read_header 'Connected Encrypted' || { shot again; fail "not connected again: $(read_header)"; }
click_at 270 554
await_strip read_header 'closed by you' || { shot disconnected; fail "not disconnected: $(read_header)"; }
shot disconnected
# The Telnet account, chosen by mouse: unencrypted, and a typed command runs.
click_at 115 554
shot chooser
click_at 60 598
click_at 263 554
await_strip read_header 'Connected .*Unencrypted' || { shot telnet; fail "Telnet not connected: $(read_header)"; }
shows read_console 'Connected, UNENCRYPTED' || fail "the console reads: $(read_console)"
enter "touch $dir/telnet-here"
press Return
eventually test -e "$dir/telnet-here" || { shot telnet-typed; fail "the command typed over Telnet did not run: $(read_console)"; }
shot telnet
# The close button hides the panel.
click_at 1098 554
eventually hides read_header 'Console' || { shot closed; fail "the panel stayed: $(read_header)"; }
shot closed
