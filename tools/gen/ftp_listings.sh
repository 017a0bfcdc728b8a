#!/usr/bin/env bash
# Captures the FTP listing fixtures: a tree of awkward entries (spaces, UTF-8, " -> " in a plain
# name, relative and absolute links, a folder, a FIFO, a 5 GiB sparse file, a 2019 time) listed
# with LIST by vsftpd and pyftpdlib and with MLSD by pyftpdlib, in UTC, with the entries each
# listing should give written by Python from the files themselves. Run by hand; the tests read
# only what it writes into libs/penwright-remote/tests/listings/.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
out="$root/libs/penwright-remote/tests/listings"
work=$(mktemp -d)
trap 'kill "${vsftpd_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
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

TZ=UTC /usr/bin/python3 - "$work/tree" "$out" "$port" <<'PY'
import ftplib, json, logging, os, stat, sys, threading, time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

tree, out, vsftpd_port = sys.argv[1], sys.argv[2], int(sys.argv[3])
logging.basicConfig(level=logging.ERROR)
authorizer = DummyAuthorizer()
authorizer.add_anonymous(tree)
FTPHandler.authorizer = authorizer
server = FTPServer(("127.0.0.2", 0), FTPHandler)
threading.Thread(target=server.serve_forever, daemon=True).start()


def capture(port, command):
    for _ in range(100):
        try:
            ftp = ftplib.FTP()
            ftp.connect("127.0.0.2", port)
            break
        except OSError:
            time.sleep(0.05)
    ftp.login()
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


for server_name, port in (("vsftpd", vsftpd_port), ("pyftpdlib", server.address[1])):
    body = capture(port, "LIST")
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
with open(f"{out}/now", "w") as f:
    f.write(f"{now}\n")
server.close_all()
PY
