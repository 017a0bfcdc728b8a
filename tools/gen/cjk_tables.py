#!/usr/bin/env python3
"""Generates the 21 conversion tables of penwright-io's East Asian and EBCDIC converters from glibc iconv.

Run once by hand when a table has to change; the build never runs it. Writes
libs/penwright-io/src/cjk_tables_data.{hpp,cpp}. The choices are written down in cjk_tables.md
beside this script. Needs glibc 2.36's iconv (Debian 12's libc6) and python3.
"""
import ctypes
import ctypes.util
import os
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
OUT = os.path.join(ROOT, "libs", "penwright-io", "src")


class Iconv:
    """glibc iconv through ctypes, one code at a time."""

    def __init__(self):
        libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
        libc.iconv_open.restype = ctypes.c_void_p
        libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
        libc.iconv.restype = ctypes.c_size_t
        libc.iconv.argtypes = [ctypes.c_void_p] + [ctypes.c_void_p] * 4
        libc.iconv_close.argtypes = [ctypes.c_void_p]
        self.libc = libc
        self.cds = {}

    def convert(self, to, frm, data):
        """The converted bytes, flushed, or None when iconv reports any error."""
        key = (to, frm)
        if key not in self.cds:
            cd = self.libc.iconv_open(to.encode(), frm.encode())
            if cd in (None, ctypes.c_void_p(-1).value):
                sys.exit("cjk_tables: glibc iconv cannot open %s to %s" % (frm, to))
            self.cds[key] = cd
        cd = self.cds[key]
        libc = self.libc
        libc.iconv(cd, None, None, None, None)
        inbuf = ctypes.create_string_buffer(data, len(data))
        outbuf = ctypes.create_string_buffer(64)
        inp = ctypes.c_char_p(ctypes.addressof(inbuf))
        outp = ctypes.c_char_p(ctypes.addressof(outbuf))
        inleft = ctypes.c_size_t(len(data))
        outleft = ctypes.c_size_t(64)
        r = libc.iconv(cd, ctypes.byref(inp), ctypes.byref(inleft), ctypes.byref(outp), ctypes.byref(outleft))
        if r == ctypes.c_size_t(-1).value or inleft.value != 0:
            return None
        if libc.iconv(cd, None, None, ctypes.byref(outp), ctypes.byref(outleft)) == ctypes.c_size_t(-1).value:
            return None
        return outbuf.raw[:64 - outleft.value]


ICONV = Iconv()


def decode(charset, data):
    out = ICONV.convert("UTF-8", charset, data)
    return out.decode("utf-8") if out else None


def national(charset, prefix=b"", suffix=b"", high=True):
    """A 94x94 set read through `charset`: prefix, the two code bytes (bit 0x80 set when `high`), suffix."""
    records = []
    for row in range(0x21, 0x7F):
        for cell in range(0x21, 0x7F):
            code = bytes([row | 0x80, cell | 0x80]) if high else bytes([row, cell])
            text = decode(charset, prefix + code + suffix)
            if text:
                records.append(((row << 8) | cell, text))
    return records


def ibm(charset):
    records = []
    for b in range(0x100):
        if b in (0x0E, 0x0F):
            continue
        text = decode(charset, bytes([b]))
        if text:
            records.append((b, text))
    for lead in range(0x40, 0x100):
        for trail in range(0x40, 0xFF):
            text = decode(charset, bytes([0x0E, lead, trail, 0x0F]))
            if text:
                records.append(((lead << 8) | trail, text))
    return records


def encode_only(charset, records, code_of):
    """What encoding each BMP character gives where that differs from the forward map's first code."""
    first = {}
    for code, text in records:
        first.setdefault(text, code)
    extra = []
    for cp in range(0x10000):
        if 0xD800 <= cp <= 0xDFFF:
            continue
        out = ICONV.convert(charset, "UTF-8", chr(cp).encode("utf-8"))
        if out is None:
            continue
        code = code_of(out)
        if code is not None and first.get(chr(cp)) != code:
            extra.append((code, chr(cp)))
    return sorted(extra)


def euc_code(out):
    return ((out[0] & 0x7F) << 8) | (out[1] & 0x7F) if len(out) == 2 and out[0] >= 0x80 else None


def ibm_code(out):
    if len(out) == 1:
        return out[0]
    if len(out) == 4 and out[0] == 0x0E and out[3] == 0x0F:
        return (out[1] << 8) | out[2]
    return None


def cns(plane):
    if plane == 1:
        return national("EUC-TW")
    return national("EUC-TW", prefix=bytes([0x8E, 0xA0 + plane]))


