#!/usr/bin/env python3
"""Generates the 119 single-byte code-page tables of penwright-io from glibc iconv and Python's codecs.

Run once by hand when a table has to change; the build never runs it. Writes
libs/penwright-io/src/single_byte_tables.{hpp,cpp}. The choices behind every table
are written down in single_byte_tables.md beside this script; `--report` prints where glibc and
Python disagree.
"""
import argparse
import codecs
import ctypes
import ctypes.util
import os
import sys

NONE = 0xFFFF  # a byte with no character

# Each row in registry order: (row name, source). A source is
#   ("glibc", iconv name)        decoded byte by byte through glibc iconv
#   ("python", codec name)       decoded byte by byte through Python's codecs
#   ("swap", base row)           the base row with 0x15 and 0x25 exchanged
#   ("clear", base row, bytes)   the base row with those bytes without a character
#   ("ascii",)                   0x00-0x7F to themselves, the rest without a character
ROWS = [
    ("ASCII", ("ascii",)),
    ("ISO-8859-1", ("glibc", "ISO-8859-1")),
    ("ISO-8859-3", ("glibc", "ISO-8859-3")),
    ("ISO-8859-4", ("glibc", "ISO-8859-4")),
    ("ISO-8859-7", ("glibc", "ISO-8859-7")),
    ("ISO-8859-10", ("glibc", "ISO-8859-10")),
    ("ISO-8859-14", ("glibc", "ISO-8859-14")),
    ("ISO-8859-15", ("glibc", "ISO-8859-15")),
    ("CP37", ("glibc", "IBM037")),
    ("CP37-SW", ("swap", "CP37")),
    ("CP273", ("glibc", "IBM273")),
    ("CP277", ("glibc", "IBM277")),
    ("CP278", ("glibc", "IBM278")),
    ("CP280", ("glibc", "IBM280")),
    ("CP284", ("glibc", "IBM284")),
    ("CP285", ("glibc", "IBM285")),
    ("CP297", ("glibc", "IBM297")),
    ("CP437", ("glibc", "IBM437")),
    ("CP500", ("glibc", "IBM500")),
    ("CP737", ("glibc", "CP737")),
    ("CP850", ("glibc", "IBM850")),
    ("CP851", ("glibc", "IBM851")),
    ("CP858", ("glibc", "IBM858")),
    ("CP860", ("glibc", "IBM860")),
    ("CP861", ("glibc", "IBM861")),
    ("CP863", ("glibc", "IBM863")),
    ("CP865", ("glibc", "IBM865")),
    ("CP869", ("glibc", "IBM869")),
    ("CP871", ("glibc", "IBM871")),
    ("CP875", ("glibc", "IBM875")),
    ("CP1047", ("glibc", "IBM1047")),
    ("CP1047-SW", ("swap", "CP1047")),
    ("CP1140", ("glibc", "IBM1140")),
    ("CP1140-SW", ("swap", "CP1140")),
    ("CP1141", ("glibc", "IBM1141")),
    ("CP1142", ("glibc", "IBM1142")),
    ("CP1142-SW", ("swap", "CP1142")),
    ("CP1143", ("glibc", "IBM1143")),
    ("CP1143-SW", ("swap", "CP1143")),
    ("CP1144", ("glibc", "IBM1144")),
    ("CP1144-SW", ("swap", "CP1144")),
    ("CP1145", ("glibc", "IBM1145")),
    ("CP1145-SW", ("swap", "CP1145")),
    ("CP1146", ("glibc", "IBM1146")),
    ("CP1146-SW", ("swap", "CP1146")),
    ("CP1147", ("glibc", "IBM1147")),
    ("CP1147-SW", ("swap", "CP1147")),
    ("CP1148", ("glibc", "IBM1148")),
    ("CP1148-SW", ("swap", "CP1148")),
    ("CP1149", ("glibc", "IBM1149")),
    ("CP1149-SW", ("swap", "CP1149")),
    ("WIN-1252-old", ("clear", "WIN-1252", [0x80, 0x8E, 0x9E])),
    ("WIN-1253", ("clear", "CP5349", [0x80])),
    ("CP4909", ("glibc", "IBM4909")),
    ("CP4971", ("glibc", "IBM4971")),
    ("WIN-1252", ("glibc", "CP1252")),
    ("CP5349", ("glibc", "CP1253")),
    ("CP10000", ("glibc", "MACINTOSH")),
    ("CP10006", ("python", "mac_greek")),
    ("ISO-8859-2", ("glibc", "ISO-8859-2")),
    ("ISO-8859-5", ("glibc", "ISO-8859-5")),
    ("ISO-8859-13", ("glibc", "ISO-8859-13")),
    ("CP775", ("glibc", "IBM775")),
    ("CP852", ("glibc", "IBM852")),
    ("CP855", ("glibc", "IBM855")),
    ("CP866", ("glibc", "IBM866")),
    ("CP870", ("glibc", "IBM870")),
    ("CP878", ("glibc", "KOI8-R")),
    ("CP1025", ("glibc", "IBM1025")),
    ("CP1026", ("glibc", "IBM1026")),
    ("CP1112", ("glibc", "IBM1112")),
    ("CP1122", ("glibc", "IBM1122")),
    ("CP1123", ("glibc", "IBM1123")),
    ("CP1125", ("glibc", "CP1125")),
    ("CP1153", ("glibc", "IBM1153")),
    ("CP1153-SW", ("swap", "CP1153")),
    ("CP1154", ("glibc", "IBM1154")),
    ("CP1155", ("glibc", "IBM1155")),
    ("CP1156", ("glibc", "IBM1156")),
    ("CP1157", ("glibc", "IBM1157")),
    ("CP1158", ("glibc", "IBM1158")),
    ("WIN-1250", ("clear", "CP5346", [0x80])),
    ("WIN-1251", ("clear", "CP5347", [0x88])),
    ("WIN-1257", ("clear", "CP5353", [0x80])),
    ("CP5346", ("glibc", "CP1250")),
    ("CP5347", ("glibc", "CP1251")),
    ("CP5353", ("glibc", "CP1257")),
    ("CP10029", ("glibc", "MAC-CENTRALEUROPE")),
    ("CP10007", ("glibc", "MAC-CYRILLIC")),
    ("CP290", ("glibc", "IBM290")),
    ("ISO-8859-11", ("glibc", "ISO-8859-11")),
    ("CP874", ("glibc", "CP874")),
    ("CP868", ("glibc", "IBM868")),
    ("CP918", ("glibc", "IBM918")),
    ("CP1129", ("glibc", "IBM1129")),
    ("CP1130", ("glibc", "IBM1130")),
    ("CP1137", ("glibc", "IBM1137")),
    ("CP1164", ("glibc", "IBM1164")),
    ("WIN-1258", ("clear", "CP5354", [0x80])),
    ("CP5354", ("glibc", "CP1258")),
    ("ISO-8859-6", ("glibc", "ISO-8859-6")),
    ("ISO-8859-8", ("glibc", "ISO-8859-8")),
    ("ISO-8859-9", ("glibc", "ISO-8859-9")),
    ("CP420", ("glibc", "IBM420")),
    ("CP424", ("glibc", "IBM424")),
    ("CP720", ("python", "cp720")),
    ("CP857", ("glibc", "IBM857")),
    ("CP862", ("glibc", "IBM862")),
    ("CP864", ("glibc", "IBM864")),
    ("CP1097", ("glibc", "IBM1097")),
    ("WIN-1254", ("clear", "CP5350", [0x80])),
    ("WIN-1255", ("clear", "CP5351", [0x80])),
    ("WIN-1256", ("clear", "CP5352", [0x80])),
    ("CP4517", ("glibc", "IBM4517")),
    ("CP4899", ("glibc", "IBM4899")),
    ("CP5350", ("glibc", "CP1254")),
    ("CP5351", ("glibc", "CP1255")),
    ("CP5352", ("glibc", "CP1256")),
    ("CP10081", ("python", "mac_turkish")),
]

