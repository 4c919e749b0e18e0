# No output of any tool is redirected by someone else's link in a shared
# folder: a link planted by another user (nobody) in a sticky world-writable
# folder is refused, where the kernel's fs.protected_symlinks would refuse it,
# for every output of every tool, and the file it points at keeps its bytes;
# the links the kernel would follow are followed. Needs root to act as
# nobody; skipped (77) without.
# Usage: bash planted_links.sh BUILD_DIR SOURCE_DIR
set -u
build=$(cd "$1" && pwd)
source "$(dirname "$0")/lib/harness.sh"
if [[ $(id -u) != 0 ]] || ! command -v setpriv >/dev/null || ! id nobody >/dev/null 2>&1; then
    echo "planted_links: skipped: needs root and setpriv to plant links as nobody"
    exit 77
fi
nobody=$(id -u nobody)
as() { # user, then the command
    local user=$1
    shift
    setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups "$@"
}
chmod 755 "$work"
shared=$work/shared && mkdir -m 1777 "$shared"
private=$work/private && mkdir -m 700 "$private"
reason="a symbolic link in a shared folder, owned by someone else"

# Plants name in the shared folder as nobody, pointing at the private victim.
plant() {
    rm -rf "${shared:?}/$1"
    echo secret >"$private/victim"
    chmod 600 "$private/victim"
    as nobody ln -s "${2:-$private/victim}" "$shared/$1"
}

# name, then the command; the command writes $shared/name (or a file in it).
refused() {
    local what=$1 file=$2
    shift 2
    local before
    before=$(ls -AR "$private")
    "$@" >/dev/null 2>"$work/err"
    local got=$?
    [[ $got == 1 ]] || fail "$what: status $got, not 1"
    grep -qxF "$(basename "$1"): cannot write $file: $reason" "$work/err" ||
        fail "$what: said $(grep -v '^\[' "$work/err" | tail -2)"
    cmp -s "$private/victim" <(echo secret) || fail "$what: the victim was written"
    [[ $(ls -AR "$private") == "$before" ]] || fail "$what: left $(ls -AR "$private")"
    [[ -z $(ls -A "$shared" | grep -v '^[^.]') ]] || fail "$what: left $(ls -A "$shared")"
}

cd "$build" || exit 1
cap=(./vellumine-capture --data "$build")
png=images/pendo.pcx
plant a.wav && refused "capture --wav" "$shared/a.wav" "${cap[@]}" --seconds 1 --wav "$shared/a.wav"
plant t.pos && refused "capture --song-table" "$shared/t.pos" "${cap[@]}" --fps 1 --song-table "$shared/t.pos"
if command -v ffmpeg >/dev/null; then
    plant m.mp4 && refused "capture --mp4" "$shared/m.mp4" "${cap[@]}" --seconds 1 --fps 10 --mp4 "$shared/m.mp4"
fi
# A folder link is refused as well, before the run, and no folder is made
# through one.
mkdir -p "$private/shots" && chmod 700 "$private/shots"
plant shots "$private/shots"
refused "capture --png into a planted folder" "$shared/shots" \
    "${cap[@]}" --seconds 0.05 --png "$shared/shots"
refused "capture --frames-at into a planted folder" "$shared/shots" \
    "${cap[@]}" --frames-at 0.1 --png "$shared/shots"
refused "capture --png below a planted folder" "$shared/shots/new/er" \
    "${cap[@]}" --frames-at 0.1 --png "$shared/shots/new/er"
rm -rf "${private:?}/shots"
plant d.dat && refused "pack build" "$shared/d.dat" ./vellumine-pack build data "$shared/d.dat"
plant p.pcx && refused "pack extract" "$shared/p.pcx" ./vellumine-pack extract data.dat $png "$shared/p.pcx"
plant p.png && refused "image" "$shared/p.png" ./vellumine-image data.dat:$png "$shared/p.png"
# Through a planted link to a folder further up the path, and a chain whose
# second link is planted.
plant up "$private"
refused "a planted folder on the way" "$shared/up/victim" ./vellumine-pack extract data.dat $png "$shared/up/victim"
ln -s "$shared/p.pcx" "$work/mine.pcx"
plant p.pcx
refused "my link to a planted link" "$work/mine.pcx" ./vellumine-pack extract data.dat $png "$work/mine.pcx"
rm -f "$work/mine.pcx"

# The kernel's rule, case by case: the folder's mode and owner, the link's
# owner; whether the link is followed. The link points at a file of root's.
./vellumine-pack extract data.dat $png "$work/want.pcx"
followed() { # folder mode, folder owner, link owner, yes or no
    local mode=$1 owner=$2 linker=$3 want=$4 dir=$work/case
    rm -rf "$dir" && mkdir "$dir" && chown "$owner" "$dir" && chmod "$mode" "$dir"
    echo old >"$private/target" && chmod 644 "$private/target"
    as "$linker" ln -s "$private/target" "$dir/out.pcx" 2>/dev/null ||
        { ln -s "$private/target" "$dir/out.pcx" && chown -h "$linker" "$dir/out.pcx"; }
    ./vellumine-pack extract data.dat $png "$dir/out.pcx" 2>"$work/err"
    local got=$?
    local what="folder $mode of $owner, link of $linker"
    if [[ $want == yes ]]; then
        [[ $got == 0 ]] && cmp -s "$private/target" "$work/want.pcx" ||
            fail "$what: not followed (status $got: $(cat "$work/err"))"
        [[ -L $dir/out.pcx ]] || fail "$what: the link was replaced"
    else
        [[ $got == 1 ]] && grep -qF "$reason" "$work/err" || fail "$what: status $got: $(cat "$work/err")"
        cmp -s "$private/target" <(echo old) || fail "$what: the target was written"
    fi
}
followed 1777 root nobody no
followed 1777 root root yes      # one's own link
followed 1777 nobody nobody yes  # the folder owner's link
followed 1733 root nobody no     # writable and searchable by all, not readable
followed 0777 root nobody yes    # not sticky
followed 1775 root nobody yes    # sticky, not world-writable
followed 0755 nobody nobody yes  # someone else's folder
[[ $nobody != 0 ]] || fail "nobody is root"

finish planted_links
