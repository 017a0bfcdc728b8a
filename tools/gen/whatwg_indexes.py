#!/usr/bin/env python3
"""Generates the WHATWG index tables of penwright-io from encoding_rs 0.8.31 (Debian's librust-encoding-rs-dev).

Run once by hand when an index has to change; the build never runs it. Writes
libs/penwright-io/src/whatwg_indexes.{hpp,cpp}. The choices are written down in whatwg_indexes.md
beside this script. Needs rustc and librust-encoding-rs-dev.
"""
import os
import re
import subprocess
import sys
import tempfile

REGISTRY = "/usr/share/cargo/registry"
CRATE = os.path.join(REGISTRY, "encoding_rs-0.8.31")
CFG_IF = os.path.join(REGISTRY, "cfg-if-1.0.0")
ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
OUT = os.path.join(ROOT, "libs", "penwright-io", "src")

# Decodes the byte sequence of every pointer through the crate, which reads its tables from src/data.rs.
DUMP = r"""
use encoding_rs::*;
fn one(enc: &'static Encoding, bytes: &[u8]) -> Option<u32> {
    let s = enc.decode_without_bom_handling_and_without_replacement(bytes)?;
    let mut it = s.chars();
    let c = it.next()?;
    if it.next().is_some() || (c as u32) < 0x80 { return None; }
    Some(c as u32)
}
fn emit(name: &str, pointer: usize, cp: Option<u32>) {
    if let Some(cp) = cp { println!("{} {} {:X}", name, pointer, cp); }
}
fn main() {
    for p in 0..11104usize {
        if (8836..=10715).contains(&p) { continue; }
        let (l, t) = (p / 188, p % 188);
        let lead = (l + if l < 0x1F { 0x81 } else { 0xC1 }) as u8;
        let trail = (t + if t < 0x3F { 0x40 } else { 0x41 }) as u8;
        emit("jis0208", p, one(SHIFT_JIS, &[lead, trail]));
    }
    for p in 0..8836usize {
        emit("jis0212", p, one(EUC_JP, &[0x8F, (0xA1 + p / 94) as u8, (0xA1 + p % 94) as u8]));
    }
    for p in 0..19782usize {
        if [1133, 1135, 1164, 1166].contains(&p) { continue; }
        let t = p % 157;
        let trail = (t + if t < 0x3F { 0x40 } else { 0x62 }) as u8;
        emit("big5", p, one(BIG5, &[(0x81 + p / 157) as u8, trail]));
    }
    for p in 0..23940usize {
        let t = p % 190;
        let trail = (t + if t < 0x3F { 0x40 } else { 0x41 }) as u8;
        emit("gb18030", p, one(GB18030, &[(0x81 + p / 190) as u8, trail]));
    }
    for p in 0..23940usize {
        emit("euc_kr", p, one(EUC_KR, &[(0x81 + p / 190) as u8, (0x41 + p % 190) as u8]));
    }
    for p in 0..63usize {
        let half = char::from_u32(0xFF61 + p as u32).unwrap().to_string();
        let (bytes, _, bad) = ISO_2022_JP.encode(&half);
        assert!(!bad);
        let (full, bad) = ISO_2022_JP.decode_without_bom_handling(&bytes);
        assert!(!bad);
        emit("iso_2022_jp_katakana", p, full.chars().next().map(|c| c as u32));
    }
    for p in 0..128usize {
        emit("iso_8859_7", p, one(ISO_8859_7, &[(0x80 + p) as u8]));
    }
}
"""

# name, pointer count, what the index is
INDEXES = [
    ("jis0208", 11104, "index jis0208"),
    ("jis0212", 8836, "index jis0212"),
    ("big5", 19782, "index Big5"),
    ("gb18030", 23940, "index gb18030"),
    ("euc_kr", 23940, "index EUC-KR"),
    ("iso_2022_jp_katakana", 63, "index ISO-2022-JP katakana"),
    ("iso_8859_7", 128, "index ISO-8859-7, pointer = byte - 0x80"),
]

# Entries that pin the revision of each index.
TELLING = [
    ("gb18030", (0xA6 - 0x81) * 190 + 0xD9 - 0x41, 0xE78D),
    ("gb18030", 0, 0x4E02),
    ("jis0208", 0, 0x3000),
    ("jis0208", 10716, 0x2170),
    ("jis0212", 108, 0x02D8),
    ("big5", 942, 0x43F0),
    ("big5", 19781, 0x79D4),
    ("euc_kr", 0, 0xAC02),
    ("iso_2022_jp_katakana", 0, 0x3002),
    ("iso_8859_7", 0x24, 0x20AC),
]


