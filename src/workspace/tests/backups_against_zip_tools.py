"""penwright-projects backup, list and restore against zip, unzip, 7z and Python's zipfile: our
archives pass their tests, theirs restore equal to `diff -r`, and hostile archives are refused with
nothing written outside the target or left half-done.

Usage: backups_against_zip_tools.py PENWRIGHT-PROJECTS ZIP_TOOLS.PY
"""
import json
import os
import random
import struct
import subprocess
import sys
import tempfile
import time
import warnings
import zipfile
import zlib

DRIVER, ZIP_TOOLS = sys.argv[1], sys.argv[2]
failures = []
# The repeated names below are the point.
warnings.filterwarnings("ignore", "Duplicate name")


def run(*args, cwd=None):
    return subprocess.run(list(args), capture_output=True, timeout=60, cwd=cwd)


def driver(*args):
    got = run(DRIVER, *args)
    return got.returncode, got.stdout.decode("utf-8", "replace")


def expect(what, got, want):
    if got != want:
        failures.append(f"{what}: got {got!r}, want {want!r}")


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def tree_files(root):
    found = {}
    for folder, _, files in os.walk(root):
        for name in files:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, root)] = f.read()
    return found


def make_tree(root):
    rng = random.Random(7)
    files = {
        "a.txt": b"alpha\n",
        "sub/deeper/b.txt": b"".join(b"line %d\n" % i for i in range(20000)),
        "caf\u00e9/\u00fcber.txt": "umlaut \u00fc\n".encode(),
        "empty": b"",
        "random.bin": bytes(rng.getrandbits(8) for _ in range(50000)),
    }
    for rel, data in files.items():
        write(os.path.join(root, rel), data)
    return list(files)


def our_archives(work):
    project = os.path.join(work, "project")
    includes = make_tree(project)
    record = os.path.join(project, "demo.zevararuzovar")
    with open(record, "w") as f:
        json.dump({"version": 1, "name": "demo", "backup_include": includes}, f)
    expect("resave", driver("resave", record, record), (0, ""))
    archive = os.path.join(work, "ours.zip")
    expect("backup", driver("backup", record, archive), (0, "%d\n" % len(includes)))
    expect("zip_tools check", run("/usr/bin/python3", ZIP_TOOLS, "check", archive, project).stdout, b"ok\n")
    expect("unzip -t", run("unzip", "-tqq", archive).returncode, 0)
    expect("7z t", run("7z", "t", archive).returncode, 0)
    with zipfile.ZipFile(archive) as z:
        want = "".join(f"{i.filename}\t{i.file_size}\t0\n" for i in z.infolist())
    expect("list", driver("list", archive), (0, want))
    target = os.path.join(work, "ours-restored")
    code, out = driver("restore", archive, target)
    expect("restore of ours", code, 0)
    expect("restored files", tree_files(target), tree_files(project))


def restore_equal(work, label, archive, source):
    target = os.path.join(work, label + "-restored")
    code, out = driver("restore", archive, target)
    expect(f"restore of {label}: {out}", code, 0)
    got = run("diff", "-r", source, target)
    expect(f"diff -r after {label}: {got.stdout.decode()}", got.returncode, 0)


class Cp437Info(zipfile.ZipInfo):
    def _encodeFilenameFlags(self):
        return self.filename.encode("cp437"), self.flag_bits


def peer_archives(work):
    tree = os.path.join(work, "tree")
    make_tree(tree)
    zipped = os.path.join(work, "zip.zip")
    run("zip", "-r", "-q", zipped, ".", cwd=tree)
    restore_equal(work, "zip", zipped, tree)
    seven = os.path.join(work, "7z.zip")
    run("7z", "a", "-tzip", "-bd", "-bso0", seven, ".", cwd=tree)
    restore_equal(work, "7z", seven, tree)

    python_tree = os.path.join(work, "python-tree")
    entries = {"stored.txt": (b"stored\n", zipfile.ZIP_STORED), "deflated/d.txt": (b"d" * 5000, zipfile.ZIP_DEFLATED),
               "caf\u00e9.txt": (b"cp437 name\n", zipfile.ZIP_DEFLATED)}
    python_zip = os.path.join(work, "python.zip")
    with zipfile.ZipFile(python_zip, "w") as z:
        for name, (data, method) in entries.items():
            info = Cp437Info(name) if not name.isascii() else zipfile.ZipInfo(name)
            info.compress_type = method
            z.writestr(info, data)
            write(os.path.join(python_tree, name), data)
    with open(python_zip, "rb") as f:
        expect("the CP437 name is stored without the UTF-8 flag", b"caf\x82.txt" in f.read(), True)
    restore_equal(work, "python", python_zip, python_tree)


def zip_of(entries):
    """Bytes of an archive of (name or ZipInfo, data) pairs."""
    path = tempfile.mktemp(suffix=".zip")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            z.writestr(name, data)
    with open(path, "rb") as f:
        data = f.read()
    os.remove(path)
    return bytearray(data)


