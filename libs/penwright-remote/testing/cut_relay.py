# A relay for data connections that cuts them short: ADDRESS PORT TARGET_ADDRESS TARGET_PORT CUT.
# Each connection to ADDRESS:PORT is forwarded to TARGET; after CUT bytes from the target the client
# side is closed with no more (no TLS close either), and the rest from the target is read and
# dropped, so that the server finishes as if all had arrived.
import socket
import sys
import threading


def pump(source, sink):
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            sink.sendall(data)
    except OSError:
        pass
    try:
        sink.shutdown(socket.SHUT_WR)
    except OSError:
        pass


def serve(client, target, cut):
    server = socket.create_connection(target)
    threading.Thread(target=pump, args=(client, server), daemon=True).start()
    sent = 0
    while True:
        data = server.recv(65536)
        if not data:
            break
        if sent < cut:
            part = data[: cut - sent]
            try:
                client.sendall(part)
            except OSError:
                pass
            sent += len(part)
            if sent >= cut:
                # shutdown ends the connection at once; close alone waits for the reading thread.
                client.shutdown(socket.SHUT_RDWR)
                client.close()
    if sent < cut:
        client.shutdown(socket.SHUT_WR)
    server.close()


def main():
    address, port, target_address, target_port, cut = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((address, port))
    listener.listen(8)
    while True:
        client, _ = listener.accept()
        threading.Thread(target=serve, args=(client, (target_address, target_port), cut), daemon=True).start()


main()
