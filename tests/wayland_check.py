#!/usr/bin/env python3
"""Reads a screenshot of weston's output (raw RGB bytes, WIDTHxHEIGHT) for what
a Wayland window of the demo shows, and prints its figures; the status is 1
when the picture is not as it should be. Windows are found by their title bar,
which libdecor's cairo plugin begins with a run of one colour (one for an
active window, one for an inactive one) (its buttons take
the last 96 pixels of the bar, and the title fades out over the 64 before
them), at SCALE output pixels to a window pixel; the window ends where weston's
background begins, pure green (shadowed near the window, never red or blue).

Usage: wayland_check.py SHOT.rgb WIDTHxHEIGHT SCALE what [args]
  bar                prints the title bar's left, top, right and bottom
  title              the title bar's text stays clear of the fade and the buttons
  dialog FACE.rgb FW FH  below the bar, the FW x FH face as FACE.rgb has it, in
                     the middle of the window (the odd pixel on the right), plain
                     face colour either side
  window PW PH       below the bar, a PWxPH picture of the output's own pixels:
                     each of the demo's pixels a SCALE x SCALE block of one colour
  fullscreen PW PH   the picture, PW x PH frame pixels, spans the whole output at
                     a whole factor (black bars aside), every block one colour
"""
import sys

TITLES = ((0x08, 0x07, 0x06), (0x30, 0x30, 0x30))  # the bar of an active window, an inactive one
BUTTONS, FADE = 96, 64  # the buttons' part of the bar, and the fade before it


def load(path, size):
    w, h = (int(v) for v in size.split("x"))
    data = open(path, "rb").read()
    if len(data) != w * h * 3:
        sys.exit(f"{path}: {len(data)} bytes, not {w}x{h} RGB")
    return data, w, h


def background(c):
    return c[0] == 0 and c[2] == 0 and c[1] > 0x20


def title_bar(data, w, h, scale):
    """The bar's left, top, right (exclusive) and bottom (exclusive), or None:
    the first row where the title colour runs for 16 window pixels, 24 rows
    deep, to where the background begins."""
    runs = [bytes(c) * (16 * scale) for c in TITLES]
    for y in range(h):
        found = [data.find(run, y * w * 3, (y + 1) * w * 3) for run in runs]
        found = [i for i in found if i >= 0 and (i - y * w * 3) % 3 == 0]
        if not found:
            continue
        left = min(found)
        left = left // 3 - y * w
        right = left
        while right < w and not background(px(data, w, right, y + 12 * scale)):
            right += 1
        return left, y, right, y + 24 * scale
    return None


def px(data, w, x, y):
    return data[(y * w + x) * 3:(y * w + x) * 3 + 3]


def flat_blocks(data, w, x0, y0, pw, ph, k):
    """How many of the pw x ph k x k blocks from (x0, y0) are not one colour,
    and how many are lit."""
    uneven = lit = 0
    for by in range(ph):
        for bx in range(pw):
            x, y = x0 + bx * k, y0 + by * k
            c = px(data, w, x, y)
            lit += any(c)
            uneven += any(px(data, w, x + i, y + j) != c for j in range(k) for i in range(k))
    return uneven, lit


def main():
    data, w, h = load(sys.argv[1], sys.argv[2])
    scale, what = int(sys.argv[3]), sys.argv[4]
    if what == "fullscreen":
        pw, ph = int(sys.argv[5]), int(sys.argv[6])
        k = min(w // pw, h // ph)
        x0, y0 = (w - pw * k) // 2, (h - ph * k) // 2
        uneven, lit = flat_blocks(data, w, x0, y0, pw, ph, k)
        outside = sum(any(px(data, w, x, y)) for y in range(0, h, 2) for x in range(0, w, 2)
                      if not (x0 <= x < x0 + pw * k and y0 <= y < y0 + ph * k))
        # Spanning: lit pixels reach the picture's left and right quarters, and
        # its top and bottom ones.
        cols = [x for x in range(x0, x0 + pw * k, k) if any(
            any(px(data, w, x, y)) for y in range(y0, y0 + ph * k, 4 * k))]
        rows = [y for y in range(y0, y0 + ph * k, k) if any(
            any(px(data, w, x, y)) for x in range(x0, x0 + pw * k, 4 * k))]
        spans = bool(cols) and cols[0] < x0 + pw * k // 4 and cols[-1] >= x0 + pw * k * 3 // 4 \
            and bool(rows) and rows[0] < y0 + ph * k // 4 and rows[-1] >= y0 + ph * k * 3 // 4
        print(f"fullscreen: picture {pw * k}x{ph * k} at ({x0},{y0}) on a {w}x{h} output, "
              f"{k}x{k} blocks; uneven {uneven} of {pw * ph}, lit {lit}; lit columns "
              f"{cols[0] - x0 if cols else '-'}..{cols[-1] - x0 + k if cols else '-'}, rows "
              f"{rows[0] - y0 if rows else '-'}..{rows[-1] - y0 + k if rows else '-'}; "
              f"lit pixels outside {outside}")
        return 0 if uneven == 0 and lit > 0 and outside == 0 and spans else 1

    bar = title_bar(data, w, h, scale)
    if not bar:
        print(f"{what}: no title bar in the shot")
        return 1
    left, top, right, bottom = bar
    if what == "bar":
        print(left, top, right, bottom)
        return 0
    if what == "dialog":
        face = open(sys.argv[5], "rb").read()
        fw, fh = int(sys.argv[6]), int(sys.argv[7])
        x0 = left + (right - left - fw) // 2
        differ = sum(px(data, w, x0 + x, bottom + y) != face[(y * fw + x) * 3:(y * fw + x) * 3 + 3]
                     for y in range(fh) for x in range(fw))
        margin = [(x, y) for y in range(bottom, bottom + fh)
                  for x in list(range(left, x0)) + list(range(x0 + fw, right))]
        plain = sum(px(data, w, x, y) == bytes((0xC0, 0xC0, 0xC0)) for x, y in margin)
        print(f"dialog: {right - left} wide, the {fw}x{fh} face at {x0 - left} across; "
              f"pixels unlike the face {differ}; margin pixels {len(margin)}, plain {plain}")
        return 0 if differ == 0 and plain == len(margin) else 1
    if what == "title":
        # Text: bright pixels in the bar, left of the buttons.
        text = [x for x in range(left, right - BUTTONS * scale)
                if any(min(px(data, w, x, y)) > 0x60 for y in range(top, bottom))]
        fade = right - (BUTTONS + FADE) * scale
        print(f"title bar {right - left}x{bottom - top} at ({left},{top}); text from "
              f"{text[0] - left if text else '-'} to {text[-1] + 1 - left if text else '-'}, "
              f"the fade from {fade - left}")
        return 0 if text and text[-1] < fade else 1
    if what == "window":
        pw, ph = int(sys.argv[5]), int(sys.argv[6])
        uneven, lit = flat_blocks(data, w, left, bottom, pw, ph, scale)
        print(f"window: {right - left} output pixels wide, picture {pw * scale}x{ph * scale} "
              f"at ({left},{bottom}), {scale}x{scale} blocks; uneven {uneven} of {pw * ph}, "
              f"lit {lit}")
        return 0 if right - left == pw * scale and uneven == 0 and lit > 0 else 1
    sys.exit(f"unknown check {what}")


sys.exit(main())