def patch_sizes(data, size):
    at = data.find(b"PK\x01\x02")
    struct.pack_into("<I", data, at + 24, size)
    local = struct.unpack_from("<I", data, at + 42)[0]
    struct.pack_into("<I", data, local + 22, size)
    return data


def shared_stream_bomb(count, size):
    """An archive of `count` entries whose data is one deflate stream of `size` zero bytes."""
    deflater = zlib.compressobj(9, zlib.DEFLATED, -15)
    stream = b"".join(deflater.compress(bytes(1 << 20)) for _ in range(size >> 20)) + deflater.flush()
    crc = zlib.crc32(bytes(size))
    body, central = b"", b""
    for i in range(count):
        name = b"bomb%03d.bin" % i
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 8, 0, 0x21, crc, len(stream), size,
                               len(name), 0, 0, 0, 0, 0, len(body)) + name
        body += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, 0, 0x21, crc, len(stream), size, len(name), 0)
        body += name + stream
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, len(central), len(body), 0)
    return body + central + end


def claims_more_than_it_holds(work):
    """Two entries of "tiny" that declare 2,147,483,647 bytes each: refused, without sizing a buffer
    for either."""
    data = zip_of([("a", b"tiny"), ("b", b"tiny")])
    for at in (data.find(b"PK\x01\x02"), data.rfind(b"PK\x01\x02")):
        struct.pack_into("<I", data, at + 24, 2147483647)
        struct.pack_into("<I", data, struct.unpack_from("<I", data, at + 42)[0] + 22, 2147483647)
    archive = os.path.join(work, "claims.zip")
    write(archive, bytes(data))
    child = subprocess.Popen([DRIVER, "restore", archive, os.path.join(work, "claims")], stdout=subprocess.PIPE)
    out = child.stdout.read().decode()
    _, status, usage = os.wait4(child.pid, 0)
    expect("restore of an entry claiming more than it holds", (os.waitstatus_to_exitcode(status), out),
           (1, "error: a holds fewer bytes than it declares\n"))
    expect("its peak memory under 64 MiB", usage.ru_maxrss < 64 << 10, True)
    expect("nothing restored of it", os.listdir(os.path.join(work, "claims")), [])


def temporaries(folder):
    return [name for name in os.listdir(folder) if name.endswith(".brisa_tmp")]


def unnamed_files(pid, folder):
    """The files without a name that process `pid` holds in `folder`."""
    found = []
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
        except OSError:
            continue
        if target.startswith(folder + "/#") and target.endswith(" (deleted)"):
            found.append(target)
    return found


def killed_restore(work):
    """A restore with --replace killed while it holds written files that have no name yet: nothing of
    them shows in the target, every original is whole, and the next restore puts every file in place."""
    files = {f"big{i:02}.txt": os.urandom(8 << 20) for i in range(16)}
    archive = os.path.join(work, "big.zip")
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_STORED) as z:
        for name, data in files.items():
            z.writestr(name, data)
    target = os.path.join(work, "killed")
    old = {name: b"old " + name.encode() for name in files}
    for name, data in old.items():
        write(os.path.join(target, name), data)
    child = subprocess.Popen([DRIVER, "restore", archive, target, "--replace"], stdout=subprocess.DEVNULL)
    while child.poll() is None and not unnamed_files(child.pid, target):
        time.sleep(0.001)
    killed_mid_write = child.poll() is None
    child.kill()
    child.wait()
    expect("the restore was killed while it wrote", killed_mid_write, True)
    expect("the killed restore's temporary files", temporaries(target), [])
    expect("every file old or new after the kill",
           all(tree_files(target)[name] in (old[name], files[name]) for name in files), True)
    code, _ = driver("restore", archive, target, "--replace")
    expect("the restore after the kill", code, 0)
    expect("temporary files after the next restore", temporaries(target), [])
    expect("files after the next restore are whole", tree_files(target) == files, True)


