# The assets tool letters the pictures from the faces in assets/fonts alone:
# it links no font library, opens no font of the system, and two runs (one
# of them the build's own) give the same pack, song and icons byte for byte.
# Usage: bash own_letters.sh BUILD_DIR SOURCE_DIR
set -u
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
tool="$build/vellumine-assets"
source "$(dirname "$0")/lib/harness.sh"

# --- no font library among the tool's own libraries ---
needed=$(readelf -d "$tool" | awk '/\(NEEDED\)/ {print $NF}')
[ -n "$needed" ] || fail "readelf lists no libraries of $tool"
if grep -Eiq 'freetype|fontconfig|harfbuzz|pango' <<<"$needed"; then
  fail "the tool links a font library: $(grep -Ei 'freetype|fontconfig|harfbuzz|pango' <<<"$needed" | tr '\n' ' ')"
fi

# --- every file the tool opens while it draws everything ---
# (cairo's own libraries load libfontconfig; loading it reads no font.)
mkdir -p "$work/a" "$work/b"
# The leak checker cannot run under ptrace: the sanitizer build's traced run goes without it.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
  strace -f -qq -e trace=open,openat,openat2 -o "$work/trace" \
  "$tool" --data "$work/a/data" --song "$work/a/kt_ba.xm" --icons "$work/a/icons" \
  2>"$work/a.err" || fail "the traced run failed: $(tail -1 "$work/a.err")"
grep -q "$source/assets/fonts/display.glyphs" "$work/trace" &&
  grep -q "$source/assets/fonts/text-10.glyphs" "$work/trace" &&
  grep -q "$source/assets/fonts/text-13.glyphs" "$work/trace" ||
  fail "the trace does not show the faces being read (is strace working?)"
fonts=$(grep -E '/usr/share/fonts|/usr/local/share/fonts|/etc/fonts|fontconfig|\.(ttf|otf|pfb|pcf)(\.gz)?"' \
  "$work/trace" | grep -Ev '/lib[^"]*\.so(\.[0-9]+)*"')
[ -z "$fonts" ] || fail "the tool opened font files: $(head -3 <<<"$fonts")"

# --- the same bytes again, and as the build made them ---
"$tool" --data "$work/b/data" --song "$work/b/kt_ba.xm" --icons "$work/b/icons" 2>"$work/b.err" ||
  fail "the second run failed: $(tail -1 "$work/b.err")"
diff -r "$work/a" "$work/b" >/dev/null || fail "two runs differ: $(diff -rq "$work/a" "$work/b" | head -3)"
diff -r "$work/a/data" "$build/data" >/dev/null || fail "the run differs from the build's data/"
cmp -s "$work/a/kt_ba.xm" "$build/kt_ba.xm" || fail "the run's song differs from the build's"
"$build/vellumine-pack" build "$work/a/data" "$work/a.dat" || fail "packing the run's data/"
cmp -s "$work/a.dat" "$build/data.dat" || fail "the run's pack differs from the build's data.dat"

# --- with the system's fonts hidden, where a mount namespace may be made ---
if [ -d /usr/share/fonts ] && unshare --mount true 2>/dev/null; then
  mkdir -p "$work/c"
  unshare --mount sh -c 'mount -t tmpfs none /usr/share/fonts &&
    exec "$0" --data "$1/data" --song "$1/kt_ba.xm" --icons "$1/icons"' "$tool" "$work/c" \
    2>"$work/c.err" || fail "with /usr/share/fonts empty the tool failed: $(tail -1 "$work/c.err")"
  diff -r "$work/a" "$work/c" >/dev/null || fail "with /usr/share/fonts empty the bytes differ"
else
  echo "note: no mount namespace here to hide /usr/share/fonts; the trace above stands for it"
fi

# --- the icon set: each size square, with alpha, and the SVG beside them ---
for s in 16 24 32 48 64 128 256; do
  f="$work/a/icons/${s}x${s}/apps/vellumine.png"
  [ "$(identify -format '%w %h %A' "$f" 2>/dev/null)" = "$s $s True" ] ||
    [ "$(identify -format '%w %h %A' "$f" 2>/dev/null)" = "$s $s Blend" ] ||
    fail "$f is not a ${s}x${s} picture with alpha: $(identify -format '%w %h %A' "$f" 2>&1)"
done
svg="$work/a/icons/scalable/apps/vellumine.svg"
grep -q 'viewBox="0 0 256 256"' "$svg" || fail "the SVG icon has no 256 x 256 view box"
python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' "$svg" ||
  fail "the SVG icon is not well-formed XML"
[ "$(find "$work/a/icons" -type f | wc -l)" = 8 ] || fail "the icon set is not 7 PNGs and an SVG"

finish own_letters
