#!/usr/bin/env python3
"""Checks one frame of an MP4, as raw 8-bit grey bytes of WIDTH x HEIGHT: black
(within the encoder's few steps) outside the rectangle X0,Y0-X1,Y1 (inclusive),
lit inside it.
Usage: mp4_frame_check.py FRAME.gray WIDTH HEIGHT X0 Y0 X1 Y1"""
import sys
data = open(sys.argv[1], "rb").read()
w, h, x0, y0, x1, y1 = map(int, sys.argv[2:])
row = lambda y: data[y * w:(y + 1) * w]
col = lambda x: bytes(data[y * w + x] for y in range(h))
# Black outside the rectangle (within the encoder's few steps), lit inside.
outside = max([max(row(y)) for y in range(h) if not y0 <= y <= y1] +
              [max(col(x)) for x in range(w) if not x0 <= x <= x1] + [0])
inside = max(max(row(y)[x0:x1 + 1]) for y in range(y0, y1 + 1))
print(f"outside the rectangle at most {outside}, inside up to {inside}")
sys.exit(0 if outside <= 24 and inside > 24 else 1)
