"""brisa-print-pdf read beside qpdf and pdfinfo on files other programs rewrote or wrote."""
import json
import os
import re
import sys
import tempfile
import zlib

from peer_check import check, finish, run

driver = sys.argv[1]


def pdfinfo_pages(path, count):
    out = run("pdfinfo", "-box", "-f", "1", "-l", str(count), path).stdout
    pages = {}
    for m in re.finditer(r"Page +(\d+) (rot|MediaBox|CropBox): +(.*)", out):
        pages.setdefault(int(m.group(1)), {})[m.group(2)] = m.group(3).split()
    return [pages[i + 1] for i in range(len(pages))]


def compare(path, name):
    read = run(driver, "read", path)
    check(read.returncode == 0, f"{name}: {read.stdout} {read.stderr}")
    if read.returncode != 0:
        return
    ours = json.loads(read.stdout)["pages"]
    qpdf = json.loads(run("qpdf", "--json=2", "--json-key=pages", path).stdout)["pages"]
    check(len(ours) == len(qpdf), f"{name}: {len(ours)} pages, qpdf {len(qpdf)}")
    for i, (o, q) in enumerate(zip(ours, qpdf)):
        check(f"{o['object'][0]} {o['object'][1]} R" == q["object"], f"{name} page {i}: {o['object']} {q['object']}")
        check(o["contents"] == q["contents"], f"{name} page {i}: {o['contents']} {q['contents']}")
    for i, (o, p) in enumerate(zip(ours, pdfinfo_pages(path, len(ours)))):
        check(o["rotation"] == int(p["rot"][0]), f"{name} page {i}: rotation {o['rotation']} {p['rot']}")
        for key, box in (("media_box", "MediaBox"), ("box", "CropBox")):
            want = [float(v) for v in p[box]]
            check(all(abs(a - b) < 0.01 for a, b in zip(o[key], want)), f"{name} page {i}: {key} {o[key]} {want}")


with tempfile.TemporaryDirectory() as tmp:
    text = os.path.join(tmp, "in.txt")
    with open(text, "w") as f:
        f.write("".join(f"line {i}\n" for i in range(61 * 300)))
    one = os.path.join(tmp, "one.txt")
    with open(one, "w") as f:
        f.write("one page\n")
    bases = []
    for name, args, src in (("a4", [], one), ("letter", ["--paper", "Letter", "--landscape"], text)):
        path = os.path.join(tmp, name + ".pdf")
        run(driver, "write", *args, src, path)
        bases.append(path)
    rewrites = [
        ("objstm", ["qpdf", "--object-streams=generate", "--compress-streams=y"]),
        ("qdf", ["qpdf", "--qdf"]),
        ("linear", ["qpdf", "--linearize"]),
    ]
    files = list(bases)
    for base in bases:
        # The second page of a file that has one does not exist for qpdf: turn the first.
        for name, cmd in rewrites + [("rotate", ["qpdf", "--rotate=+90:" + ("1" if base == bases[0] else "2")])]:
            out = base.replace(".pdf", f"-{name}.pdf")
            run(*cmd, base, out)
            files.append(out)
        cairo = base.replace(".pdf", "-cairo.pdf")
        run("pdftocairo", "-pdf", base, cairo)
        gs = base.replace(".pdf", "-gs.pdf")
        run("gs", "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite", f"-sOutputFile={gs}", base)
        files += [cairo, gs]
    ps = os.path.join(tmp, "enscript.ps")
    run("enscript", "-q", "-o", ps, text)
    run("ps2pdf", ps, os.path.join(tmp, "enscript.pdf"))
    files.append(os.path.join(tmp, "enscript.pdf"))
    # Boxes, rotation and resources on the /Pages node, the table rebuilt by qpdf.
    hand = os.path.join(tmp, "hand.pdf")
    with open(hand, "wb") as f:
        f.write(b"%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                b"2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 612 792]"
                b" /CropBox [36 36 576 756] /Rotate 180 /Resources << >> >> endobj\n"
                b"3 0 obj << /Type /Page /Parent 2 0 R /Contents 5 0 R >> endobj\n"
                b"4 0 obj << /Type /Page /Parent 2 0 R /Rotate 270 /MediaBox [0 0 600 780] /Contents 5 0 R >> endobj\n"
                b"5 0 obj << /Length 0 >> stream\n\nendstream endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n")
    repaired = os.path.join(tmp, "hand-fixed.pdf")
    run("qpdf", hand, repaired)
    files.append(repaired)
    for path in files:
        check(os.path.exists(path), f"{path} was not made")
        if os.path.exists(path):
            compare(path, os.path.basename(path))
    fixed = json.loads(run(driver, "read", repaired).stdout)["pages"]
    check(all(p["inherits_resources"] for p in fixed), f"hand: {fixed}")
    check(json.loads(run(driver, "read", os.path.join(tmp, "a4-objstm.pdf")).stdout)["uses_xref_stream"], "objstm")
    # A file cut in half, with its text.
    with open(bases[1], "rb") as f:
        data = f.read()
    cut = os.path.join(tmp, "cut.pdf")
    with open(cut, "wb") as f:
        f.write(data[: len(data) // 2])
    r = run(driver, "read", cut)
    check(r.returncode == 1 and json.loads(r.stdout) == {
        "error": "the print-ready PDF could not be read for printing: no cross-reference table"}, f"cut: {r.stdout}")
    # An object stream inflating to 1 GiB: refused with the budget text, in little memory.
    z = zlib.compressobj(9)
    block = z.compress(bytes(1 << 20)) + z.flush(zlib.Z_FULL_FLUSH)
    again = z.compress(bytes(1 << 20)) + z.flush(zlib.Z_FULL_FLUSH)
    bomb = block + again * 1023 + z.flush()
    head = b"1 0 2 0 "
    body = b"%PDF-1.5\n"
    at = len(body)
    body += b"4 0 obj << /Type /ObjStm /N 2 /First 8 /Filter /FlateDecode /Length %d >> stream\n" % len(bomb) + bomb
    body += b"\nendstream endobj\n"
    entries = bytes([0, 0, 0, 0, 2, 0, 4, 0, 2, 0, 4, 1, 0, 0, 0, 0, 1, at >> 8, at & 255, 0])
    xs = len(body)
    body += b"5 0 obj << /Type /XRef /Size 5 /Root 1 0 R /W [1 2 1] /Length 20 >> stream\n" + entries
    body += b"\nendstream endobj\nstartxref\n%d\n%%%%EOF\n" % xs
    bomb_file = os.path.join(tmp, "bomb.pdf")
    with open(bomb_file, "wb") as f:
        f.write(body)
    # CPU time, not the clock: a loaded machine stretches the one, not the other.
    r = run("/usr/bin/time", "-f", "%M %U %S", driver, "read", bomb_file)
    kb, user, system = r.stderr.split()[-3:]
    secs = f"{float(user) + float(system):.2f}"
    check(json.loads(r.stdout) == {"error": "the print-ready PDF could not be read for printing: "
                                   "the parser memory budget was exceeded"}, f"bomb: {r.stdout}")
    check(int(kb) < 100_000 and float(secs) < 2, f"bomb: {kb} KB, {secs} s")
    r = run(driver, "fuzz", *files)
    check(r.returncode == 0, f"fuzz: {r.stdout} {r.stderr}")

finish()