def hostile_archives():
    cases = []
    names = ["../x", "a/../../x", "/abs", "C:x", "sub\\..\\..\\x"]
    link = zipfile.ZipInfo("link")
    link.create_system = 3
    link.external_attr = 0o120777 << 16
    cases.append(("names", zip_of([(n, b"bad") for n in names] + [(link, b"../outside"), ("ok.txt", b"ok")]),
                  [], (0, "restored {T}/ok.txt\n" + "".join(f"refused {n}\n" for n in names + ["link"]))))

    cases.append(("bomb", patch_sizes(zip_of([("bomb", bytes(100 << 20))]), 10), [],
                  (1, "error: bomb is larger than 10 bytes\n")))
    cases.append(("huge", patch_sizes(zip_of([("huge", b"tiny")]), 3 << 30), [],
                  (1, "error: huge is larger than 2147483648 bytes\n")))
    repeated = zip_of([("same", b"1"), ("sbme", b"2")]).replace(b"sbme", b"same")
    cases.append(("repeated", repeated, [], (1, "error: The archive repeats an entry name; it is not restored.\n")))
    # Names that differ as stored but name one file once decoded or normalised.
    for label, first, second in [("decoded", Cp437Info("caf\u00e9.txt"), "caf\u00e9.txt"), ("dot", "x.txt", "./x.txt"),
                                 ("slashes", "sub//y.txt", "sub/./y.txt")]:
        cases.append((f"repeated once {label}", zip_of([(first, b"1"), (second, b"2")]), [],
                      (1, "error: The archive repeats an entry name; it is not restored.\n")))
    crc = zip_of([("ok.txt", b"ok"), ("crc.txt", b"checked data")])
    at = crc.find(b"PK\x01\x02", crc.find(b"PK\x01\x02") + 4)
    struct.pack_into("<I", crc, at + 16, 0x12345678)
    struct.pack_into("<I", crc, struct.unpack_from("<I", crc, at + 42)[0] + 14, 0x12345678)
    cases.append(("crc", crc, [], (1, "restored {T}/ok.txt\nerror: crc.txt: CRC error\n")))
    # 100 entries of one deflate stream of 50 MiB of zeros each: their declared sizes pass 4 GiB at the
    # 82nd, and nothing is written.
    cases.append(("declared bomb", shared_stream_bomb(100, 50 << 20), [],
                  (1, "error: bomb081.bin does not fit in what is left of the 4294967296 bytes the archive may "
                      "expand to\n")))

    one = zip_of([("a", b"1")])
    end = one.rfind(b"PK\x05\x06")
    body = one[:end]
    zip64_end = struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, 100001, 100001, end - one.find(b"PK\x01\x02"),
                            one.find(b"PK\x01\x02"))
    locator = struct.pack("<IIQI", 0x07064B50, 0, len(body), 1)
    eocd = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0)
    cases.append(("100001", body + zip64_end + locator + eocd, [],
                  (1, "error: the archive declares 100001 entries, more than 100000\n")))
    flood = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, 46, 0, 0) * 17
    cases.append(("17 ends", flood, [], (1, "error: more than 16 end of central directory records\n")))
    cases.append(("random", bytes(random.Random(3).getrandbits(8) for _ in range(4096)), [],
                  (1, "error: not a ZIP archive: Not a zip archive\n")))

    outside_link = zip_of([("notes/a.txt", b"through a link"), ("name.txt", b"over a link")])
    cases.append(("links in the target", outside_link, [], (0, "kept existing {T}/name.txt\nrefused notes/a.txt\n")))
    cases.append(("links in the target, replacing", outside_link, ["--replace"],
                  (0, "refused notes/a.txt\nrefused name.txt\n")))
    return cases


def hostile(work):
    for label, data, flags, (code, out) in hostile_archives():
        sandbox = tempfile.mkdtemp(dir=work)
        outside = os.path.join(sandbox, "outside")
        os.makedirs(outside)
        write(os.path.join(outside, "file"), b"outside")
        target = os.path.join(sandbox, "deep", "target")
        os.makedirs(target)
        os.symlink(outside, os.path.join(target, "notes"))
        os.symlink(os.path.join(outside, "file"), os.path.join(target, "name.txt"))
        archive = os.path.join(sandbox, "hostile.zip")
        write(archive, bytes(data))
        got = driver("restore", archive, target, *flags)
        expect(f"restore of {label}", got, (code, out.replace("{T}", target)))
        expect(f"outside after {label}", sorted(os.listdir(outside)), ["file"])
        expect(f"outside file after {label}", open(os.path.join(outside, "file"), "rb").read(), b"outside")
        expect(f"sandbox after {label}", sorted(os.listdir(sandbox)), ["deep", "hostile.zip", "outside"])
        leftover = [n for n in os.listdir(target) if n not in ("notes", "name.txt", "ok.txt")]
        expect(f"target after {label}", leftover, [])


def hostile_includes(work):
    project = os.path.join(work, "includes")
    os.makedirs(project)
    os.mkfifo(os.path.join(project, "fifo"))
    os.symlink("fifo", os.path.join(project, "to-fifo"))
    os.symlink("/dev/zero", os.path.join(project, "zero"))
    outside = "is outside the project folder and cannot be backed up by a relative path"
    for include, why in [("fifo", "fifo: not a regular file"), ("to-fifo", "to-fifo: not a regular file"),
                         ("zero", f"zero {outside}")]:
        record = os.path.join(project, include + ".zevararuzovar")
        with open(record, "w") as f:
            json.dump({"version": 1, "name": include, "backup_include": [include]}, f)
        expect(f"backup of {include}", driver("backup", record, os.path.join(work, include + ".zip")),
               (1, f"error: {why}\n"))
        expect(f"no archive for {include}", os.path.exists(os.path.join(work, include + ".zip")), False)


def main():
    with tempfile.TemporaryDirectory() as work:
        our_archives(work)
        peer_archives(work)
        hostile(work)
        claims_more_than_it_holds(work)
        killed_restore(work)
        hostile_includes(work)
    if failures:
        print("\n".join(failures))
        sys.exit(1)
    print("ok")


main()
