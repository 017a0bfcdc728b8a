# pyftpdlib for the tests: ADDRESS PORT HOME CERT SYST SIZE MLSD. One password user, "alice" with the
# password "wonder", whose home is HOME; CERT is a PEM certificate and key for explicit TLS, or "-"
# for none; SYST "windows" answers SYST as a Windows server does; SIZE other than "-" answers every
# SIZE with "213 SIZE"; MLSD "refuse" answers MLSD with 500 (MLST still announced). Each STOR notes the target's mode
# before any byte ("-" for a new file) in stor.log beside HOME.
import logging
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    address, port, home, cert, syst, size = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5], sys.argv[6]
    mlsd = sys.argv[7]
    logging.basicConfig(level=logging.ERROR)  # the log would fill the pipe no one reads
    authorizer = DummyAuthorizer()
    authorizer.add_user("alice", "wonder", home, perm="elradfmwM")
    base = FTPHandler if cert == "-" else TLS_FTPHandler

    stor_log = os.path.join(os.path.dirname(home), "stor.log")

    class Handler(base):
        def ftp_STOR(self, file, mode="w"):
            try:
                noted = oct(os.stat(file).st_mode & 0o777)[2:]
            except OSError:
                noted = "-"
            with open(stor_log, "a") as log:
                log.write("%s %s\n" % (os.path.basename(file), noted))
            return super().ftp_STOR(file, mode)

        def ftp_SIZE(self, path):
            if size == "-":
                return super().ftp_SIZE(path)
            self.respond("213 " + size)

        def ftp_MLSD(self, path):
            if mlsd == "refuse":
                self.respond("500 MLSD switched off.")
            else:
                super().ftp_MLSD(path)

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
