#!/usr/bin/env bash
# How each size of the device's block rides out a busy machine: on a private
# PulseAudio and a private PipeWire (null sinks, as tests/sound_servers.sh
# starts them), the demo plays SECONDS with VELLUMINE_AUDIO_FRAMES 512, 1024
# and 2048, with no load, with busy loops, or with a build (two compilers of
# the demo's own sources at a time, over and over: work that also waits on
# memory and files), everything pinned to the two CPUs named, as on a
# two-core machine. The sink's monitor is compared with the offline render by
# tests/sound_check.py; the table gives its gaps (how many, how long in all)
# for each run. Run after `make build`.
# Usage: bench/audio_gaps.sh [SECONDS] [SERVERS] [CPUS] [LOADS]
#        (default 60 s, "pulse pipewire", CPUs 0,1, loads "0 2 build": none,
#        two busy loops, the build)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
seconds=${1:-60} servers=${2:-pulse pipewire} cpus=${3:-0,1} busy=${4:-0 2 build}
demo="$build/vellumine"
source "$root/tests/lib/harness.sh"
source "$root/tests/lib/desktop.sh"
[[ -x $demo ]] || { echo "no $demo: make build"; exit 1; }

# Everything from here on, servers and loads included, inherits the CPUs.
taskset -cp "$cpus" $$ >/dev/null || exit 1
(cd "$build" && ./vellumine-capture --seconds $((seconds + 2)) --wav "$work/render.wav") \
  >"$work/capture.out" 2>&1 || { echo "the offline render failed"; exit 1; }
start_server "$work/xvfb.log"
title="Vellumine, Quorb 1999"

# Compiles the demo's sources one after another, for ever.
compile_forever() {
  local flags
  flags="-std=c++20 -O2 -I$root/src $(pkg-config --cflags sdl2 libopenmpt)"
  while :; do
    for f in "$root"/src/*/*.cpp; do
      # shellcheck disable=SC2086
      g++ $flags -c "$f" -o /dev/null 2>/dev/null
    done
  done
}

rows=()
for server in $servers; do
  sound_home "$server" "$DISPLAY"
  case $server in
  pulse) start_pulseaudio "$server" ;;
  pipewire) start_pipewire "$server" ;;
  *) echo "no such server: $server"; exit 1 ;;
  esac || exit 1
  for frames in 512 1024 2048; do
    for n in $busy; do
      loads=()
      if [[ $n == build ]]; then
        load="a build"
        # Each in a process group of its own, which goes whole with its compiler.
        for i in 1 2; do
          setsid bash -c "$(declare -f compile_forever); root='$root' compile_forever" &
          loads+=($!)
          pids+=($!)
        done
      else
        load="$n busy loops"
        for ((i = 0; i < n; i++)); do
          sh -c 'while :; do :; done' &
          loads+=($!)
          pids+=($!)
        done
      fi
      record_sink "$server" "$work/rec.raw"
      export VELLUMINE_AUDIO_FRAMES=$frames
      run_demo "$server" default "$work/demo"
      unset VELLUMINE_AUDIO_FRAMES
      if win=$(DISPLAY=$(home_display "$server") wait_window "$title" 30); then
        sleep "$seconds"
        DISPLAY=$(home_display "$server") press "$win" Escape
      fi
      wait_exit "$started" 10
      sleep 0.5
      stop_recording "$recorder"
      if ((${#loads[@]})); then
        for p in "${loads[@]}"; do kill -- "-$p" 2>/dev/null; done
        wait "${loads[@]}" 2>/dev/null
      fi
      figures=$(python3 "$root/tests/sound_check.py" "$work/render.wav" "$work/rec.raw" | head -1)
      lost=$(grep -c 'audio device lost' "$work/demo.err")
      driver=$(sed -n 's/^\[SND\] output: audio device (\([^)]*\)).*/\1/p' "$work/demo.err")
      echo "$server ${driver:-no device} $frames frames, load $load: $figures, device lost $lost times"
      rows+=("$(printf '%-9s %-11s %6s  %-15s %s' "$server" "${driver:-none}" "$frames" "$load" \
        "$(echo "$figures" | sed -E 's/^seconds ([0-9.]+) identical ([0-9.]+) % largest difference ([^ ]+) gaps ([0-9]+) gap_ms ([0-9]+).*/\1 s, \2 % identical, gaps \4, \5 ms in all/')$( ((lost)) && echo ", device lost")")")
    done
  done
  stop_sound_server "$server"
  stop_bus "$server"
done

echo
echo "CPUs $cpus, $seconds s a run"
printf '%-9s %-11s %6s  %-15s %s\n' server driver frames load "recorded against the render"
printf '%s\n' "${rows[@]}"
