# Shared by the remote window tests: reading strips of the screen, and a loopback sshd from the remote
# library's command line serving $srv (its files under $srv/root), alive while fd 4 is open. Sets
# sshd, port and user.
# The words in a strip of the window, enlarged: its letters are small.
read_strip() {
  import -window root "$dir/screen.png"
  convert "$dir/screen.png" -crop "$1" +repage -resize 400% -colorspace Gray "$dir/strip.png"
  tesseract "$dir/strip.png" - 2>/dev/null | tr -s ' \n' ' '
}
# Whether the strip read by READER holds the pattern, in any case (tesseract reads a small "n" as "N"
# now and then): shows READER PATTERN (read anew at each try).
shows() { grep -qi "$2" <<<"$("$1")"; }
# Whether it no longer holds the pattern; a busy X server may still show the last frame but one, so
# it is waited for: eventually hides READER PATTERN.
hides() { ! shows "$@"; }
serve_sshd() {
  srv=$dir/srv
  mkdir -p "$srv"
  # sshd runs as its own user when we are root: it must reach the served folder.
  chmod 755 "$dir" "$srv"
  ssh-keygen -q -t ed25519 -N '' -f "$srv/id"
  # The server lives while this script holds the pipe to its standard input.
  mkfifo "$dir/hold"
  "$PENWRIGHT_REMOTE_CLI" serve-sshd "$srv" <"$dir/hold" >"$dir/sshd.json" &
  sshd=$!
  exec 4>"$dir/hold"
  eventually test -s "$dir/sshd.json" || fail "sshd did not start"
  port=$(sshd_field port)
  user=$(sshd_field user)
}
# The sshd's host key known, and a store whose default account "Loopback" logs in to it with the key,
# after the files under $srv/root are given to the server's user.
loopback_account_store() {
  echo "[127.0.0.1]:$port $(cut -d' ' -f1,2 "$(sshd_field host_key)")" >"$conf/known_hosts"
  [ "$(id -u)" != 0 ] || chown -R "$user" "$srv/root"
  cat >"$conf/remote-accounts.json" <<JSON
{"version": 1, "default_id": "s",
 "accounts": [{"account": {"id": "s", "label": "Loopback", "protocol": {"kind": "sftp"}, "host": "127.0.0.1",
   "port": $port, "user": "$user", "auth": {"kind": "key-file", "path": "$srv/id"}, "connect_timeout_secs": 5},
   "console": null}],
 "recent": []}
JSON
}
sshd_field() { python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' "$dir/sshd.json" "$1"; }
# Waits up to twenty seconds for a strip to hold the pattern: await_strip READER PATTERN.
await_strip() { for _ in $(seq 40); do shows "$1" "$2" && return 0; sleep 0.5; done; return 1; }
# The Remote Files panel, on the right of a window placed at the top left.
read_panel() { read_strip 300x500+820+60; }
# Its folder field alone: in a read of the whole panel the served folder's random name now and then
# garbles the field's line away.
read_folder_field() { read_strip 230x22+855+164; }
