# A hostile FTP server for the tests: ADDRESS PORT MODE LOG. It serves its clients side by side, any
# user and password, passive mode (EPSV) only. The first LIST or MLSD of each connection
# misbehaves by MODE; later ones send one ordinary line:
#   endless  one line without end
#   lines    long lines (4 KB names) without end
#   many     short MLSD-like lines without end
#   stall    opens the data connection, sends nothing, and answers nothing more on the control
# Each command received is noted in LOG, one a line.
import socket
import sys
import threading

ORDINARY = b"-rw-r--r--    1 0        0              5 Jan 01  2020 ordinary.txt\r\n"
LONG = b"-rw-r--r--    1 0        0              5 Jan 01  2020 " + b"n" * 4000 + b"\r\n"


def send_forever(conn, chunk):
    try:
        while True:
            conn.sendall(chunk)
    except OSError:
        pass
    finally:
        conn.close()


def serve(control, address, mode, log):
    reader = control.makefile("rb")
    data_listener = None
    misbehaved = False
    silent = False

    def reply(text):
        if not silent:
            control.sendall(text.encode() + b"\r\n")

    reply("220 hostile")
    for raw in reader:
        line = raw.decode("utf-8", "replace").strip()
        with open(log, "a") as out:
            out.write(line + "\n")
        verb = line.split(" ", 1)[0].upper()
        if verb == "USER":
            reply("331 password")
        elif verb == "PASS":
            reply("230 in")
        elif verb == "PWD":
            reply('257 "/" is here')
        elif verb in ("TYPE", "CWD", "OPTS"):
            reply("200 ok")
        elif verb == "EPSV":
            data_listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            data_listener.bind((address, 0))
            data_listener.listen(1)
            reply("229 passive (|||%d|)" % data_listener.getsockname()[1])
        elif verb in ("LIST", "MLSD", "NLST"):
            if data_listener is None:
                reply("425 no data connection")
                continue
            reply("150 here it comes")
            conn, _ = data_listener.accept()
            data_listener.close()
            data_listener = None
            if misbehaved or mode == "ordinary":
                conn.sendall(ORDINARY)
                conn.close()
                reply("226 done")
                continue
            misbehaved = True
            if mode == "stall":
                silent = True
                threading.Thread(target=lambda c=conn: (c.recv(1), c.close()), daemon=True).start()
                continue
            chunk = {"endless": b"x" * 65536, "lines": LONG * 16, "many": b"type=file; a\r\n" * 4096}[mode]
            threading.Thread(target=send_forever, args=(conn, chunk), daemon=True).start()
        elif verb == "ABOR":
            reply("426 aborted")
            reply("226 abort done")
        elif verb == "QUIT":
            reply("221 bye")
            break
        else:
            reply("502 not here")
    control.close()


def main():
    address, port, mode, log = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((address, port))
    listener.listen(4)
    while True:
        control, _ = listener.accept()
        threading.Thread(target=serve, args=(control, address, mode, log), daemon=True).start()


main()
