#!/usr/bin/env bash
# The Debian package: built with CPack into a temporary folder, its control
# fields and contents checked, lintian run on it (any error or warning
# fails), then unpacked into a temporary root
# (dpkg-deb -x) and run from an unrelated folder: the packaged capture gives
# the build tree's frames, and `vellumine --version` answers.
# Usage: bash deb.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
source "$(dirname "$0")/lib/harness.sh"

for tool in cpack dpkg-deb dpkg-shlibdeps lintian; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps)"; exit 1; }
done

# Whoever makes the package is its maintainer, by Debian's variables.
export DEBFULLNAME="Package Check" DEBEMAIL="package-check@deb-test.invalid"
(cd "$build" && cpack -G DEB -B "$work/pkg") >"$work/cpack.log" 2>&1 ||
  { echo "FAIL: cpack: $(tail -5 "$work/cpack.log")"; exit 1; }
debs=("$work"/pkg/vellumine_*_amd64.deb)
[[ ${#debs[@]} == 1 && -f ${debs[0]} ]] || { echo "FAIL: no vellumine_<version>_amd64.deb: $(ls "$work/pkg")"; exit 1; }
deb=${debs[0]}

# --- control fields ---
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == vellumine ]] || fail "Package: $(field Package)"
[[ $(field Architecture) == amd64 ]] || fail "Architecture: $(field Architecture)"
version=$(field Version)
[[ $(basename "$deb") == "vellumine_${version}_amd64.deb" ]] || fail "file name $(basename "$deb") for version $version"
# Depends comes from the shared libraries the programs link.
depends=$(field Depends)
for lib in libsdl2 libopenmpt libpng16 zlib1g libc6 libstdc++6; do
  [[ $depends == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done

# --mp4 needs ffmpeg; the package says so without pulling it in.
[[ $(field Suggests) == *ffmpeg* || $(field Recommends) == *ffmpeg* ]] ||
  fail "neither Suggests nor Recommends names ffmpeg"

# --- contents: everything under /usr ---
dpkg-deb -c "$deb" | awk '{print $6}' >"$work/contents.txt"
for f in ./usr/bin/vellumine ./usr/bin/vellumine-capture ./usr/bin/vellumine-pack \
  ./usr/bin/vellumine-image ./usr/share/vellumine/data.dat ./usr/share/vellumine/kt_ba.xm \
  ./usr/share/man/man6/vellumine.6.gz \
  ./usr/share/man/man1/vellumine-capture.1.gz ./usr/share/man/man1/vellumine-pack.1.gz \
  ./usr/share/man/man1/vellumine-image.1.gz ./usr/share/doc/vellumine/copyright; do
  grep -qxF "$f" "$work/contents.txt" || fail "the package lacks $f"
done
# The desktop entry, the metainfo and the icons go by one name.
id=$(sed -n 's|^\./usr/share/applications/\(.*\)\.desktop$|\1|p' "$work/contents.txt")
[[ -n $id ]] || fail "no desktop entry"
for f in "./usr/share/metainfo/$id.metainfo.xml" "./usr/share/icons/hicolor/256x256/apps/$id.png"; do
  grep -qxF "$f" "$work/contents.txt" || fail "the package lacks $f"
done
[[ $(field Maintainer) == "$DEBFULLNAME <$DEBEMAIL>" ]] || fail "Maintainer: $(field Maintainer)"
# No address that leads nowhere: a home page only where the build names one.
homepage=$(sed -n 's/^VELLUMINE_HOMEPAGE:STRING=//p' "$build/CMakeCache.txt")
[[ $(field Homepage) == "$homepage" ]] || fail "Homepage: '$(field Homepage)', the build names '$homepage'"
grep -v '^\./usr/' "$work/contents.txt" | grep -vqx '\./' && fail "files outside /usr"

# --- lintian: no error and no warning ---
# Its notes (I:, P:) and tags overridden with a reason (O:) are allowed.
lintian --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>"$work/lintian.err"
[[ -s $work/lintian.err ]] && grep -v 'root privileges' "$work/lintian.err" | grep -q . &&
  fail "lintian: $(cat "$work/lintian.err")"
grep -E '^[EW]: ' "$work/lintian.txt" >"$work/lintian.bad" && fail "lintian: $(cat "$work/lintian.bad")"

# --- unpacked and run from elsewhere ---
dpkg-deb -x "$deb" "$work/root" || { echo "FAIL: dpkg-deb -x"; exit 1; }
zcat "$work/root/usr/share/doc/vellumine/changelog.gz" | grep -qF -- " -- $DEBFULLNAME <$DEBEMAIL>  " ||
  fail "the changelog is not signed by the maintainer: $(zcat "$work/root/usr/share/doc/vellumine/changelog.gz" | tail -1)"
mkdir -p "$work/elsewhere"
cd "$work/elsewhere" || exit 1
got=$("$work/root/usr/bin/vellumine" --version | head -1)
[[ $got == "vellumine $version" ]] || fail "--version printed '$got', the package is $version"
same_frames_as_build "$work/root/usr/bin/vellumine-capture" "$work/deb.err" \
  "the packaged capture" package

finish deb
