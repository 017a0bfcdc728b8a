# Prints a TOML file's values in a canonical text form, to compare with the library's own reads.
import datetime
import struct
import sys
import tomllib


def dump(v):
    if isinstance(v, bool):
        return "b:" + ("true" if v else "false")
    if isinstance(v, int):
        return "i:%d" % v
    if isinstance(v, float):
        return "f:nan" if v != v else "f:" + struct.pack(">d", v).hex()
    if isinstance(v, str):
        return "s:" + v.encode().hex()
    if isinstance(v, datetime.datetime):
        if v.tzinfo is not None:
            minutes = int(v.utcoffset().total_seconds() // 60)
            return "odt:%s:%d" % (v.replace(tzinfo=None).isoformat(), minutes)
        return "ldt:" + v.isoformat()
    if isinstance(v, datetime.date):
        return "ld:" + v.isoformat()
    if isinstance(v, datetime.time):
        return "lt:" + v.isoformat()
    if isinstance(v, list):
        return "[" + ",".join(dump(x) for x in v) + "]"
    return "{" + ",".join(k.encode().hex() + "=" + dump(v[k]) for k in sorted(v)) + "}"


with open(sys.argv[1], "rb") as f:
    print(dump(tomllib.load(f)))
