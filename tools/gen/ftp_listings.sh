#!/usr/bin/env bash
# Captures the FTP listing fixtures: a tree of awkward entries (spaces, UTF-8, " -> " in a plain
# name, relative and absolute links, a folder, a FIFO, a 5 GiB sparse file, a 2019 time) listed
# with LIST by vsftpd, pyftpdlib, pure-ftpd and proftpd and with MLSD by the last three, in UTC,
# with the entries each listing should give written by Python from the files themselves. pure-ftpd
# and proftpd conflict with each other as Debian packages, so they are downloaded (apt-get
# download) and unpacked here, never installed. Run by hand, as root; the tests read only what it
# writes into libs/penwright-remote/tests/listings/.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
out="$root/libs/penwright-remote/tests/listings"
work=$(mktemp -d)
trap 'kill "${vsftpd_pid:-}" "${pure_pid:-}" "${proftpd_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
chmod 755 "$work"
mkdir -p "$work/tree/sub" "$work/empty" "$out"
cd "$work/tree"
echo hi > "with space.txt"
echo u > "über ñ.txt"
echo a > "a -> b"
ln -s "with space.txt" rel
ln -s /etc/hostname abs
mkfifo pipe
truncate -s 5G big.bin
echo old > old.txt
touch -h -d 2019-06-15T12:30:00Z old.txt
chmod -R a+rX "$work"

port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.2", 0)); print(s.getsockname()[1])')
config="$work/vsftpd.conf"
printf '%s\n' listen=YES listen_ipv6=NO listen_address=127.0.0.2 "listen_port=$port" background=NO \
  anonymous_enable=YES local_enable=NO "anon_root=$work/tree" xferlog_enable=NO "secure_chroot_dir=$work/empty" > "$config"
[ "$(id -u)" -eq 0 ] || echo run_as_launching_user=YES >> "$config"
TZ=UTC /usr/sbin/vsftpd "$config" & vsftpd_pid=$!

