#!/usr/bin/env python3
"""Checks that flat areas of a frame keep their colour in the MP4: every pixel
of the PNG's frame (raw RGB, FW x FH) whose 3x3 neighbourhood is all COLOUR is
looked up in the video's frame (raw RGB, VW x VH), where the frame stands at
X0,Y0 in blocks of K pixels, at the block's middle. Of those, 99 % must be
within 3 levels of COLOUR in every channel (the encoder leaves the odd pixel
near an edge further off).
Usage: mp4_colour_check.py FRAME.rgb FW FH VIDEO.rgb VW VH X0 Y0 K RRGGBB..."""
import sys

frame = open(sys.argv[1], "rb").read()
fw, fh = int(sys.argv[2]), int(sys.argv[3])
video = open(sys.argv[4], "rb").read()
vw, vh, x0, y0, k = map(int, sys.argv[5:10])
at = lambda data, w, x, y: data[(y * w + x) * 3:(y * w + x) * 3 + 3]
failed = False
for hex_colour in sys.argv[10:]:
    colour = bytes.fromhex(hex_colour)
    offs = []
    for y in range(1, fh - 1):
        for x in range(1, fw - 1):
            if any(at(frame, fw, x + i, y + j) != colour for i in (-1, 0, 1) for j in (-1, 0, 1)):
                continue
            for j in range(k // 2 - 1, k // 2 + 1):
                for i in range(k // 2 - 1, k // 2 + 1):
                    got = at(video, vw, x0 + x * k + i, y0 + y * k + j)
                    offs.append((max(abs(a - b) for a, b in zip(got, colour)), tuple(got)))
    if not offs:
        print(f"{hex_colour}: no flat area in the frame")
        failed = True
        continue
    offs.sort()
    median, p99, worst = offs[len(offs) // 2], offs[len(offs) * 99 // 100], offs[-1]
    print(f"{hex_colour}: {len(offs)} pixels of flat areas; levels off: median {median[0]} "
          f"(as {median[1]}), 99 % within {p99[0]}, worst {worst[0]} (as {worst[1]})")
    failed |= p99[0] > 3
sys.exit(1 if failed else 0)
