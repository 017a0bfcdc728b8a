#!/usr/bin/python3
"""A loopback https server for the update tests.

feed_server.py FOLDER: makes a CA, a server certificate for 127.0.0.1 signed by it and a second,
unrelated CA (FOLDER/ca.pem, FOLDER/other-ca.pem), serves the files of FOLDER/www, answers
/redirect with a 302 to the same path over plain http, logs "path<TAB>user agent" per request to
FOLDER/requests.log, writes its port to FOLDER/port and ends once its parent has gone.
"""
import http.server
import os
import ssl
import subprocess
import sys
import threading
import time

folder = sys.argv[1]


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_ca(name):
    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
            "-subj", f"/CN={name}", "-keyout", f"{folder}/{name}.key", "-out", f"{folder}/{name}.pem")


make_ca("ca")
make_ca("other-ca")
openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-subj", "/CN=127.0.0.1",
        "-keyout", f"{folder}/server.key", "-out", f"{folder}/server.csr")
with open(f"{folder}/san.ext", "w") as ext:
    ext.write("subjectAltName=IP:127.0.0.1\n")
openssl("x509", "-req", "-in", f"{folder}/server.csr", "-CA", f"{folder}/ca.pem", "-CAkey", f"{folder}/ca.key",
        "-CAcreateserial", "-days", "2", "-extfile", f"{folder}/san.ext", "-out", f"{folder}/server.pem")
os.makedirs(f"{folder}/www", exist_ok=True)
log = open(f"{folder}/requests.log", "a", buffering=1)


class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=f"{folder}/www", **kwargs)

    def do_GET(self):
        log.write(f"{self.path}\t{self.headers.get('User-Agent', '')}\n")
        if self.path == "/redirect":
            self.send_response(302)
            self.send_header("Location", f"http://127.0.0.1:{port}/feed.json")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        super().do_GET()

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(f"{folder}/server.pem", f"{folder}/server.key")
server.socket = context.wrap_socket(server.socket, server_side=True)
port = server.server_address[1]
with open(f"{folder}/port.tmp", "w") as f:
    f.write(str(port))
os.rename(f"{folder}/port.tmp", f"{folder}/port")
parent = os.getppid()


def watch_parent():
    while os.getppid() == parent:
        time.sleep(0.2)
    os._exit(0)


threading.Thread(target=watch_parent, daemon=True).start()
server.serve_forever()
