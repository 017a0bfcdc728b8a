# A TLS peer for the tests: ADDRESS PORT CERT END. It accepts one connection at a time, completes
# the handshake with CERT (certificate and key in one PEM file), sends "data" and ends: with
# close_notify when END is "notify", by closing the TCP connection alone when it is "abrupt".
import socket
import ssl
import sys


def main():
    address, port, cert, end = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert)
    listener = socket.create_server((address, port))
    while True:
        conn, _ = listener.accept()
        try:
            tls = context.wrap_socket(conn, server_side=True)
            tls.sendall(b"data")
            if end == "notify":
                tls.unwrap().close()
            else:
                tls.close()  # Python sends no close_notify on close
        except (OSError, ssl.SSLError):
            conn.close()


main()
