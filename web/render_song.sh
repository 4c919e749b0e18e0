#!/usr/bin/env bash
# The song as the page plays it: the native build's capture tool renders one
# pass of kt_ba.xm with the real player while it writes the song's position
# track, and ffmpeg makes Opus in WebM of it, which current browsers play.
# A pass a second is enough: only the song counts. The tool's own lines are
# shown only when it fails.
# Usage: render_song.sh NATIVE_BUILD OUT_DIR
set -euo pipefail
native=$1 out=$2
log="$out/kt_ba.log"
if ! "$native/vellumine-capture" --data "$native" --fps 1 --song-table "$out/kt_ba.pos" \
  --wav "$out/kt_ba.wav" >"$log" 2>&1; then
  cat "$log"
  exit 1
fi
ffmpeg -hide_banner -loglevel error -y -i "$out/kt_ba.wav" -c:a libopus -b:a 96k \
  -fflags +bitexact -flags:a +bitexact -map_metadata -1 "$out/kt_ba.webm"
rm -f "$out/kt_ba.wav" "$log"
