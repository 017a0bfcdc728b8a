"""penwright-projects against a walk of our own with the listing rules, on a generated tree; and
resave against json.dumps of the same project.

Usage: project_files_walk.py PENWRIGHT-PROJECTS
"""
import fnmatch
import json
import os
import subprocess
import sys
import tempfile

DRIVER = sys.argv[1]
failures = []


def make_tree(root):
    def touch(rel):
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(b"x")

    for rel in [b"a.c", b"a.h", b"a/x", b"a-b", b"a.txt", b"b.C", b".hidden.c", b".dir/in.c", b".git/config",
                b"sub/.git", b"sub/y.c", b"sub/z.h", b"sub/deeper/w.c", b"node_modules/m.c", b"sub/node_modules/n.c",
                b"deep/x/node_modules/o.c", b"target/t.c", b"sub/target/u.c", b"targets/v.c", b"Target/w.c",
                b"Node_Modules/p.c", b"bad\xff.c", b"caf\xc3\xa9.h", b"back\\slash.c", b" space.c", b"semi;colon.c",
                b"[x].c", b"abc", b"bcd"]:
        touch(os.fsdecode(rel))
    chain = "chain"
    for level in range(70):
        chain = os.path.join(chain, "l%d" % level)
        touch(os.path.join(chain, "f%d.c" % level))
    os.symlink("sub", os.path.join(root, "link_to_sub"))
    os.symlink("a.c", os.path.join(root, "link_to_file.c"))
    os.symlink("nowhere", os.path.join(root, "dangling.c"))
    os.mkfifo(os.path.join(root, "fifo.c"))


def components(path):
    return [c for c in path.split(b"/") if c not in (b"", b".")]


def resolve(folder, path):
    if path.startswith(b"/"):
        return path
    parts = components(folder + b"/" + path)
    return (b"/" if folder.startswith(b"/") else b"") + b"/".join(parts)


def walk(folder, patterns, recursive, exclude_hidden, out, depth):
    if depth > 64 or len(out) > 200000:
        return
    try:
        entries = sorted(os.scandir(folder), key=lambda e: e.name)
    except OSError:
        return
    for e in entries:
        if exclude_hidden and e.name.startswith(b"."):
            continue
        path = folder + b"/" + e.name
        if e.is_dir(follow_symlinks=False):
            if recursive and e.name not in (b"node_modules", b"target"):
                walk(path, patterns, recursive, exclude_hidden, out, depth + 1)
            continue
        text = e.name.decode("utf-8", "replace")
        if any(fnmatch.fnmatchcase(text, p) for p in patterns):
            out.append(path)


def expand(project, folder, member, out):
    if member["kind"] == "file":
        out.append(resolve(folder, os.fsencode(member["path"])))
    elif member["kind"] == "group":
        for inner in member["members"]:
            expand(project, folder, inner, out)
    else:
        text = member.get("filter")
        patterns = (project.get("filter", "*") if text is None else text).split(";")
        walk(resolve(folder, os.fsencode(member["path"])), patterns, member.get("recursive", True),
             project.get("exclude_hidden", True), out, 0)


def path_key(path):
    return (not path.startswith(b"/"), components(path))


def expected_files(project, folder):
    out = []
    for member in project.get("members", []):
        expand(project, folder, member, out)
    out.sort(key=path_key)
    kept = []
    for p in out:
        if not kept or path_key(kept[-1]) != path_key(p):
            kept.append(p)
    return kept


def run(*args):
    return subprocess.run([DRIVER, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def check_files(root, name, project):
    path = os.path.join(root, name)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(project, f)
    got = run("files", path)
    want = expected_files(project, os.fsencode(root))
    lines = got.stdout.split(b"\n")[:-1]
    if got.returncode != 0 or lines != want:
        extra = sorted(set(lines) - set(want))[:5]
        missing = sorted(set(want) - set(lines))[:5]
        failures.append("%s: exit %d, %d paths for %d; extra %r, missing %r" %
                        (name, got.returncode, len(lines), len(want), extra, missing))
    return len(want)


def folder(path, filter=None, recursive=True):
    return {"kind": "folder", "path": path, "filter": filter, "recursive": recursive}


def main():
    with tempfile.TemporaryDirectory() as root:
        make_tree(root)
        listed = 0
        cases = 0
        for index, flt in enumerate(["*", "*.c;*.h", "; *.c", ";", "", "[!a]*", "*.C", "?.c"]):
            for hidden in (True, False):
                for recursive in (True, False):
                    project = {"filter": flt, "exclude_hidden": hidden, "members": [folder(".", None, recursive)]}
                    listed += check_files(root, "f%d%d%d.zevararuzovar" % (index, hidden, recursive), project)
                    cases += 1
        mixed = {
            "filter": "*.c",
            "members": [
                {"kind": "file", "path": "missing.txt"},
                {"kind": "file", "path": ".hidden.c"},
                {"kind": "file", "path": "./a.c"},
                {"kind": "file", "path": "sub//y.c"},
                {"kind": "file", "path": os.path.join(root, "a.h")},
                folder("sub", "*.h", False),
                folder("target"),
                folder(".dir"),
                folder("no-such-folder"),
                folder("link_to_sub"),
                {"kind": "group", "name": "g", "members": [folder("chain"), {"kind": "file", "path": "a.c"},
                                                            {"kind": "group", "name": "h", "members": [folder("a", "*")]}]},
            ],
        }
        listed += check_files(root, "mixed.zevararuzovar", mixed)
        cases += 1

        # resave: keys in another order, unknown keys, absent keys with their defaults.
        source = os.path.join(root, "order.zevararuzovar")
        with open(source, "w", encoding="utf-8") as f:
            f.write('{"tags":{"args":"-R"},"x":[1,{"y":null}],"members":[{"path":"p","kind":"file","z":1},'
                    '["folder","d"],{"members":[],"name":"\\u00e9\\t\\u2028","kind":"group"}],"version":0,'
                    '"session":{"active":18446744073709551615}}')
        target = os.path.join(root, "out.json")
        got = run("resave", source, target)
        want = {"version": 0, "name": "order",
                "members": [{"kind": "file", "path": "p"},
                            {"kind": "folder", "path": "d", "filter": None, "recursive": True},
                            {"kind": "group", "name": "\u00e9\t\u2028", "members": []}],
                "filter": "*", "exclude_hidden": True, "language_override": None,
                "session": {"open": [], "active": 2 ** 64 - 1, "active_open": None},
                "tags": {"command": "", "args": "-R", "output": ""}, "backup_include": []}
        written = open(target, "rb").read() if os.path.exists(target) else b""
        if got.returncode != 0 or written != json.dumps(want, indent=2, ensure_ascii=False).encode():
            failures.append("resave: exit %d, wrote %r" % (got.returncode, written[:200]))
        cases += 1

        for args, out in [(("files", os.path.join(root, "none.zevararuzovar")),
                           b"error: No such file or directory (os error 2)\n"),
                          (("files", os.path.join(root, "a.c")), b"error: Not a project file: expected value at line 1 column 1\n")]:
            got = run(*args)
            if got.returncode != 1 or got.stdout != out:
                failures.append("%r: exit %d, %r" % (args, got.returncode, got.stdout))
            cases += 1

    for failure in failures:
        print(failure)
    print("%d cases, %d paths listed, %d failures" % (cases, listed, len(failures)))
    return 1 if failures else 0


sys.exit(main())
