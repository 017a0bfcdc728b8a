#!/usr/bin/env bash
# The Remote Files panel's prompts and transfers over a loopback sshd, by mouse and by keyboard: an
# unknown host key accepted (known_hosts then holds the server's key), the key file's passphrase
# typed, Upload Files over an existing file replaced, Download To, and a Delete answered after
# browsing to another folder, which deletes in the folder it was asked in.
set -euo pipefail
program=$1
source "$(dirname "$0")/../../tests/xvfb_env.sh"
source "$(dirname "$0")/../../tests/settled_input.sh"
source "$(dirname "$0")/window_sshd.sh"
trap 'exec 4>&- 2>/dev/null; kill "${app:-}" "${xvfb:-}" 2>/dev/null || true; wait "${sshd:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT
start_xvfb
mkdir -p "$conf" "$dir/local" "$dir/down"
read_prompt() { read_strip 480x260+320+250; }
serve_sshd
# The key file gets a passphrase; its public half, which the server let in, stays the same.
ssh-keygen -q -p -P '' -N 'open sesame' -f "$srv/id"
mkdir -p "$srv/root/keep"
printf 'server\n' >"$srv/root/old.txt"
printf 'gone\n' >"$srv/root/gone.txt"
printf 'kept\n' >"$srv/root/keep/gone.txt"
[ "$(id -u)" != 0 ] || chown -R "$user" "$srv/root"
chmod 777 "$srv/root" "$srv/root/keep"
printf 'local version\n' >"$dir/local/old.txt"
cat >"$conf/remote-accounts.json" <<JSON
{"version": 1, "default_id": "s",
 "accounts": [{"account": {"id": "s", "label": "Loopback", "protocol": {"kind": "sftp"}, "host": "127.0.0.1",
   "port": $port, "user": "$user", "auth": {"kind": "key-file", "path": "$srv/id"}, "connect_timeout_secs": 5,
   "initial_remote_dir": "$srv/root"},
   "console": null}],
 "recent": []}
JSON
write_shortcuts file.ftp.ftp-browser Ctrl+Alt+9
fake_chooser
export PATH="$dir/bin:$PATH"

start_app
press ctrl+alt+9
await_strip read_panel 'Remote Files' || { shot panel; fail "the panel did not show: $(read_panel)"; }
click_at 1055 111
await_strip read_prompt 'authenticity' || { shot host-key; fail "no host key prompt: $(read_prompt)"; }
shot host-key
# By keyboard: Tab reaches Cancel, a second Tab "Accept and Connect", Space presses it.
press Tab
shot tab1
press Tab
shot tab2
press space
await_strip read_prompt 'passphrase' || { shot passphrase; fail "no passphrase prompt: $(read_prompt)"; }
shot passphrase
# The field has the focus by itself; Enter in it connects.
enter 'open sesame'
press Return
await_strip read_panel 'old.txt' || { shot listed; fail "no listing: $(read_panel)"; }
shot listed
[ "$(ssh-keygen -lf "$conf/known_hosts" | cut -d' ' -f2)" = "$(ssh-keygen -lf "$(sshd_field host_key)" | cut -d' ' -f2)" ] \
  || fail "known_hosts holds: $(cat "$conf/known_hosts")"
# Upload Files over old.txt: nothing is sent until Replace is clicked.
echo "$dir/local/old.txt" >"$dir/answer"
click_at 853 232
await_strip read_prompt 'Replace it' || { shot replace; fail "no Replace Files prompt: $(read_prompt)"; }
shot replace
cmp -s "$srv/root/old.txt" <(printf 'server\n') || fail "old.txt was changed before the answer"
# By keyboard: the prompt has the keys, not the text behind it.
press Tab Tab space
wait_for_bytes "$srv/root/old.txt" "$dir/local/old.txt" || { shot replaced; fail "old.txt was not replaced"; }
await_strip read_panel 'old.txt' || fail "no listing after the upload: $(read_panel)"
shot replaced
# Download To: old.txt selected, the chooser answers with a folder.
click_at 850 313
echo "$dir/down" >"$dir/answer"
click_at 1001 232
wait_for_bytes "$dir/down/old.txt" "$dir/local/old.txt" || { shot downloaded; fail "old.txt was not downloaded"; }
shot downloaded
# Delete gone.txt, then browse into keep/ before answering: the file asked about goes.
click_at 855 289
click_at 1066 232
await_strip read_prompt 'Delete gone.txt' || { shot delete; fail "no Delete prompt: $(read_prompt)"; }
shot delete
settled xdotool mousemove 845 265 click --repeat 2 --delay 80 1
xdotool mousemove 600 600  # a row's hover text would cover the words read
await_strip read_folder_field 'root/keep' || { shot keep; fail "keep/ was not listed: $(read_folder_field)"; }
click_at 721 413
eventually test ! -e "$srv/root/gone.txt" || { shot deleted; fail "gone.txt is still there"; }
[ "$(cat "$srv/root/keep/gone.txt")" = kept ] || fail "keep/gone.txt was touched"
shot deleted
# New Folder: the name typed into its field, Enter in it creates the folder; Escape closes the next
# one unanswered.
click_at 923 232
await_strip read_prompt 'Create a folder' || { shot new-folder; fail "no New Folder prompt: $(read_prompt)"; }
click_at 560 371
enter made
shot new-folder
press Return
eventually test -d "$srv/root/keep/made" || { shot made; fail "made was not created"; }
click_at 923 232
await_strip read_prompt 'Create a folder' || fail "no New Folder prompt: $(read_prompt)"
press Escape
eventually hides read_prompt 'Create a folder' || { shot escaped; fail "Escape left the prompt: $(read_prompt)"; }
shot escaped
# The Uploads/Downloads window: Clear Finished empties it, its close button closes it.
read_transfers() { read_strip 440x80+60+60; }
shows read_transfers 'Upload old.txt' || fail "the transfers read: $(read_transfers)"
click_at 114 296
await_strip read_transfers 'No transfers yet' || { shot cleared; fail "not cleared: $(read_transfers)"; }
click_at 482 71
eventually hides read_transfers 'Uploads' || { shot closed; fail "the window stayed open"; }
shot closed
