#!/usr/bin/env python3
"""The peer figures for BM_SetToJsonCompact and BM_SetToJsonList: Python's json.dumps of the same
set object, timed, with the byte count and CRC-32 that the benchmark reports for its own text."""
import json
import timeit
import zlib

NAME = "Bench \"set\" \\ \t é✓"


def ids():
    return [("cmd", "Cmd", "émd")[i % 3] + "." + str(i) for i in range(4096)]


def compact_texts(i):
    return [] if i % 5 == 0 else ["Ctrl+" + chr(i % 32) + "\"\\é✓" + str(i)]


def list_texts(i):
    if i % 5 == 0:
        return []
    return ["Ctrl+F" + str(i % 12 + 1)] + (["P" + chr(i % 32) + "\"\\é✓: Alt+" + str(i % 10)] if i % 2 else [])


def set_object(compact):
    table = {ids()[i]: (compact_texts(i) if compact else list_texts(i)) for i in range(4096)}
    if compact:
        overrides = {k: (v[0] if v else "") for k, v in table.items()}
    else:
        overrides = [{"command": k, "keys": table[k]} for k in sorted(table)]
    return {"format": "brisa-keymap", "name": NAME, "overrides": overrides, "version": 1}


for label, compact in (("compact", True), ("list", False)):
    obj = set_object(compact)
    dump = lambda: json.dumps(obj, indent=2, sort_keys=True, ensure_ascii=False)
    text = dump().encode("utf-8")
    runs = 50
    per_call = min(timeit.repeat(dump, number=runs, repeat=5)) / runs
    print(f"{label}: {per_call * 1e6:.0f} us per json.dumps, bytes {len(text)}, crc32 {zlib.crc32(text)}")