# Python's codec for a glibc-sourced row, where Python has one: the cross-check.
PYTHON_TWIN = {
    "ISO-8859-1": "latin_1", "ISO-8859-2": "iso8859_2", "ISO-8859-3": "iso8859_3",
    "ISO-8859-4": "iso8859_4", "ISO-8859-5": "iso8859_5", "ISO-8859-6": "iso8859_6",
    "ISO-8859-7": "iso8859_7", "ISO-8859-8": "iso8859_8", "ISO-8859-9": "iso8859_9",
    "ISO-8859-10": "iso8859_10", "ISO-8859-11": "iso8859_11", "ISO-8859-13": "iso8859_13",
    "ISO-8859-14": "iso8859_14", "ISO-8859-15": "iso8859_15",
    "CP37": "cp037", "CP273": "cp273", "CP437": "cp437", "CP500": "cp500", "CP737": "cp737",
    "CP850": "cp850", "CP858": "cp858", "CP860": "cp860", "CP861": "cp861", "CP863": "cp863",
    "CP865": "cp865", "CP869": "cp869", "CP875": "cp875", "CP1140": "cp1140",
    "WIN-1252": "cp1252", "CP5349": "cp1253", "CP10000": "mac_roman",
    "CP775": "cp775", "CP852": "cp852", "CP855": "cp855", "CP866": "cp866", "CP878": "koi8_r",
    "CP1026": "cp1026", "CP1125": "cp1125", "CP5346": "cp1250", "CP5347": "cp1251",
    "CP5353": "cp1257", "CP10029": "mac_latin2", "CP10007": "mac_cyrillic", "CP874": "cp874",
    "CP5354": "cp1258", "CP424": "cp424", "CP857": "cp857", "CP862": "cp862", "CP864": "cp864",
    "CP5350": "cp1254", "CP5351": "cp1255", "CP5352": "cp1256",
}

