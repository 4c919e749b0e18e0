#!/usr/bin/env bash
# How evenly the demo moves at each frame rate, from the capture tool's own
# report over the whole demo: the per-frame song-time step's CV, the strip's
# moves per frame, how long the logo fades, where each scene begins, and the
# hashes. Run after `make build`.
# Usage: bench/motion.sh [BUILD] [CAPTURE OPTION]...   (e.g. --motion=ticks)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
shift || true
capture=$build/vellumine-capture
[[ -x $capture ]] || { echo "no $capture: make build"; exit 1; }
printf '%5s  %-8s  %-9s  %s\n' fps "step CV" "logo fade" "strip moves per frame"
for fps in 20 25 30 50 60 75 120 144 240; do
  report=$(cd "$build" && "$capture" --until-end --fps=$fps "$@" 2>/dev/null)
  cv=$(sed -n 's/^motion: step .* CV \([0-9.]*\) .*/\1/p' <<<"$report")
  moves=$(sed -n 's/^motion: strip moves per pass: \(.*\) (.*/\1/p' <<<"$report")
  logo=$(sed -n 's/^scene 1 (intro logo) begins at .*: \([0-9]*\) frames.*/\1/p' <<<"$report")
  printf '%5s  %-8s  %-9s  %s\n' $fps "$cv" "$(awk -v n="$logo" -v f=$fps 'BEGIN{printf "%.3f s", n/f}')" "$moves"
  sed -n 's/^scene \([0-9]*\) (\([^)]*\)) begins at \([0-9.]*\) s.*/        scene \1 \2 at \3 s/p;
          s/^frames hash/        frames hash/p' <<<"$report" >"${TMPDIR:-/tmp}/motion_$fps.$$"
done
echo
echo "scene begins and hashes, per rate:"
for fps in 20 25 30 50 60 75 120 144 240; do
  echo "  $fps fps:"; cat "${TMPDIR:-/tmp}/motion_$fps.$$"; rm -f "${TMPDIR:-/tmp}/motion_$fps.$$"
done
