"""icon_check.py XPROP_ICON RGBA: whether a window's _NET_WM_ICON, as
`xprop -notype -f _NET_WM_ICON 32c ' = $0+' _NET_WM_ICON` prints it, holds
the same pixels as the raw RGBA bytes of the icon file (ImageMagick's
RGBA:). Prints what differs and exits 1 when they are not the same."""
import sys

numbers = [int(v) for v in open(sys.argv[1]).read().split("=", 1)[1].replace(",", " ").split()]
width, height = numbers[0], numbers[1]
argb = numbers[2 : 2 + width * height]
rgba = open(sys.argv[2], "rb").read()
want = [rgba[i + 3] << 24 | rgba[i] << 16 | rgba[i + 1] << 8 | rgba[i + 2] for i in range(0, len(rgba), 4)]
# A fully transparent pixel has no colour to compare.
bad = sum(1 for a, b in zip(argb, want) if a != b and (a >> 24 or b >> 24))
if len(argb) != len(want) or bad:
    print(f"{width}x{height}: {len(argb)} pixels against {len(want)}, {bad} differ")
    sys.exit(1)
