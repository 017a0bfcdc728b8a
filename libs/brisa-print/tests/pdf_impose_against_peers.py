"""brisa-print-pdf impose beside qpdf and poppler: the writer's A4 file on Letter, plain, as qpdf's
object-stream rewrite and encrypted, with a landscape page, pages with annotations, a nested page tree
holding a page inside /Kids, and the kids limit."""
import json
import os
import re
import sys
import tempfile

from peer_check import check, finish, run

driver = sys.argv[1]


def impose(src, dst, *opts):
    r = run(driver, "impose", *opts, src, dst)
    res = json.loads(r.stdout)
    # Our reader's count of every written result against qpdf's; a result it cannot read must be past its
    # windows: a newest cross-reference section of more than 1 MiB is more than one lexer may read.
    if res.get("result") == "bytes":
        npages = res["qpdf_pages"] = run("qpdf", "--show-npages", dst).stdout.strip()
        if res["kids"] is None:
            with open(dst, "rb") as f:
                data = f.read()
            newest = len(data) - int(data[data.rindex(b"startxref") + 9:].split()[0])
            check(res["unread"] == "the print-ready PDF could not be read for printing: the cross-reference table "
                  "is damaged" and newest > 1 << 20, f"{dst}: {res['unread']}, newest section {newest} bytes")
        else:
            check(str(res["kids"]) == npages, f"{dst}: our reader counts {res['kids']} pages, qpdf {npages}")
    return res, r.returncode


def write_a4(d, name, lines, *opts):
    txt = os.path.join(d, name + ".txt")
    with open(txt, "w") as f:
        f.write("".join(f"line {i}\n" for i in range(lines)))
    pdf = os.path.join(d, name + ".pdf")
    run(driver, "write", "--paper", "A4", *opts, txt, pdf)
    return pdf


def qpdf_clean(path):
    return run("qpdf", "--check", path).returncode == 0


def pdf_of(objects):
    """Object k + 1 is objects[k], the catalog first, behind a classic table."""
    out = b"%PDF-1.4\n"
    offsets = []
    for i, body in enumerate(objects):
        offsets.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (i + 1, body.encode())
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    return out + b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)


def text_stream(k):
    content = f"BT /F1 24 Tf 72 500 Td (page {k}) Tj ET"
    return f"<< /Length {len(content)} >>\nstream\n{content}\nendstream"


def save(d, name, data):
    path = os.path.join(d, name)
    with open(path, "wb") as f:
        f.write(data)
    return path


def page_texts(path, count):
    return [" ".join(run("pdftotext", "-f", str(k), "-l", str(k), path, "-").stdout.split()) for k in range(1, count + 1)]


def boxes(path, count):
    """pdfinfo -box per page: MediaBox, CropBox and rot as numbers."""
    out = run("pdfinfo", "-box", "-f", "1", "-l", str(count), path).stdout
    pages = {}
    for m in re.finditer(r"Page +(\d+) (rot|MediaBox|CropBox): +(.*)", out):
        pages.setdefault(int(m.group(1)), {})[m.group(2)] = [float(v) for v in m.group(3).split()]
    return [pages.get(k + 1, {}) for k in range(count)]


def ink(path):
    """The bounding box of page 1's ink at 72 dpi as left, top, right, bottom pixel edges."""
    base = path + ".ink"
    run("pdftoppm", "-r", "72", "-f", "1", "-l", "1", "-singlefile", "-png", path, base)
    w, h, x, y = (int(v) for v in run("convert", base + ".png", "-trim", "-format", "%w %h %X %Y", "info:").stdout.split())
    return x, y, x + w, y + h


def placed_ink(box, in_height, out_height, matrix):
    """Pixel edges of the input's ink where the placement matrix puts them on the sheet (y down in pixels)."""
    s, _, _, _, tx, ty = matrix
    left, top, right, bottom = box
    return (s * left + tx, out_height - (s * (in_height - top) + ty),
            s * right + tx, out_height - (s * (in_height - bottom) + ty))


