#!/usr/bin/env python3
"""Seeded damage for the demo's two input files.

Usage: damage.py SEED PACK SONG OUT_DIR PACKS SONGS

Writes OUT_DIR/NNN/ folders, each holding one damaged file next to a link to
the good other one, so the capture tool can run from it; the first PACKS
damage data.dat, the next SONGS damage kt_ba.xm. A line per folder goes to
standard output: the folder name, the file, the kind, the region and where.

Kinds: a cut, bits flipped, a run of bytes overwritten. Regions: the pack's
directory (its records and trailer) or its entry data; the song's header
(module header and order table) or the patterns and instruments after it.
The same seed gives the same files.
"""
import os
import random
import struct
import sys

KINDS = ("cut", "flip", "run")
SONG_HEADER = 60 + 276  # fixed module header, then the header block up to the order table's end


def pack_regions(data):
    # The trailer: reserved, entry count, directory offset.
    _, _, dir_offset = struct.unpack_from("<III", data, len(data) - 12)
    dir_offset = min(dir_offset, len(data) - 12)
    return {"directory": (dir_offset, len(data)), "payload": (0, dir_offset)}


def song_regions(data):
    header = min(SONG_HEADER, len(data))
    return {"header": (0, header), "payload": (header, len(data))}


def damage(data, kind, region, rng):
    lo, hi = region
    if hi <= lo:
        lo, hi = 0, len(data)
    out = bytearray(data)
    if kind == "cut":
        at = rng.randrange(lo, hi)
        return bytes(out[:at]), "at %d" % at
    if kind == "flip":
        where = []
        for _ in range(rng.randint(1, 8)):
            at = rng.randrange(lo, hi)
            bit = rng.randrange(8)
            out[at] ^= 1 << bit
            where.append("%d.%d" % (at, bit))
        return bytes(out), "bits " + ",".join(where)
    at = rng.randrange(lo, hi)
    length = min(rng.randint(1, 64), len(out) - at)
    fill = rng.choice(("random", "zero", "ones"))
    for i in range(at, at + length):
        out[i] = rng.randrange(256) if fill == "random" else 0 if fill == "zero" else 0xFF
    return bytes(out), "%d bytes of %s at %d" % (length, fill, at)


def main():
    if len(sys.argv) != 7:
        sys.exit(__doc__)
    seed, pack, song, out_dir = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
    counts = {"data.dat": int(sys.argv[5]), "kt_ba.xm": int(sys.argv[6])}
    sources = {"data.dat": os.path.abspath(pack), "kt_ba.xm": os.path.abspath(song)}
    rng = random.Random(seed)
    case = 0
    for name, count in counts.items():
        with open(sources[name], "rb") as f:
            data = f.read()
        regions = pack_regions(data) if name == "data.dat" else song_regions(data)
        # Every kind in every region in turn, so each gets its share.
        plan = [(k, r) for k in KINDS for r in sorted(regions)]
        for i in range(count):
            kind, region = plan[i % len(plan)]
            damaged, where = damage(data, kind, regions[region], rng)
            folder = os.path.join(out_dir, "%03d" % case)
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, name), "wb") as f:
                f.write(damaged)
            for other in sources:
                if other != name:
                    os.symlink(sources[other], os.path.join(folder, other))
            print("%03d %s %s %s %s" % (case, name, kind, region, where))
            case += 1


if __name__ == "__main__":
    main()
