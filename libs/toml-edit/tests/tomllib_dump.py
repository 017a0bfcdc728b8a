# Prints the values of each TOML file named in a canonical text form, one line a file, to compare with
# the library's own reads; a file tomllib refuses gets a line "error: ..." instead.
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


for path in sys.argv[1:]:
    try:
        with open(path, "rb") as f:
            line = dump(tomllib.load(f))
    except Exception as e:
        line = "error: " + type(e).__name__ + ": " + str(e).replace("\n", " ")
    print(line)
