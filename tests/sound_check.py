#!/usr/bin/env python3
"""Compares what a sound server played (its sink's monitor, raw s16le stereo at
48000 Hz) with the song as vellumine-capture --wav rendered it offline.

The recording is aligned on the render by its first sound, then followed in
blocks of 5 ms. A block is in step while no sample of it differs from the
render by more than 16; identical samples and the largest difference are
counted over the blocks in step. A gap is where the recording leaves the
render and takes it up again: its length is how far the recording fell
behind (silence the server played while it had no sound) or skipped ahead
(sound that never reached it), or how long it was out of step, whichever is
more. The recording is compared from its first sound to
its last; where it is left out of step at its end, that stretch is a gap too.

Usage: sound_check.py RENDER.wav RECORDING.raw [--min-identical PCT]
       [--max-diff N] [--max-gaps N] [--min-seconds S] [--search S]
       sound_check.py --self-test RENDER.wav
Prints one line of figures (and one per gap, with the recording's frames it
spans); --search widens how far a gap may move the recording against the
render (10 s unless given: a process stopped for longer falls further
behind). With limits given, ends with
status 1 when one is not met. The self-test compares the render with copies of
itself, each with one fault, and fails when one is not found as it is."""
import argparse
import sys
import wave
from array import array

RATE = 48000
BLOCK = 240      # frames: 5 ms
IN_STEP = 16     # the most a sample in step may differ
NEEDLE = 64      # frames searched for, to find the render again
SEARCH = 10 * RATE  # how far from the last offset a gap may take the recording