# CP875's seven substitution bytes follow Python's cp875 (glibc gives them other characters).
CP875_SUB_BYTES = [0x3F, 0xDC, 0xE1, 0xEC, 0xED, 0xFC, 0xFD]

# Rows whose "?" is byte 0x6F.
EBCDIC_ROWS = {
    "CP37", "CP37-SW", "CP273", "CP277", "CP278", "CP280", "CP284", "CP285", "CP297", "CP500",
    "CP871", "CP875", "CP1047", "CP1047-SW", "CP4971", "CP870", "CP1025", "CP1026", "CP1112",
    "CP1122", "CP1123", "CP290", "CP918", "CP1130", "CP1137", "CP1164", "CP420", "CP424",
    "CP1097", "CP4517", "CP4899",
} | {f"CP{n}" for n in range(1140, 1150)} | {f"CP{n}-SW" for n in range(1140, 1150) if n != 1141} \
  | {f"CP{n}" for n in range(1153, 1159)} | {"CP1153-SW"}


class Iconv:
    """glibc iconv through ctypes, one byte at a time (no process per byte)."""

    def __init__(self):
        self.libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
        self.libc.iconv_open.restype = ctypes.c_void_p
        self.libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
        self.libc.iconv.restype = ctypes.c_size_t
        self.libc.iconv.argtypes = [ctypes.c_void_p] + [ctypes.c_void_p] * 4
        self.libc.iconv_close.argtypes = [ctypes.c_void_p]

    def table(self, name):
        cd = self.libc.iconv_open(b"UTF-32LE", name.encode())
        if cd in (None, ctypes.c_void_p(-1).value):
            sys.exit(f"glibc iconv has no {name}")
        out = []
        for b in range(256):
            self.libc.iconv(cd, None, None, None, None)
            inbuf = ctypes.create_string_buffer(bytes([b]), 1)
            outbuf = ctypes.create_string_buffer(64)
            inp = ctypes.c_char_p(ctypes.addressof(inbuf))
            outp = ctypes.c_char_p(ctypes.addressof(outbuf))
            inleft = ctypes.c_size_t(1)
            outleft = ctypes.c_size_t(64)
            r = self.libc.iconv(cd, ctypes.byref(inp), ctypes.byref(inleft), ctypes.byref(outp), ctypes.byref(outleft))
            ok = r != ctypes.c_size_t(-1).value and inleft.value == 0
            if ok:  # flush what a composing converter (CP1255, CP1258) still holds
                self.libc.iconv(cd, None, None, ctypes.byref(outp), ctypes.byref(outleft))
            data = outbuf.raw[: 64 - outleft.value]
            cps = [int.from_bytes(data[i:i + 4], "little") for i in range(0, len(data), 4)]
            if not ok or not cps:
                out.append(NONE)
            elif len(cps) != 1 or cps[0] > 0xFFFF:
                sys.exit(f"{name}: byte {b:#04x} decodes to {cps}")
            else:
                out.append(cps[0])
        self.libc.iconv_close(cd)
        return out


def python_table(codec):
    out = []
    for b in range(256):
        try:
            s = bytes([b]).decode(codec)
        except UnicodeDecodeError:
            out.append(NONE)
            continue
        if len(s) != 1 or ord(s) > 0xFFFF:
            sys.exit(f"{codec}: byte {b:#04x} decodes to {s!r}")
        out.append(ord(s))
    return out


