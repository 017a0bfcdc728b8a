#!/usr/bin/python3
"""Checks an archive written by the archive guard with Python's zipfile.

check ARCHIVE FOLDER: every entry's bytes equal FOLDER/name, the CRCs test good, and every header
holds the backup options (1980-01-01 00:00, MS-DOS host, mode 100644, deflate, UTF-8 flag exactly on
non-ASCII names). Prints "ok", else one line per fault, and exits 1.
"""
import os
import sys
import zipfile


def check(archive, folder):
    faults = []
    with zipfile.ZipFile(archive) as z:
        bad = z.testzip()
        if bad is not None:
            faults.append(f"bad CRC: {bad}")
        for info in z.infolist():
            name = info.filename
            if info.date_time != (1980, 1, 1, 0, 0, 0):
                faults.append(f"{name}: time {info.date_time}")
            if info.create_system != 0:
                faults.append(f"{name}: host {info.create_system}")
            if info.external_attr >> 16 != 0o100644:
                faults.append(f"{name}: mode {oct(info.external_attr >> 16)}")
            if info.compress_type != zipfile.ZIP_DEFLATED:
                faults.append(f"{name}: method {info.compress_type}")
            if bool(info.flag_bits & 0x800) != (not name.isascii()) or info.flag_bits & ~0x808:
                faults.append(f"{name}: flags {info.flag_bits:#x}")
            with open(os.path.join(folder, name), "rb") as f:
                if f.read() != z.read(info):
                    faults.append(f"{name}: bytes differ")
    print("\n".join(faults) if faults else "ok")
    return 1 if faults else 0


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "check":
        sys.exit(check(sys.argv[2], sys.argv[3]))
    sys.exit("usage: zip_tools.py check ARCHIVE FOLDER")
