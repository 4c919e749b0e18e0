"""Writes a pack as another tool might have made it, with names that climb
out of its folder, an absolute one and one full of control bytes, each entry
holding "planted\n". Usage: planted_pack.py OUT"""
import struct
import sys
import zlib

NAMES = [
    b"../../escaped",
    b"/etc/escaped",
    b"a\\..\\..\\b",
    b"line\nbreak\ttab\033[31mred\\x\xc2\x9b\xc3\xa5",
]


def main(out):
    data, directory = b"", b""
    for name in NAMES:
        packed = zlib.compress(b"planted\n", 9)
        directory += struct.pack("<IIII", len(data), 8, len(packed), 0) + name + b"\0"
        data += packed
    with open(out, "wb") as f:
        f.write(data + directory + struct.pack("<III", 0, len(NAMES), len(data)))


if __name__ == "__main__":
    main(sys.argv[1])
