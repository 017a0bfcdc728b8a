# A relay that slows or cuts connections: ADDRESS PORT TARGET_PORT CONTROL [RATE].
# Each connection to ADDRESS:PORT is forwarded to ADDRESS:TARGET_PORT, what the client sends at RATE
# bytes a second at most (no limit when absent). While the file CONTROL exists every connection is cut
# and new ones are closed at once; once it is gone, connections pass again.
import os
import socket
import sys
import threading
import time

address, port, target_port, control = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
rate = float(sys.argv[5]) if len(sys.argv) > 5 else None
live = set()
lock = threading.Lock()


def close(sock):
    try:
        sock.shutdown(socket.SHUT_RDWR)
    except OSError:
        pass
    sock.close()


def pump(source, sink, limited):
    try:
        while True:
            data = source.recv(16384)
            if not data:
                break
            sink.sendall(data)
            if limited and rate:
                time.sleep(len(data) / rate)
    except OSError:
        pass
    close(source)
    close(sink)
    with lock:
        live.discard(source)
        live.discard(sink)


def watch():
    while True:
        if os.path.exists(control):
            with lock:
                cut = list(live)
                live.clear()
            for sock in cut:
                close(sock)
        time.sleep(0.02)


threading.Thread(target=watch, daemon=True).start()
listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind((address, port))
listener.listen(16)
while True:
    client, _ = listener.accept()
    if os.path.exists(control):
        close(client)
        continue
    try:
        server = socket.create_connection((address, target_port))
    except OSError:
        close(client)
        continue
    with lock:
        live.update((client, server))
    threading.Thread(target=pump, args=(client, server, True), daemon=True).start()
    threading.Thread(target=pump, args=(server, client, False), daemon=True).start()