with tempfile.TemporaryDirectory() as d:
    a4 = write_a4(d, "a4", 180)
    streams = os.path.join(d, "streams.pdf")
    run("qpdf", "--object-streams=generate", a4, streams)
    for name, src in (("classic", a4), ("xref stream", streams)):
        out = os.path.join(d, name + ".out.pdf")
        res, rc = impose(src, out, "--paper", "612", "792", "--shrink", "--margin", "18", "--copies", "3",
                         "--duplex", "two-sided")
        check(rc == 0 and res["result"] == "bytes" and res["kids"] == 11, f"{name}: {res}")
        check(qpdf_clean(out), f"{name}: qpdf --check")
        check(res["qpdf_pages"] == "11", f"{name}: page count")
        check(run("cmp", "-n", str(os.path.getsize(src)), src, out).returncode == 0, f"{name}: not a prefix")
        # The update's section is of the newest section's kind: a table, or a stream after qpdf's rewrite.
        with open(out, "rb") as f:
            data = f.read()
        newest = data[int(data[data.rindex(b"startxref") + 9:].split()[0]):]
        check(newest.startswith(b"xref") if name == "classic" else
              re.match(rb"\d+ 0 obj\s*<<", newest) is not None and b"/Type /XRef" in newest[:newest.find(b"stream")], f"{name}: newest {newest[:60]}")
        heads = []
        for k in range(1, 12):
            text = run("pdftotext", "-f", str(k), "-l", str(k), "-layout", out, "-").stdout.split()
            heads.append(text[-1] if text else "")
        # Each page's last line tells the page: three pages, a blank, three pages, a blank, three pages.
        first = heads[:3]
        check(len(set(first)) == 3 and "" not in first and heads == first + [""] + first + [""] + first,
              f"{name}: pages {heads}")
        info = run("pdfinfo", "-f", "1", "-l", "11", out).stdout
        check(info.count("size:  612 x 792 pts") == 11, f"{name}: sizes")
        planned = [p["rotation"] for p in res["placements"]]
        got = boxes(out, 11)
        check(all(b.get("MediaBox") == [0, 0, 612, 792] and b.get("CropBox") == [0, 0, 612, 792] for b in got) and
              [b.get("rot", [None])[0] for b in got] == (planned + [planned[-1]]) * 2 + planned, f"{name}: boxes {got}")
        # Page 1's ink lands where the matrix puts the input's: poppler at 72 dpi, trimmed by ImageMagick.
        want = placed_ink(ink(src), boxes(src, 1)[0]["MediaBox"][3], 792, res["placements"][0]["matrix"])
        seen = ink(out)
        check(all(abs(a - b) <= 2 for a, b in zip(seen, want)), f"{name}: ink at {seen}, the matrix puts it at {want}")

    # A landscape page among A4 ones turns in place; mixed sizes without shrink are refused.
    wide = write_a4(d, "wide", 10, "--landscape")
    land = os.path.join(d, "land.pdf")
    run("qpdf", "--empty", "--pages", a4, "1", wide, "1", a4, "2", "--", land)
    out = os.path.join(d, "land.out.pdf")
    res, rc = impose(land, out)
    check(rc == 0 and [(p["page"], p["rotation"]) for p in res["placements"]] == [(1, 270)], f"landscape: {res}")
    check(qpdf_clean(out) and "Page    2 rot:   270" in run("pdfinfo", "-f", "2", "-l", "2", out).stdout, "landscape rot")
    res, rc = impose(a4, out, "--paper", "612", "792")
    check(rc == 1 and "8.26 × 11.69 in, the job's paper 8.50 × 11.00 in" in res["error"], f"mixed: {res}")

    # Encrypted: turning works, shrink fails, copies are declined.
    enc = os.path.join(d, "enc.pdf")
    run("qpdf", "--encrypt", "", "o", "256", "--", a4, enc)
    res, rc = impose(enc, out, "--paper", "842", "595")
    check(rc == 0 and res["result"] == "bytes" and qpdf_clean(out), f"encrypted turn: {res}")
    res, rc = impose(enc, out, "--paper", "612", "792", "--shrink")
    check(rc == 1 and res["error"].endswith(": it is encrypted"), f"encrypted shrink: {res}")
    res, rc = impose(enc, out, "--copies", "2", "--duplex", "one-sided")
    check(rc == 0 and res["result"] == "declined", f"encrypted copies: {res}")

    # Annotations: a page with a link cannot be shrunk and its copies are declined; it can be turned, keeping
    # the link. A page whose /Annots is empty is shrunk.
    def annotated(annots):
        return pdf_of(["<< /Type /Catalog /Pages 2 0 R >>",
                       "<< /Type /Pages /Count 2 /Kids [4 0 R 6 0 R] /MediaBox [0 0 595 842]"
                       " /Resources << /Font << /F1 3 0 R >> >> >>",
                       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                       "<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Annots [] >>", text_stream(1),
                       f"<< /Type /Page /Parent 2 0 R /Contents 7 0 R /Annots {annots} >>", text_stream(2),
                       "<< /Type /Annot /Subtype /Link /F 4 /Rect [72 500 200 530] /Border [0 0 0]"
                       " /A << /S /URI /URI (https://example.invalid/) >> >>"])

    def annotations(path):
        """The length of each page's /Annots as qpdf reads the file."""
        data = json.loads(run("qpdf", "--json=2", "--json-key=pages", "--json-key=qpdf", path).stdout)
        objects = data["qpdf"][1]
        value = lambda v: objects[f"obj:{v}"]["value"] if isinstance(v, str) and v.endswith(" R") else v
        return [len(value(value(objects[f"obj:{p['object']}"]["value"]).get("/Annots", []))) for p in data["pages"]]

    linked = save(d, "linked.pdf", annotated("[8 0 R]"))
    check(qpdf_clean(linked) and annotations(linked) == [0, 1], f"linked input: {annotations(linked)}")
    res, rc = impose(linked, out, "--paper", "612", "792", "--shrink", "--margin", "18")
    check(rc == 1 and res["error"] == "the print-ready PDF can't be fitted to the paper: flatten page annotations "
          "before using shrink-to-fit", f"annotated shrink: {res}")
    res, rc = impose(linked, out, "--copies", "2", "--duplex", "one-sided")
    check(rc == 0 and res["result"] == "declined", f"annotated copies: {res}")
    res, rc = impose(linked, out, "--paper", "842", "595")
    check(rc == 0 and res["result"] == "bytes" and qpdf_clean(out) and annotations(out) == [0, 1] and
          [b.get("rot") for b in boxes(out, 2)] == [[90], [90]], f"annotated turn: {res}")
    empty = save(d, "empty-annots.pdf", annotated("[]"))
    res, rc = impose(empty, out, "--paper", "612", "792", "--shrink", "--margin", "18", "--copies", "2",
                     "--duplex", "one-sided")
    check(rc == 0 and res["result"] == "bytes" and qpdf_clean(out) and
          page_texts(out, 4) == ["page 1", "page 2"] * 2, f"empty /Annots shrunk: {res}")

    # A nested page tree whose last page is landscape and written inside its parent's /Kids (qpdf reads it
    # with a warning, poppler shows it blank): the pages with objects of their own turn in place, the inner
    # one cannot; copies give every page an object, inheriting the font and boxes through both levels.
    nested = save(d, "nested.pdf", pdf_of([
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Count 3 /Kids [4 0 R 6 0 R] /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>", text_stream(1),
        "<< /Type /Pages /Parent 2 0 R /Count 2 /Kids [7 0 R << /Type /Page /Parent 6 0 R /MediaBox [0 0 842 595]"
        " /Contents 9 0 R >>] >>",
        "<< /Type /Page /Parent 6 0 R /Contents 8 0 R >>", text_stream(2), text_stream(3)]))
    r = run("qpdf", "--check", nested)
    check("kid 1 (from 0) is direct" in r.stderr and run("qpdf", "--show-npages", nested).stdout == "3\n",
          f"nested input: {r.stderr}")
    res, rc = impose(nested, out)
    check(rc == 1 and res["error"] == "the print-ready PDF can't be fitted to the paper: a page is not an object "
          "of its own", f"inner page turned: {res}")
    res, rc = impose(nested, out, "--paper", "842", "595")
    check(rc == 0 and [p["page"] for p in res["placements"]] == [0, 1] and
          [b.get("rot") for b in boxes(out, 2)] == [[90], [90]] and page_texts(out, 2) == ["page 1", "page 2"],
          f"nested turned in place: {res}")
    res, rc = impose(nested, out, "--paper", "842", "595", "--copies", "2", "--duplex", "one-sided")
    check(rc == 0 and res["result"] == "bytes" and qpdf_clean(out) and
          page_texts(out, 6) == ["page 1", "page 2", "page 3"] * 2 and
          [b.get("rot") for b in boxes(out, 6)] == [[90], [90], [0]] * 2 and
          [b.get("MediaBox") for b in boxes(out, 3)] == [[0, 0, 595, 842]] * 2 + [[0, 0, 842, 595]],
          f"nested copies: {res}")

    # 16,000 pages: 6 copies make 96,000 kids, 7 are declined.
    big = write_a4(d, "big", 16000 * 61)
    res, rc = impose(big, out, "--copies", "6", "--duplex", "one-sided")
    check(rc == 0 and res["result"] == "bytes" and res["qpdf_pages"] == "96000", f"96,000: {res}")
    res, rc = impose(big, out, "--copies", "7", "--duplex", "one-sided")
    check(rc == 0 and res["result"] == "declined", f"112,000: {res}")

finish()