def run_dump():
    with tempfile.TemporaryDirectory() as work:
        def rustc(*args):
            subprocess.run(["rustc", "--edition", "2018", "-O", "--cap-lints", "allow", *args], cwd=work, check=True)
        rustc("--crate-type", "rlib", "--crate-name", "cfg_if", os.path.join(CFG_IF, "src", "lib.rs"))
        rustc("--crate-type", "rlib", "--crate-name", "encoding_rs", "--cfg", 'feature="alloc"',
              "--extern", "cfg_if=libcfg_if.rlib", "-L", ".", os.path.join(CRATE, "src", "lib.rs"))
        with open(os.path.join(work, "dump.rs"), "w") as f:
            f.write(DUMP)
        rustc("--extern", "encoding_rs=libencoding_rs.rlib", "-L", ".", "dump.rs", "-o", "dump")
        out = subprocess.run([os.path.join(work, "dump")], check=True, capture_output=True, text=True).stdout
    tables = {name: [0] * count for name, count, _ in INDEXES}
    for line in out.splitlines():
        name, pointer, cp = line.split()
        tables[name][int(pointer)] = int(cp, 16)
    return tables


def read_ranges():
    data = open(os.path.join(CRATE, "src", "data.rs")).read()
    def array(name):
        m = re.search(r"static %s: \[u16; (\d+)\] = \[(.*?)\];" % name, data, re.S)
        values = [int(v, 0) for v in re.findall(r"0x[0-9A-Fa-f]+|\d+", m.group(2))]
        assert len(values) == int(m.group(1))
        return values
    return list(zip(array("GB18030_RANGE_POINTERS"), array("GB18030_RANGE_OFFSETS")))


def literal(code_points):
    """The code points as UTF-8 in C++ string literals; U+0000 marks a pointer without a character."""
    lines, line = [], ""
    for i, cp in enumerate(code_points):
        if cp >= 0x2E80 and not 0xD800 <= cp <= 0xDFFF:
            line += chr(cp)
        else:
            line += "".join("\\%03o" % b for b in chr(cp).encode("utf-8"))
        if i % 32 == 31:
            lines.append('    "%s"' % line)
            line = ""
    if line:
        lines.append('    "%s"' % line)
    return "\n".join(lines)


def main():
    tables = run_dump()
    for name, pointer, cp in TELLING:
        if tables[name][pointer] != cp:
            sys.exit("whatwg_indexes: %s pointer %d is U+%04X, not U+%04X" % (name, pointer, tables[name][pointer], cp))
    ranges = read_ranges()
    assert ranges[0] == (0, 0x80) and len(ranges) == 206

    hpp = ["// The WHATWG index tables (generated by tools/gen/whatwg_indexes.py; do not edit).",
           "#pragma once", "", "#include <cstddef>", "#include <cstdint>", "#include <string_view>", "",
           "namespace penwright::io::whatwg {", "",
           "// Each index is UTF-8 text with one character per pointer; U+0000 marks a pointer without one."]
    cpp = ["// Data of the WHATWG index tables (generated by tools/gen/whatwg_indexes.py; do not edit).",
           '#include "whatwg_indexes.hpp"', "", "namespace penwright::io::whatwg {", "", "using namespace std::string_view_literals;", ""]
    for name, count, what in INDEXES:
        hpp.append("inline constexpr std::size_t k_%s_pointers = %d;  // %s" % (name, count, what))
        hpp.append("extern const std::string_view %s_index;" % name)
        cpp.append("// %s: %d pointers" % (what, count))
        cpp.append("const std::string_view %s_index =\n%ssv;" % (name, literal(tables[name])))
        cpp.append("")
    hpp += ["", "// index gb18030 ranges: (pointer, code point) pairs in ascending order.",
            "struct Gb18030Range {", "  std::uint32_t pointer;", "  std::uint32_t code_point;", "};",
            "inline constexpr std::size_t k_gb18030_range_count = %d;" % len(ranges),
            "extern const Gb18030Range gb18030_ranges[k_gb18030_range_count];", "",
            "}  // namespace penwright::io::whatwg", ""]
    cpp.append("const Gb18030Range gb18030_ranges[k_gb18030_range_count] = {")
    for i in range(0, len(ranges), 6):
        cpp.append("    " + " ".join("{%d, 0x%04X}," % r for r in ranges[i:i + 6]))
    cpp += ["};", "", "}  // namespace penwright::io::whatwg", ""]
    with open(os.path.join(OUT, "whatwg_indexes.hpp"), "w") as f:
        f.write("\n".join(hpp))
    with open(os.path.join(OUT, "whatwg_indexes.cpp"), "w", encoding="utf-8") as f:
        f.write("\n".join(cpp))


if __name__ == "__main__":
    main()