free_port() { /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.2", 0)); print(s.getsockname()[1])'; }
mkdir -p "$work/debs/x"
(cd "$work/debs" && apt-get download -q pure-ftpd proftpd-core libmemcached11 libmemcachedutil2 libhashkit2 2>/dev/null)
for deb in "$work"/debs/*.deb; do dpkg-deb -x "$deb" "$work/debs/x"; done
x="$work/debs/x"
# pure-ftpd: its anonymous root is the system ftp user's home, so a virtual user has the tree.
pure_port=$(free_port)
printf 'wonder\nwonder\n' | "$x/usr/bin/pure-pw" useradd alice -u ftp -d "$work/tree" -f "$work/pure.passwd" -m -F "$work/pure.pdb" >/dev/null
TZ=UTC "$x/usr/sbin/pure-ftpd" -S "127.0.0.2,$pure_port" -l "puredb:$work/pure.pdb" -E -A -H >/dev/null 2>&1 & pure_pid=$!
proftpd_port=$(free_port)
printf '%s\n' "ServerType standalone" "Port $proftpd_port" "DefaultAddress 127.0.0.2" "SocketBindTight on" "UseIPv6 off" \
  "User nobody" "Group nogroup" "ScoreboardFile $work/proftpd.scoreboard" "PidFile $work/proftpd.pid" "WtmpLog off" \
  "UseReverseDNS off" "<Anonymous $work/tree>" "User ftp" "Group nogroup" "UserAlias anonymous ftp" \
  "RequireValidShell off" "</Anonymous>" > "$work/proftpd.conf"
TZ=UTC LD_LIBRARY_PATH="$x/usr/lib/x86_64-linux-gnu" "$x/usr/sbin/proftpd" -n -q -c "$work/proftpd.conf" >/dev/null 2>&1 & proftpd_pid=$!

TZ=UTC /usr/bin/python3 - "$work/tree" "$out" "$port" "$pure_port" "$proftpd_port" <<'PY'
import ftplib, json, logging, os, stat, sys, threading, time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

tree, out, vsftpd_port, pure_port, proftpd_port = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
logging.basicConfig(level=logging.ERROR)
authorizer = DummyAuthorizer()
authorizer.add_anonymous(tree)
FTPHandler.authorizer = authorizer
server = FTPServer(("127.0.0.2", 0), FTPHandler)
threading.Thread(target=server.serve_forever, daemon=True).start()


def capture(port, command, user="anonymous", password=""):
    for _ in range(100):
        try:
            ftp = ftplib.FTP()
            ftp.connect("127.0.0.2", port)
            break
        except OSError:
            time.sleep(0.05)
    ftp.login(user, password)
    body = bytearray()
    ftp.retrbinary(command, body.extend)
    ftp.quit()
    return bytes(body)


def kind(mode):
    return "Folder" if stat.S_ISDIR(mode) else "Symlink" if stat.S_ISLNK(mode) else "File" if stat.S_ISREG(mode) else "Other"


def line(entry):
    return json.dumps(entry, ensure_ascii=False, separators=(",", ":")) + "\n"


now = int(time.time())
# A long listing shows the time of day for the last six months and the date alone before.
def list_time(mtime):
    if now - mtime < 180 * 86400:
        return mtime - mtime % 60
    return mtime - mtime % 86400


def list_entry(name):
    st = os.lstat(os.path.join(tree, name))
    link = stat.S_ISLNK(st.st_mode)
    return {"name": name, "kind": kind(st.st_mode), "size": None if stat.S_ISDIR(st.st_mode) else st.st_size,
            "modified": list_time(int(st.st_mtime)), "permissions": stat.filemode(st.st_mode)[1:],
            "link_target": os.readlink(os.path.join(tree, name)) if link else None}


# pyftpdlib's MLSD follows links, calls every non-folder a file and gives anonymous users "perm".
def mlsd_entry(name, facts):
    st = os.stat(os.path.join(tree, name))
    perm = dict(f.split("=", 1) for f in facts.split(";") if f)["perm"]
    return {"name": name, "kind": "Folder" if stat.S_ISDIR(st.st_mode) else "File", "size": st.st_size,
            "modified": int(st.st_mtime), "permissions": perm, "link_target": None}


# pure-ftpd and proftpd show links as links with their own facts and UNIX.mode as the
# permissions; pure-ftpd calls a FIFO unknown, proftpd a file, and proftpd gives folders no size.
def unix_mlsd_entry(server_name, name):
    st = os.lstat(os.path.join(tree, name))
    k = kind(st.st_mode)
    if k == "Other" and server_name == "proftpd":
        k = "File"
    size = None if k == "Folder" and server_name == "proftpd" else st.st_size
    return {"name": name, "kind": k, "size": size, "modified": int(st.st_mtime),
            "permissions": "%04o" % (st.st_mode & 0o777), "link_target": None}


servers = (("vsftpd", vsftpd_port, ()), ("pyftpdlib", server.address[1], ()), ("pure-ftpd", pure_port, ("alice", "wonder")),
           ("proftpd", proftpd_port, ()))
for server_name, port, login in servers:
    body = capture(port, "LIST", *login)
    with open(f"{out}/{server_name}.list", "wb") as f:
        f.write(body)
    names = []
    for l in body.decode().splitlines():
        name = l.split(None, 8)[8]
        names.append(name.split(" -> ")[0] if l.startswith("l") else name)
    with open(f"{out}/{server_name}.list.expected", "w", encoding="utf-8") as f:
        f.writelines(line(list_entry(n)) for n in names)
body = capture(server.address[1], "MLSD")
with open(f"{out}/pyftpdlib.mlsd", "wb") as f:
    f.write(body)
with open(f"{out}/pyftpdlib.mlsd.expected", "w", encoding="utf-8") as f:
    for l in body.decode().splitlines():
        facts, name = l.split(" ", 1)
        f.write(line(mlsd_entry(name, facts)))
for server_name, port, login in servers[2:]:
    body = capture(port, "MLSD", *login)
    with open(f"{out}/{server_name}.mlsd", "wb") as f:
        f.write(body)
    with open(f"{out}/{server_name}.mlsd.expected", "w", encoding="utf-8") as f:
        for l in body.decode().splitlines():
            name = l.split(" ", 1)[1]
            if name not in (".", ".."):
                f.write(line(unix_mlsd_entry(server_name, name)))
with open(f"{out}/now", "w") as f:
    f.write(f"{now}\n")
server.close_all()
PY
