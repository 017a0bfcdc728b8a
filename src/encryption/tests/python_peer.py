"""The container made and opened by Python's cryptography module, as a peer no one here wrote.

python_peer.py DIR PASSPHRASE ITERATIONS: for every DIR/NAME.plain, opens DIR/NAME.ours and checks
that it holds the plain bytes, and writes DIR/NAME.theirs, its own container of them.
"""
import os
import struct
import sys

from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.ciphers.aead import ChaCha20Poly1305
from cryptography.hazmat.primitives.kdf.pbkdf2 import PBKDF2HMAC


def key(passphrase, salt, iterations):
    return PBKDF2HMAC(algorithm=hashes.SHA256(), length=32, salt=salt, iterations=iterations).derive(passphrase)


def open_container(data, passphrase):
    assert data[:8] == b"TASSAENC" and data[8] == 1 and data[9] == 1, "bad header"
    (iterations,) = struct.unpack(">I", data[10:14])
    salt, nonce = data[14:30], data[30:42]
    return ChaCha20Poly1305(key(passphrase, salt, iterations)).decrypt(nonce, data[42:], data[:42])


def make_container(plain, passphrase, iterations):
    salt, nonce = os.urandom(16), os.urandom(12)
    header = b"TASSAENC" + bytes([1, 1]) + struct.pack(">I", iterations) + salt + nonce
    return header + ChaCha20Poly1305(key(passphrase, salt, iterations)).encrypt(nonce, plain, header)


def main():
    folder, passphrase, iterations = sys.argv[1], sys.argv[2].encode(), int(sys.argv[3])
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".plain"):
            continue
        stem = os.path.join(folder, name[: -len(".plain")])
        with open(stem + ".plain", "rb") as f:
            plain = f.read()
        if os.path.exists(stem + ".ours"):
            with open(stem + ".ours", "rb") as f:
                if open_container(f.read(), passphrase) != plain:
                    sys.exit(f"{stem}.ours: other plaintext")
        with open(stem + ".theirs", "wb") as f:
            f.write(make_container(plain, passphrase, iterations))


main()
