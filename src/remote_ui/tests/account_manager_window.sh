#!/usr/bin/env bash
# The Account Manager over a private secret service and a loopback pyftpdlib: a key bound in
# config.toml opens it on a new account with the keyboard in Label; an FTP account with a saved
# password is added by mouse and tested; the keyring holds the password and no settings file does;
# the damaged store found at start is kept aside by that first save; after a restart the Remote
# Files panel connects without asking for the password.
set -euo pipefail
program=$1
source "$(dirname "$0")/../../tests/xvfb_env.sh"
source "$(dirname "$0")/../../tests/settled_input.sh"
source "$(dirname "$0")/window_sshd.sh"
trap 'kill "${app:-}" "${xvfb:-}" "${ftpd:-}" "${keyring:-}" "${bus:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT
start_xvfb
mkdir -p "$conf"

# The secret service: a private session bus and a keyring daemon unlocked with a fresh password.
# The bus starts no service on demand: a client asking for the secret service before the daemon has
# taken its name would start a second, locked keyring daemon that takes it instead.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/bus" XDG_DATA_HOME="$dir/home/data"
cat >"$dir/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>$DBUS_SESSION_BUS_ADDRESS</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$dir/bus.conf" --nofork >/dev/null 2>&1 &
bus=$!
eventually test -S "$dir/bus" || fail "the session bus did not start"
printf 'keyring password' | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
keyring=$!
eventually sh -c 'printf probe | secret-tool store --label=probe service probe account probe' \
  || fail "the secret service did not come up"
secret-tool clear service probe account probe

# pyftpdlib: "alice" with the password "wonder".
mkdir -p "$dir/ftp/home"
printf 'served\n' >"$dir/ftp/home/served.txt"
ftp_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 "$PENWRIGHT_REMOTE_PYFTPD" 127.0.0.1 "$ftp_port" "$dir/ftp/home" - - - - &
ftpd=$!
eventually bash -c "exec 5<>/dev/tcp/127.0.0.1/$ftp_port" 2>/dev/null || fail "pyftpdlib did not start"

printf '{"version": 1, "accounts": [' >"$conf/remote-accounts.json"
cp "$conf/remote-accounts.json" "$dir/damaged"
write_shortcuts file.ftp.account-manager Ctrl+Alt+8 file.ftp.ftp-browser Ctrl+Alt+9
read_tabs() { read_strip 800x22+0+67; }
read_result() { read_strip 450x30+175+520; }

start_app
press ctrl+alt+8
shot manager-opened
# The keyboard is in Label; the other fields by mouse.
enter 'Files'
click_at 580 195
enter '127.0.0.1'
click_at 480 224
enter "$ftp_port"
click_at 540 253
enter 'alice'
click_at 550 282
enter 'wonder'
click_at 453 311
shot manager-filled
click_at 731 535
json_check "$conf/remote-accounts.json" "d['default_id'] == d['accounts'][0]['account']['id'] == d['accounts'][0]['account']['secret_ref'] and d['accounts'][0]['account']['port'] == $ftp_port" \
  || fail "the account was not saved"
id=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["default_id"])' "$conf/remote-accounts.json")
cmp "$conf/remote-accounts.json.damaged" "$dir/damaged" || fail "the damaged store was not kept aside"
password_kept() { [ "$(secret-tool lookup service penwright account "$id")" = wonder ]; }
eventually password_kept || fail "the keyring does not hold the password"
! grep -rq wonder "$conf" || fail "a settings file holds the password: $(grep -rl wonder "$conf")"
shot manager-saved
click_at 119 533
await_strip read_result 'Listed 1 entries' || { shot tested; fail "the test reads: $(read_result)"; }
shows read_result 'Control unencrypted' || fail "the test reads: $(read_result)"
shot manager-tested
# The close button, then a restart: the panel lists the server with the keyring's password, no prompt
# coming first.
click_at 762 71
xdotool key ctrl+q
await_exit "$app"
app=
start_app
press ctrl+alt+9
await_strip read_panel 'Remote Files' || { shot panel; fail "the panel did not show: $(read_panel)"; }
click_at 1055 111
await_strip read_panel 'served' || { shot connected; fail "no listing: $(read_panel)"; }
shot panel-listed
# The served file opened by a double-click, edited and saved back.
forget_screen; xdotool mousemove --sync 860 265 click --repeat 2 --delay 80 1
xdotool mousemove 600 600
await_strip read_tabs 'served.txt' || { shot opened; fail "served.txt did not open: $(read_tabs)"; }
enter 'new '
press ctrl+s
printf 'new served\n' >"$dir/expected"
wait_for_bytes "$dir/ftp/home/served.txt" "$dir/expected" || fail "the server's served.txt is not the edited text"
shot remote-saved
echo ok