# (C++ name, what it is, main records, encode-only records, expected main count, expected encode-only count)
def tables():
    ir165 = national("ISO-2022-CN-EXT", prefix=b"\x1b$)E\x0e", suffix=b"\x0f", high=False)
    ksx = national("EUC-KR")
    out = [
        ("gb2312", "GB 2312", national("EUC-CN"), [], 7445, 0),
        ("iso_ir_165", "ISO-IR-165", ir165, [], 8388, 0),
        ("ks_x_1001", "KS X 1001", ksx, encode_only("EUC-KR", ksx, euc_code), 8227, 1),
    ]
    for plane, count in [(1, 5867), (2, 7650), (3, 6394), (4, 7286), (5, 8601), (6, 6386), (7, 6537), (15, 6721)]:
        out.append(("cns_plane_%d" % plane, "CNS 11643 plane %d" % plane, cns(plane), [], count, 0))
    out += [
        ("jis_x_0208", "JIS X 0208", national("EUC-JP"), [], 6879, 0),
        ("jis_x_0212", "JIS X 0212", national("EUC-JP", prefix=b"\x8f"), [], 6067, 0),
        ("jis_x_0213_plane_1", "JIS X 0213 plane 1", national("EUC-JISX0213"), [], 8797, 0),
        ("jis_x_0213_plane_2", "JIS X 0213 plane 2", national("EUC-JISX0213", prefix=b"\x8f"), [], 2436, 0),
    ]
    for page, count, extra in [(930, 11861, 155), (933, 10972, 70), (935, 9519, 75), (937, 20425, 278),
                               (939, 11861, 156), (1364, 19766, 21)]:
        name = "IBM%d" % page
        main = ibm(name)
        out.append(("ibm%d" % page, name, main, encode_only(name, main, ibm_code), count, extra))
    return out


def literal(records):
    """Records as C++ string literals: code high byte, low byte, text length, UTF-8 text."""
    def byte(b, next_is_digit=False):
        if 0x21 <= b <= 0x7E and b not in (0x22, 0x5C, 0x3F):
            return chr(b)
        return "\\%03o" % b
    lines = []
    for i in range(0, len(records), 16):
        line = ""
        for code, text in records[i:i + 16]:
            data = text.encode("utf-8")
            line += byte(code >> 8) + byte(code & 0xFF) + "\\%03o" % len(data)
            for ch in text:
                cp = ord(ch)
                if cp >= 0x2E80 and not 0xD800 <= cp <= 0xDFFF and not 0xFFF0 <= cp <= 0xFFFF:
                    line += ch
                else:
                    line += "".join("\\%03o" % b for b in ch.encode("utf-8"))
        lines.append('    "%s"' % line)
    return "\n".join(lines) if lines else '    ""'


def main():
    all_tables = tables()
    bad = False
    for name, what, main_records, extra, count, extra_count in all_tables:
        if len(main_records) != count or len(extra) != extra_count:
            print("cjk_tables: %s has %d records and %d encode-only ones, not %d and %d"
                  % (what, len(main_records), len(extra), count, extra_count), file=sys.stderr)
            bad = True
    if bad:
        sys.exit(1)
    hpp = ["// The embedded conversion tables (generated by tools/gen/cjk_tables.py; do not edit).",
           "// Each body is a sequence of records: code high byte, code low byte, text length, UTF-8 text.",
           "#pragma once", "", "#include <string_view>", "", "namespace penwright::io::cjk_data {", ""]
    cpp = ["// Data of the embedded conversion tables (generated by tools/gen/cjk_tables.py; do not edit).",
           '#include "cjk_tables_data.hpp"', "", "namespace penwright::io::cjk_data {", "",
           "using namespace std::string_view_literals;", ""]
    for name, what, main_records, extra, count, extra_count in all_tables:
        hpp.append("extern const std::string_view %s;  // %s: %d records" % (name, what, count))
        cpp.append("// %s: %d records" % (what, count))
        cpp.append("const std::string_view %s =\n%ssv;" % (name, literal(main_records)))
        cpp.append("")
        if extra_count:
            hpp.append("extern const std::string_view %s_encode_only;  // %d records" % (name, extra_count))
            cpp.append("// %s, encode-only: %d records" % (what, extra_count))
            cpp.append("const std::string_view %s_encode_only =\n%ssv;" % (name, literal(extra)))
            cpp.append("")
    hpp += ["", "}  // namespace penwright::io::cjk_data", ""]
    cpp += ["}  // namespace penwright::io::cjk_data", ""]
    with open(os.path.join(OUT, "cjk_tables_data.hpp"), "w") as f:
        f.write("\n".join(hpp))
    with open(os.path.join(OUT, "cjk_tables_data.cpp"), "w", encoding="utf-8") as f:
        f.write("\n".join(cpp))


if __name__ == "__main__":
    main()
