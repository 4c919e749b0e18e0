#!/usr/bin/env python3
"""Records a sink's monitor (raw s16le stereo at 48000 Hz, through parec with
a short latency) into RECORDING, and writes to STAMPS one line per chunk as
it arrives: the wall time in ns (the clock of `date +%s%N`), the bytes
recorded by then and the steady clock in ns (CLOCK_MONOTONIC, the demo's
std::chrono::steady_clock), read together. A frame's line says when the sink played it, give or take
the recorder's latency. Ends on SIGINT or SIGTERM, parec with it.

Usage: sound_record.py SINK RECORDING STAMPS
       sound_record.py --heard STAMPS FRAME   (prints the ns FRAME arrived at)"""
import signal
import subprocess
import sys
import time


def heard(stamps, frame):
    want = frame * 4
    with open(stamps) as f:
        for line in f:
            ns, total = map(int, line.split()[:2])
            if total > want:
                return ns
    return None


def record(sink, recording, stamps):
    parec = subprocess.Popen(["parec", "-d", sink, "--raw", "--format=s16le", "--rate=48000",
                              "--channels=2", "--latency-msec=20"], stdout=subprocess.PIPE)
    def stop(*_):
        raise KeyboardInterrupt
    for sig in (signal.SIGINT, signal.SIGTERM):
        signal.signal(sig, stop)
    total = 0
    with open(recording, "wb") as out, open(stamps, "w") as log:
        try:
            while chunk := parec.stdout.read1(65536):
                total += len(chunk)
                out.write(chunk)
                log.write(f"{time.time_ns()} {total} {time.monotonic_ns()}\n")
        except KeyboardInterrupt:
            pass
    parec.terminate()
    parec.wait()


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--heard":
        ns = heard(sys.argv[2], int(sys.argv[3]))
        print("" if ns is None else ns)
    elif len(sys.argv) == 4:
        record(*sys.argv[1:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
