#!/usr/bin/env python3
"""Checks a 1920x1080 root screenshot, as raw RGB bytes, for how the demo's
320x240 picture is scaled: integer (4 times, 1280x960 in the middle, every 4x4
block one colour, black all round) or sharp (4.5 times, filling the height,
each block flat round its centre and the seams between smoothed).
Usage: screen_check.py SHOT.rgb integer|sharp"""
import sys
data = open(sys.argv[1], "rb").read()
W, H = 1920, 1080
if len(data) != W * H * 3:
    sys.exit(f"screenshot is {len(data)} bytes, not {W}x{H}")
px = lambda x, y: data[(y * W + x) * 3:(y * W + x) * 3 + 3]
if sys.argv[2] == "integer":
    x0, y0, w, h = 320, 60, 1280, 960
    outside = sum(any(px(x, y)) for y in range(0, H, 2) for x in range(0, W, 2)
                  if not (x0 <= x < x0 + w and y0 <= y < y0 + h))
    uneven = lit = 0
    for by in range(y0, y0 + h, 4):
        for bx in range(x0, x0 + w, 4):
            c = px(bx, by)
            lit += any(c)
            uneven += any(px(bx + i, by + j) != c for j in range(4) for i in range(4))
    print(f"integer: picture {w}x{h} at ({x0},{y0}); lit blocks {lit} of {w * h // 16}; "
          f"uneven 4x4 blocks {uneven}; lit pixels outside {outside}")
    sys.exit(0 if uneven == 0 and outside == 0 and lit > 0 else 1)
# sharp: 320x240 at 4.5 times in 1440x1080 from x=240; each picture pixel's
# centre and the pixels beside it sample inside its 4x4 block.
x0, w = 240, 1440
off = flat_lit = seams = 0
for i in range(240):
    y = round(4.5 * i + 1.75)
    for j in range(320):
        x = x0 + round(4.5 * j + 1.75)
        c = px(x, y)
        flat_lit += any(c)
        off += any(px(x + dx, y + dy) != c for dx, dy in ((-1, 0), (1, 0), (0, -1), (0, 1)))
        # Between two blocks of different colours, the seam is smoothed:
        # some pixel there is neither (nearest scaling has none).
        if j < 319:
            x1 = x0 + round(4.5 * (j + 1) + 1.75)
            n = px(x1, y)
            if n != c:
                seams += any(px(s, y) not in (c, n) for s in range(x + 1, x1))
outside = sum(any(px(x, y)) for y in range(0, H, 2) for x in list(range(0, x0)) + list(range(x0 + w, W)))
print(f"sharp: picture {w}x{H} at ({x0},0); block centres not flat {off} of 76800 "
      f"(lit {flat_lit}); smoothed seams {seams}; lit pixels outside {outside}")
sys.exit(0 if off == 0 and outside == 0 and flat_lit > 0 and seams > 0 else 1)