def samples(raw):
    a = array("h")
    a.frombytes(raw[:len(raw) // 4 * 4])
    if sys.byteorder != "little":
        a.byteswap()
    return a


def read_render(path):
    with wave.open(path, "rb") as w:
        if (w.getnchannels(), w.getsampwidth(), w.getframerate()) != (2, 2, RATE):
            sys.exit(f"{path}: not 16-bit stereo at {RATE} Hz")
        return w.readframes(w.getnframes())


def first_sound(a, start=0):
    for i in range(start * 2, len(a)):
        if a[i]:
            return i // 2
    return None


def last_sound(a):
    for i in range(len(a) - 1, -1, -1):
        if a[i]:
            return i // 2
    return None


def block_diff(rec, ref, rec_bytes, ref_bytes, p, offset, n):
    """Largest difference and identical samples over n frames of the
    recording from frame p, against the render at p - offset; None where the
    render has no such frames."""
    q = p - offset
    if q < 0 or q + n > len(ref) // 2:
        return None
    if rec_bytes[p * 4:(p + n) * 4] == ref_bytes[q * 4:(q + n) * 4]:
        return 0, 2 * n
    worst = same = 0
    for x, y in zip(rec[2 * p:2 * (p + n)], ref[2 * q:2 * (q + n)]):
        d = abs(x - y)
        if d == 0:
            same += 1
        elif d > worst:
            worst = d
    return worst, same


def find_again(rec, ref, rec_bytes, ref_bytes, p, end, offset, search=SEARCH):
    """The first frame from p on where a stretch of the recording with sound
    is found in the render near the last offset, and its new offset; None
    when the recording never takes the render up again. The song repeats
    itself, so the search widens from the last offset and takes the nearest."""
    q = p
    while q + NEEDLE <= end:
        q = first_sound(rec, q)
        if q is None or q + NEEDLE > end:
            return None
        needle = rec_bytes[q * 4:(q + NEEDLE) * 4]
        for reach in (RATE // 10, RATE, search):
            lo = max(0, q - offset - reach)
            hi = min(len(ref) // 2, q - offset + reach)
            best = None
            at = ref_bytes.find(needle, lo * 4, hi * 4 + NEEDLE * 4)
            while at >= 0:
                o = q - at // 4
                if at % 4 == 0 and (best is None or abs(o - offset) < abs(best - offset)):
                    r = block_diff(rec, ref, rec_bytes, ref_bytes, q, o, min(BLOCK, end - q))
                    if r and r[0] <= IN_STEP:
                        best = o
                at = ref_bytes.find(needle, at + 1, hi * 4 + NEEDLE * 4)
            if best is not None:
                return q, best
        q += BLOCK // 4
    return None


def compare(ref_bytes, rec_bytes, search=SEARCH):
    ref, rec = samples(ref_bytes), samples(rec_bytes)
    ref_bytes, rec_bytes = ref.tobytes(), rec.tobytes()
    start, end = first_sound(rec), last_sound(rec)
    song = first_sound(ref)
    if start is None or song is None:
        return None
    end += 1
    # The first sound of each should be the same sound; where it is not (a
    # server that eats the first samples), the needle search finds it.
    offset = start - song
    r = block_diff(rec, ref, rec_bytes, ref_bytes, start, offset, min(BLOCK, end - start))
    if not r or r[0] > IN_STEP:
        found = find_again(rec, ref, rec_bytes, ref_bytes, start, end, offset, search)
        if not found:
            return {"start": start, "end": end, "samples": 2 * (end - start), "same": 0,
                    "worst": None, "gaps": [], "lost": True, "offset": offset}
        start, offset = found
    first_offset = offset
    same = worst = 0
    gaps = []
    segments = []  # (from, to, offset): the stretches in step, recording frames
    p = seg_from = start
    lost = False
    while p < end:
        n = min(BLOCK, end - p)
        r = block_diff(rec, ref, rec_bytes, ref_bytes, p, offset, n)
        if r and r[0] <= IN_STEP:
            worst = max(worst, r[0])
            same += r[1]
            p += n
            continue
        # The gap starts at the block's first frame out of step; what comes
        # before it is in step.
        f = p
        while f < p + n and (r := block_diff(rec, ref, rec_bytes, ref_bytes, f, offset, 1)) \
                and r[0] <= IN_STEP:
            f += 1
        if f > p:
            r = block_diff(rec, ref, rec_bytes, ref_bytes, p, offset, f - p)
            worst = max(worst, r[0])
            same += r[1]
        segments.append((seg_from, f, offset))
        found = find_again(rec, ref, rec_bytes, ref_bytes, f + 1, end, offset, search)
        if not found:
            gaps.append((f, end - f, (end - f) * 1000 / RATE, None))
            lost = True
            break
        q, o = found
        # As long as the recording fell behind or skipped ahead, or as long
        # as it was out of step, whichever is more.
        gaps.append((f, q - f, max(abs(o - offset), q - f) * 1000 / RATE, q))
        p, seg_from, offset = q, q, o
    if not lost:
        segments.append((seg_from, end, offset))
    return {"start": start, "end": end, "samples": 2 * (end - start), "same": same,
            "worst": worst, "gaps": gaps, "lost": lost, "offset": first_offset,
            "drift": offset - first_offset, "segments": segments}


def self_test(ref_bytes):
    """The comparison on recordings made from the render itself, each with
    one known fault: what it must find in each."""
    second = RATE * 4
    lead = bytes(RATE // 2 * 4)  # half a second before the demo starts
    at = 5 * second
    louder = samples(ref_bytes)
    for i in range(2 * RATE * 2, 2 * RATE * 2 + 200, 2):
        louder[i] = max(-32768, min(32767, louder[i] + 3))
    # A song that plays the same three seconds twice: a gap in the second
    # time is the gap, not a jump back to the first.
    twice = ref_bytes[:3 * second] * 2
    cases = [
        ("the render itself", ref_bytes, lead + ref_bytes, 0, 0, 0),
        ("50 ms of silence inside", ref_bytes,
         lead + ref_bytes[:at] + bytes(2400 * 4) + ref_bytes[at:], 1, 50, 0),
        ("20 ms missing", ref_bytes, lead + ref_bytes[:at] + ref_bytes[at + 960 * 4:], 1, 20, 0),
        ("100 samples off by 3", ref_bytes, lead + louder.tobytes(), 0, 0, 3),
        ("50 ms of silence in a repeat", twice,
         lead + twice[:4 * second] + bytes(2400 * 4) + twice[4 * second:], 1, 50, 0),
    ]
    bad = 0
    for name, render, rec, gaps, ms, worst in cases:
        c = compare(render, rec)
        found = sum(g[2] for g in c["gaps"])
        ok = len(c["gaps"]) == gaps and abs(found - ms) < 1 and c["worst"] == worst and not c["lost"]
        print(f"self-test, {name}: gaps {len(c['gaps'])} ({found:.0f} ms), largest difference "
              f"{c['worst']}{'' if ok else f' (not {gaps} ({ms} ms) and {worst})'}")
        bad += not ok
    sys.exit(1 if bad else 0)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--self-test":
        self_test(read_render(sys.argv[2]))
    ap = argparse.ArgumentParser()
    ap.add_argument("render")
    ap.add_argument("recording")
    ap.add_argument("--min-identical", type=float)
    ap.add_argument("--max-diff", type=int)
    ap.add_argument("--max-gaps", type=int)
    ap.add_argument("--min-seconds", type=float)
    ap.add_argument("--search", type=float, default=SEARCH / RATE)
    args = ap.parse_args()
    ref_bytes = read_render(args.render)
    with open(args.recording, "rb") as f:
        rec_bytes = f.read()
    c = compare(ref_bytes, rec_bytes, int(args.search * RATE))
    if c is None:
        print("recording: no sound at all")
        limits = (args.min_identical, args.max_diff, args.max_gaps, args.min_seconds)
        sys.exit(1 if any(v is not None for v in limits) else 0)
    seconds = (c["end"] - c["start"]) / RATE
    identical = 100.0 * c["same"] / c["samples"] if c["samples"] else 0.0
    gap_ms = sum(g[2] for g in c["gaps"])
    worst = "-" if c["worst"] is None else c["worst"]
    print(f"seconds {seconds:.2f} identical {identical:.3f} % largest difference {worst} "
          f"gaps {len(c['gaps'])} gap_ms {gap_ms:.0f} offset {c['offset']} "
          f"drift {c.get('drift', 0)} start {c['start']}{' lost' if c['lost'] else ''}")
    for at, span, ms, back in c["gaps"]:
        frames = f"{at} to {back}" if back is not None else f"{at} to the end"
        print(f"gap at {(at - c['start']) / RATE:.3f} s of the recording's sound: {ms:.1f} ms "
              f"({span} frames out of step) (recording frames {frames})")
    bad = []
    if args.min_seconds is not None and seconds < args.min_seconds:
        bad.append(f"only {seconds:.2f} s of sound, less than {args.min_seconds}")
    if args.min_identical is not None and identical < args.min_identical:
        bad.append(f"identical {identical:.3f} % < {args.min_identical} %")
    if args.max_diff is not None and (c["worst"] is None or c["worst"] > args.max_diff):
        bad.append(f"largest difference {worst} > {args.max_diff}")
    if args.max_gaps is not None and len(c["gaps"]) > args.max_gaps:
        bad.append(f"{len(c['gaps'])} gaps > {args.max_gaps}")
    for b in bad:
        print("not met:", b)
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
