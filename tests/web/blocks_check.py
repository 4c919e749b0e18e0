"""How evenly a screenshot of the page shows its picture: the screenshot
(the page's whole viewport) against the picture itself at its own size, both
PNG, read through ImageMagick. The picture is laid out as the page lays it
out (the largest whole factor for integer, the fit for sharp and nearest,
centred). For every lit picture pixel with dark pixels left and right, its
width on the screen is the brightness it puts on its screen row, over its own:
one size for all in equal blocks, two sizes side by side in uneven ones.
  integer: every block of k x k screen pixels is its picture pixel's colour,
           nothing is lit outside the picture, every width is k;
  sharp:   each block's centre is its picture pixel's colour within a
           quarter of the range (at a scale just above a whole factor the
           smoothing reaches the centre's pixel), nothing is lit outside, and
           the widths differ by at most 0.35 px and are the scale's on
           average, within 0.25 px;
  nearest: the figures only (its blocks are of two sizes by design).
Prints the figures; status 1 where the mode's check fails.
Usage: blocks_check.py SCREENSHOT PICTURE integer|sharp|nearest [NAME]"""
import math
import subprocess
import sys


def read(path):
    size = subprocess.run(["identify", "-format", "%w %h", path], check=True,
                          capture_output=True, text=True).stdout.split()
    w, h = int(size[0]), int(size[1])
    data = subprocess.run(["convert", path, "-alpha", "off", "rgb:-"], check=True,
                          capture_output=True).stdout
    return w, h, data


def main():
    shot, picture, mode = sys.argv[1:4]
    name = sys.argv[4] if len(sys.argv) > 4 else mode
    W, H, S = read(shot)
    pw, ph, P = read(picture)
    spx = lambda x, y: S[(y * W + x) * 3:(y * W + x) * 3 + 3]
    ppx = lambda x, y: P[(y * pw + x) * 3:(y * pw + x) * 3 + 3]
    luma = lambda c: 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]
    scale = min(W / pw, H / ph)
    k = max(1, math.floor(scale))
    if mode == "integer":
        scale = k
    w, h = max(1, round(pw * scale)), max(1, round(ph * scale))
    x0, y0 = (W - w) // 2, (H - h) // 2
    inside = lambda x, y: x0 <= x < x0 + w and y0 <= y < y0 + h
    outside = sum(luma(spx(x, y)) > 16 for y in range(0, H, 2) for x in range(0, W, 2)
                  if not inside(x, y))
    # Block centres: the screen pixel nearest each picture pixel's centre.
    off = 0
    for y in range(ph):
        sy = y0 + min(h - 1, int(scale * (y + 0.5)))
        for x in range(pw):
            sx = x0 + min(w - 1, int(scale * (x + 0.5)))
            off += any(abs(a - b) > (64 if mode == "sharp" else 8)
                       for a, b in zip(spx(sx, sy), ppx(x, y)))
    uneven = 0
    if mode == "integer":
        for y in range(ph):
            for x in range(pw):
                c = ppx(x, y)
                uneven += any(spx(x0 + x * k + i, y0 + y * k + j) != c
                              for j in range(k) for i in range(k))
    widths = []
    for y in range(ph):
        sy = y0 + min(h - 1, int(scale * (y + 0.5)))
        for x in range(1, pw - 1):
            v = luma(ppx(x, y))
            if v < 128 or luma(ppx(x - 1, y)) > 16 or luma(ppx(x + 1, y)) > 16:
                continue
            a, b = x0 + math.floor(scale * (x - 0.5)), x0 + math.ceil(scale * (x + 1.5))
            widths.append(sum(luma(spx(sx, sy)) for sx in range(max(a, 0), min(b, W))) / v)
    if not widths:
        print(f"{name}: FAIL: the picture has no lit pixel between dark ones")
        return 1
    mean = sum(widths) / len(widths)
    spread = max(widths) - min(widths)
    print(f"{name}: {mode} in a {W}x{H} view: picture {w}x{h} at ({x0},{y0}), scale "
          f"{scale:.4f}; one-pixel stems {len(widths)}: {min(widths):.2f} to {max(widths):.2f} "
          f"px wide (mean {mean:.2f}, spread {spread:.2f}); block centres off {off} of "
          f"{pw * ph}" + (f"; uneven {k}x{k} blocks {uneven}" if mode == "integer" else "") +
          f"; lit pixels outside {outside}")
    if mode == "integer":
        good = uneven == 0 and outside == 0 and spread < 0.05
    elif mode == "sharp":
        good = off == 0 and outside == 0 and spread <= 0.35 and abs(mean - scale) <= 0.25
    else:
        good = True
    if not good:
        print(f"{name}: FAIL: the {mode} picture is not as it should be")
    return 0 if good else 1


sys.exit(main())
