# A scripted TCP peer for the byte-exact tests: it listens on the address it is given and prints its
# port; then, for each line of steps on standard input, it prints "armed", accepts one connection,
# runs the steps and prints everything it received, in hexadecimal, on a line of its own.
#
# Steps: ["read", N] takes N bytes (fewer when the stream ends); ["until", HEX] takes bytes up to
# and including that text; ["send", HEX] sends bytes. The connection is closed after the last step.
import json
import socket
import sys


def run(conn, steps):
    received = bytearray()
    for step in steps:
        if step[0] == "read":
            left = step[1]
            while left > 0:
                chunk = conn.recv(left)
                if not chunk:
                    return received
                received += chunk
                left -= len(chunk)
        elif step[0] == "until":
            delimiter, start = bytes.fromhex(step[1]), len(received)
            while not received[start:].endswith(delimiter):
                chunk = conn.recv(1)
                if not chunk:
                    return received
                received += chunk
        elif step[0] == "send":
            conn.sendall(bytes.fromhex(step[1]))
    return received


def main():
    address = sys.argv[1]
    listener = socket.socket(socket.AF_INET6 if ":" in address else socket.AF_INET, socket.SOCK_STREAM)
    listener.bind((address, 0))
    listener.listen(4)
    listener.settimeout(20)
    print(listener.getsockname()[1], flush=True)
    for line in sys.stdin:
        steps = json.loads(line)
        print("armed", flush=True)
        try:
            conn, _ = listener.accept()
        except socket.timeout:
            print("no connection", flush=True)
            continue
        with conn:
            conn.settimeout(20)
            try:
                received = run(conn, steps)
            except (socket.timeout, ConnectionError):
                received = b""
        print(received.hex(), flush=True)


main()
