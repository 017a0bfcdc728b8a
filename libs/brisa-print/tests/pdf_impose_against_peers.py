"""brisa-print-pdf impose beside qpdf and poppler: the writer's A4 file on Letter, plain, as qpdf's
object-stream rewrite and encrypted, with a landscape page, and the kids limit."""
import json
import os
import sys
import tempfile

from peer_check import check, finish, run

driver = sys.argv[1]


def impose(src, dst, *opts):
    r = run(driver, "impose", *opts, src, dst)
    return json.loads(r.stdout), r.returncode


def write_a4(d, name, lines, *opts):
    txt = os.path.join(d, name + ".txt")
    with open(txt, "w") as f:
        f.write("".join(f"line {i}\n" for i in range(lines)))
    pdf = os.path.join(d, name + ".pdf")
    run(driver, "write", "--paper", "A4", *opts, txt, pdf)
    return pdf


def qpdf_clean(path):
    return run("qpdf", "--check", path).returncode == 0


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
        check(run("qpdf", "--show-npages", out).stdout == "11\n", f"{name}: page count")
        check(run("cmp", "-n", str(os.path.getsize(src)), src, out).returncode == 0, f"{name}: not a prefix")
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

    # 16,000 pages: 6 copies make 96,000 kids, 7 are declined.
    big = write_a4(d, "big", 16000 * 61)
    res, rc = impose(big, out, "--copies", "6", "--duplex", "one-sided")
    check(rc == 0 and res["result"] == "bytes" and run("qpdf", "--show-npages", out).stdout == "96000\n", f"96,000: {res}")
    res, rc = impose(big, out, "--copies", "7", "--duplex", "one-sided")
    check(rc == 0 and res["result"] == "declined", f"112,000: {res}")

finish()
