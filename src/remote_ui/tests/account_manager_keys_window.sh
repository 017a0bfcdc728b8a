#!/usr/bin/env bash
# The Account Manager by keyboard alone over a loopback sshd: a key bound in config.toml opens it on a
# new account with the keyboard in Label; Tab, Space, the arrows and Enter make it an SFTP account
# whose key file comes from the file chooser (the keyboard then stays in the window); Test Connection
# reports an encrypted connection, and Save stores it.
set -euo pipefail
program=$1
source "$(dirname "$0")/../../tests/xvfb_env.sh"
source "$(dirname "$0")/../../tests/settled_input.sh"
source "$(dirname "$0")/window_sshd.sh"
trap 'exec 4>&- 2>/dev/null; kill "${app:-}" "${xvfb:-}" 2>/dev/null || true; wait "${sshd:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT
start_xvfb
mkdir -p "$conf"
serve_sshd
echo "[127.0.0.1]:$port $(cut -d' ' -f1,2 "$(sshd_field host_key)")" >"$conf/known_hosts"
fake_chooser
echo "$srv/id" >"$dir/answer"
export PATH="$dir/bin:$PATH"
write_shortcuts file.ftp.account-manager Ctrl+Alt+8
read_result() { read_strip 450x30+175+520; }

start_app
press ctrl+alt+8
enter 'Keys'
# Type: the fifth kind.
press Tab space Down Down Down Down Return
shot keys-kind
press Tab
enter '127.0.0.1'
press Tab
enter "$port"
press Tab
enter "$user"
# Authentication: Key file, then its Browse… button.
press Tab space Down Return
press Tab Tab space
eventually test -s "$dir/calls" || fail "the file chooser was not asked"
shot keys-browsed
# Past the folders, the protocol options and the proxy to Test Connection.
press Tab Tab Tab Tab Tab Tab Tab Tab Tab
shot keys-test-focused
press space
await_strip read_result 'Listed' || { shot keys-tested; fail "the test reads: $(read_result)"; }
shows read_result 'Control encrypted . Data encrypted' || fail "the test reads: $(read_result)"
shot keys-tested
press Tab Tab space
json_check "$conf/remote-accounts.json" "d['accounts'][0]['account']['label'] == 'Keys' and d['accounts'][0]['account']['auth'] == {'kind': 'key-file', 'path': '$srv/id'} and d['accounts'][0]['account']['port'] == $port" \
  || fail "the account was not saved"
shot keys-saved
echo ok
