#!/usr/bin/python3
"""A scripted SFTP v3 server on stdin/stdout for what sftp-server never does.

Usage: sftp_peer.py SCENARIO. One file, /data, of 100,000 bytes (byte i is i % 251), and one folder
whose listing holds hostile names. Scenarios: normal, limits16k (read length 16,384 announced),
short (the READ at 32,768 answered with half), silent (nothing answered but the start folder),
silent-read (READs never answered), huge (every reply announces a length of 0xFFFFFFFF), bigstat
(STAT reports 2^63 bytes), reversed (each pair of READ data answers sent in the opposite order).
"""
import struct
import sys
import time

SCENARIO = sys.argv[1]
DATA = bytes(i % 251 for i in range(100000))
inp, out = sys.stdin.buffer, sys.stdout.buffer


def read_exact(n):
    buf = b''
    while len(buf) < n:
        chunk = inp.read(n - len(buf))
        if not chunk:
            sys.exit(0)
        buf += chunk
    return buf


def text(b):
    return struct.pack('>I', len(b)) + b


def send(kind, body):
    if SCENARIO == 'huge':
        out.write(struct.pack('>IB', 0xFFFFFFFF, kind))
    else:
        out.write(struct.pack('>IB', len(body) + 1, kind) + body)
    out.flush()


def status(rid, code, msg=b''):
    send(101, struct.pack('>II', rid, code) + text(msg) + text(b''))


def attrs(size, mode):
    return struct.pack('>IQI', 0x1 | 0x4, size, mode)


def main():
    length, kind = struct.unpack('>IB', read_exact(5))
    read_exact(length - 1)
    ext = text(b'limits@openssh.com') + text(b'1') if SCENARIO == 'limits16k' else b''
    out.write(struct.pack('>IBI', 5 + len(ext), 2, 3) + ext)
    out.flush()
    listed = False
    held = None  # reversed: a data answer waiting for the next
    while True:
        length, kind = struct.unpack('>IB', read_exact(5))
        body = read_exact(length - 1)
        rid = struct.unpack('>I', body[:4])[0]
        start = kind == 16 or (kind == 17 and body[8:] == b'/')
        if (SCENARIO == 'silent' and not start) or (SCENARIO == 'silent-read' and kind == 5):
            continue
        if kind == 200:
            send(201, struct.pack('>IQQQQ', rid, 262144, 16384, 0, 0))
        elif kind == 16:
            send(104, struct.pack('>II', rid, 1) + text(b'/') + text(b'/') + struct.pack('>I', 0))
        elif kind == 17:
            if body[8:] == b'/':
                send(105, struct.pack('>I', rid) + attrs(0, 0o040755))
            else:
                send(105, struct.pack('>I', rid) + attrs(2**63 if SCENARIO == 'bigstat' else len(DATA), 0o100644))
        elif kind in (3, 11):
            listed = False
            send(102, struct.pack('>I', rid) + text(b'h'))
        elif kind == 12:
            if listed:
                status(rid, 1)
                continue
            listed = True
            names = [b'.', b'..', b'../../.bashrc', b'ok', b'a/b', b'nul\0x']
            send(104, struct.pack('>II', rid, len(names))
                 + b''.join(text(n) + text(n) + attrs(1, 0o100644) for n in names))
        elif kind == 5:
            offset, want = struct.unpack('>QI', body[4 + 4 + 1:4 + 4 + 1 + 12])
            if SCENARIO == 'bigstat':
                chunk = DATA[offset:min(offset + want, 10)]
            else:
                chunk = DATA[offset:offset + want]
            if SCENARIO == 'short' and offset == 32768:
                chunk = chunk[:len(chunk) // 2]
            if not chunk:
                status(rid, 1)
            elif SCENARIO == 'reversed' and held is None:
                held = struct.pack('>I', rid) + text(chunk)
                continue
            else:
                send(103, struct.pack('>I', rid) + text(chunk))
        elif kind == 4:
            status(rid, 0)
        else:
            status(rid, 8, b'not here')
        if held is not None:
            send(103, held)
            held = None


try:
    main()
except BrokenPipeError:
    pass