def build(report):
    iconv = Iconv()
    tables = {}
    for name, src in sorted(ROWS, key=lambda r: r[1][0] in ("swap", "clear")):
        kind = src[0]
        if kind == "ascii":
            t = list(range(128)) + [NONE] * 128
        elif kind == "glibc":
            t = iconv.table(src[1])
            twin = PYTHON_TWIN.get(name)
            if twin:
                p = python_table(twin)
                diff = [b for b in range(256) if p[b] != t[b]]
                if report and diff:
                    print(f"{name} ({src[1]} vs {twin}): " + ", ".join(
                        f"{b:02X} glibc {t[b]:04X} python {p[b]:04X}" for b in diff))
                if name == "CP875":
                    for b in CP875_SUB_BYTES:
                        t[b] = p[b]
        elif kind == "python":
            t = python_table(src[1])
        elif kind == "swap":
            t = list(tables[src[1]])
            t[0x15], t[0x25] = t[0x25], t[0x15]
        elif kind == "clear":
            t = list(tables[src[1]])
            for b in src[2]:
                t[b] = NONE
        tables[name] = t
    check_telling_entries(tables)
    return tables


def check_telling_entries(tables):
    problems = []
    for name, t in tables.items():
        q = 0x6F if name in EBCDIC_ROWS else 0x3F
        if t[q] != 0x3F:
            problems.append(f"{name}: '?' is not at {q:#04x}")
        if name.endswith("-SW") and (t[0x15], t[0x25]) != (0x0A, 0x85):
            problems.append(f"{name}: 0x15/0x25 are {t[0x15]:04X}/{t[0x25]:04X}")
    if [b for b in range(256) if tables["CP875"][b] == 0x1A] != [0x3F, 0xDC, 0xE1, 0xEC, 0xED, 0xFC, 0xFD]:
        problems.append("CP875: the U+001A bytes differ")
    if [b for b in range(256) if tables["CP1148"][b] != tables["CP500"][b]] != [0x9F] or tables["CP1148"][0x9F] != 0x20AC:
        problems.append("CP1148 differs from CP500 elsewhere than 0x9F")
    if [b for b in range(0x80, 0xA0) if tables["WIN-1252"][b] == NONE] != [0x81, 0x8D, 0x8F, 0x90, 0x9D]:
        problems.append("WIN-1252: the bytes without a character differ")
    if tables["CP37"][0x15] != 0x85 or tables["CP37"][0x25] != 0x0A:
        problems.append("CP37: 0x15/0x25 are not NL/LF")
    for n in ["CP5346", "CP5349", "CP5350", "CP5351", "CP5352", "CP5353", "CP5354", "WIN-1252"]:
        if tables[n][0x80] != 0x20AC:
            problems.append(f"{n}: no euro at 0x80")
    if tables["CP5347"][0x88] != 0x20AC:
        problems.append("CP5347: no euro at 0x88")
    if any(0xD800 <= c <= 0xDFFF for t in tables.values() for c in t):
        problems.append("a table holds a surrogate")
    if len(tables) != 119:
        problems.append(f"{len(tables)} tables, not 119")
    if problems:
        sys.exit("\n".join(problems))


def ident(name):
    return name.lower().replace("-", "_")


def write(tables, out_dir):
    hpp = ["// The 119 single-byte code-page tables (generated by tools/gen/single_byte_tables.py; do not edit).",
           "#pragma once", "", '#include "penwright-io/registry.hpp"', "",
           "namespace penwright::io::tables {", ""]
    cpp = ["// Data of the single-byte code-page tables (generated by tools/gen/single_byte_tables.py; do not edit).",
           '#include "single_byte_tables.hpp"', "", "namespace penwright::io::tables {", ""]
    for name, _ in ROWS:
        hpp.append(f"extern const SingleByteTable {ident(name)};")
        t = tables[name]
        cpp.append(f"// {name}")
        cpp.append(f"const SingleByteTable {ident(name)} = {{")
        for row in range(0, 256, 16):
            cpp.append("    " + ",".join(f"0x{c:04X}" for c in t[row:row + 16]) + ",")
        cpp.append("};")
    hpp += ["", "}  // namespace penwright::io::tables", ""]
    cpp += ["", "}  // namespace penwright::io::tables", ""]
    with open(os.path.join(out_dir, "single_byte_tables.hpp"), "w") as f:
        f.write("\n".join(hpp))
    with open(os.path.join(out_dir, "single_byte_tables.cpp"), "w") as f:
        f.write("\n".join(cpp))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--report", action="store_true", help="print where glibc and Python disagree, write nothing")
    args = ap.parse_args()
    tables = build(args.report)
    if not args.report:
        root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
        write(tables, os.path.join(root, "libs", "penwright-io", "src"))


if __name__ == "__main__":
    main()
