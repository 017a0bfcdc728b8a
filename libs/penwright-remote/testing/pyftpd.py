# pyftpdlib for the tests: ADDRESS PORT HOME CERT SYST. One password user, "alice" with the
# password "wonder", whose home is HOME; CERT is a PEM certificate and key for explicit TLS, or "-"
# for none; SYST "windows" answers SYST as a Windows server does.
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    address, port, home, cert, syst = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
    logging.basicConfig(level=logging.ERROR)  # the log would fill the pipe no one reads
    authorizer = DummyAuthorizer()
    authorizer.add_user("alice", "wonder", home, perm="elradfmw")
    base = FTPHandler if cert == "-" else TLS_FTPHandler

    class Handler(base):
        def ftp_SYST(self, line):
            if syst == "windows":
                self.respond("215 Windows_NT")
            else:
                super().ftp_SYST(line)

    Handler.authorizer = authorizer
    Handler.auth_failed_timeout = 0  # a refused login is answered at once
    if cert != "-":
        Handler.certfile = cert
    FTPServer((address, port), Handler).serve_forever()


main()
