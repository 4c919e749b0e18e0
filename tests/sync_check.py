#!/usr/bin/env python3
"""How far the demo's picture is from its sound: the song place each present
showed (the third column of its present log, 48 kHz song frames, at the
steady-clock ns its picture was due) against the song place the sink played
at that moment (the recording, by sound_record.py's stamps, aligned on the
offline render by sound_check.py).

When the sink played a recording frame: the monitor hands its frames over
as they are played, at 48000 a second, and each stamp is taken when a chunk
arrived, never before. So each stamp bounds from above when the recording's
frame 0 would have been played, had it gone on evenly; the least of the
stamps of the half second after a moment is the estimate there (a busy
recorder only makes stamps late, and a sink with nothing to play may stand). The stamps carry the steady clock, read with the wall
clock, which is the present log's own; stop and SIGCONT times given in wall
clock ns (`date +%s%N`) are moved to it by the median of the two clocks'
difference over the stamps.

Compared: the presents from 1 s after the first sound to the first stop, and
after each SIGCONT those from when the sound is back in step with the render
to the next stop (or the end). A present whose moment falls where the
recording is not in step is left out.

Usage: sync_check.py RENDER.wav RECORDING.raw STAMPS PRESENTS
       [--stop NAME:STOP_NS:CONT_NS]... [--max-ms MS]
Prints a line per stretch (largest and median difference, picture minus
sound, in ms); with --max-ms, ends with status 1 where the largest is more
or a stretch after a stop has no present to compare."""
import argparse
import os
import sys
from bisect import bisect_left, bisect_right
from statistics import median

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sound_check  # noqa: E402

RATE = sound_check.RATE
NS = 1_000_000_000


class Heard:
    """The song frame the sink played at a steady-clock moment."""

    def __init__(self, stamps, segments):
        rows = []
        with open(stamps) as f:
            for line in f:
                p = line.split()
                if len(p) == 3:
                    rows.append((int(p[2]), int(p[1]) // 4, int(p[0])))
        if not rows:
            sys.exit(f"{stamps}: no stamps with the steady clock")
        rows.sort()
        self.mono = [r[0] for r in rows]
        self.frames = [r[1] for r in rows]
        # When frame 0 would have been played, by each stamp.
        self.origin = [m - frames * NS // RATE for m, frames, _ in rows]
        self.wall_less_mono = int(median(w - m for m, _, w in rows))
        self.segments = segments

    def frame_at(self, ns):
        """The recording's frame played at ns, or None past the stamps. Only
        the stamps after ns count: the monitor may have stood between an
        earlier one and ns (a sink asleep while nothing played)."""
        lo = bisect_left(self.mono, ns)
        hi = bisect_right(self.mono, ns + NS // 2)
        if hi <= lo:
            return None
        return (ns - min(self.origin[lo:hi])) * RATE // NS

    def played_at(self, frame):
        """When the recording's frame was played, steady-clock ns: by the
        stamps of the chunks from the one that holds it on."""
        lo = bisect_right(self.frames, frame)
        hi = bisect_right(self.frames, frame + RATE // 2)
        if hi <= lo:
            return None
        return min(self.origin[lo:hi]) + frame * NS // RATE

    def song_at(self, ns):
        """The song frame played at ns; None where the recording is not in step."""
        f = self.frame_at(ns)
        if f is None:
            return None
        for a, b, offset in self.segments:
            if a <= f < b:
                return f - offset
        return None

    def mono_of(self, wall_ns):
        return wall_ns - self.wall_less_mono


def presents(path):
    rows = []
    with open(path) as f:
        for line in f:
            p = line.split()
            if len(p) == 3 and p[0][0] != "#":
                shown, due, tag = map(int, p)
                rows.append((due if due > 0 else shown, tag))
    return rows


def stretch(shows, heard, begin, end):
    diffs = []  # (ms, ns after begin)
    left_out = 0
    for at, tag in shows:
        if begin <= at < end:
            song = heard.song_at(at)
            if song is None:
                left_out += 1
            else:
                diffs.append(((tag - song) * 1000 / RATE, at - begin))
    return diffs, left_out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("render")
    ap.add_argument("recording")
    ap.add_argument("stamps")
    ap.add_argument("presents")
    ap.add_argument("--stop", action="append", default=[])
    ap.add_argument("--max-ms", type=float)
    args = ap.parse_args()
    with open(args.recording, "rb") as f:
        c = sound_check.compare(sound_check.read_render(args.render), f.read(), 20 * RATE)
    if c is None or not c.get("segments"):
        print("recording: never in step with the render")
        sys.exit(1)
    heard = Heard(args.stamps, c["segments"])
    shows = presents(args.presents)
    if not shows:
        print(f"{args.presents}: no present with a song place")
        sys.exit(1)
    stops = []
    for s in args.stop:
        name, stop_ns, cont_ns = s.rsplit(":", 2)
        stops.append((name, heard.mono_of(int(stop_ns)), heard.mono_of(int(cont_ns))))
    starts = [(heard.played_at(a), a) for a, _, _ in c["segments"]]
    starts = [s for s in starts if s[0] is not None]
    sound_end = heard.played_at(c["segments"][-1][1] - 1)
    cases = [("before the stops", starts[0][0] + NS, stops[0][1] if stops else sound_end, None)]
    for i, (name, stop, cont) in enumerate(stops):
        # Back: the first stretch in step that began after the stop. Not
        # after SIGCONT: the stamps place a frame as much as a chunk early.
        back = next((t for t, _ in starts if t > stop), None)
        if back is not None:
            back = max(back, cont)
        end = stops[i + 1][1] if i + 1 < len(stops) else sound_end
        cases.append((name, back, end, None if back is None else (back - cont) / 1e6))
    bad = 0
    for name, begin, end, back_ms in cases:
        diffs, left_out = ([], 0) if begin is None else stretch(shows, heard, begin, end)
        back = "" if back_ms is None else f" (sound back {back_ms:.0f} ms after SIGCONT)"
        if not diffs:
            print(f"{name}: no present to compare{back}")
            # Before the stops the song may have started late: nothing to say.
            bad += args.max_ms is not None and back_ms is not None
            continue
        worst, when = max(diffs, key=lambda d: abs(d[0]))
        over = args.max_ms is not None and abs(worst) > args.max_ms
        print(f"{name}: picture minus sound largest {worst:+.1f} ms ({when / 1e9:.2f} s in), "
              f"median {median(d[0] for d in diffs):+.1f} ms over {len(diffs)} presents{back}"
              f"{f', {left_out} where the sound was out of step' if left_out else ''}"
              f"{f' (more than {args.max_ms:g})' if over else ''}")
        bad += over
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
