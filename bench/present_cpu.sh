#!/usr/bin/env bash
# What a present costs: the demo against the bare SDL loop of bench/bare
# (a 320x240 streaming texture scaled to the same window, paced to the same
# rate), as processor time a frame, the program and the X server together,
# on servers of our own: Xvfb at 1920x1080 (60 Hz reported) and Xorg's dummy
# driver at 1920x1080 and 144 Hz. Both renderers (SDL_RENDER_DRIVER software:
# our own scaler into the window's memory; opengl: Mesa's GL, in software
# here), in the window and fullscreen at each scaling. Then the judder
# figures of the window at each rate the dummy driver can reach: present
# intervals and the step between passes, with their CV.
# Usage: bench/present_cpu.sh [BUILD] [SECONDS] [REPEATS]   (default build, 10 s, 3)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
seconds=${2:-10} repeats=${3:-3}
demo="$build/vellumine" bare="$build/bench/bare_present_loop"
[[ -x $demo && -x $bare ]] || { echo "build the demo and bench/bare_present_loop first"; exit 1; }
source "$root/tests/lib/harness.sh"
source "$root/tests/lib/desktop.sh"
export SDL_AUDIODRIVER=dummy

start_dummy() {
  start_dummy_xorg "$work/xorg.log" "$@" || exit 1
  server=$xorg
}
start_xvfb() {
  start_server "$work/xvfb.log" -screen 0 1920x1080x24
  server=${pids[-1]}
}
stop_server() { kill "$server" 2>/dev/null; wait_exit "$server" 10; }

presents_in() {
  local n
  n=$(grep -vc '^#' "$1" 2>/dev/null)
  echo "${n:-0}"
}
# Runs "$@" with its presents logged to $log; after 2 s of start-up, the
# processor time a frame of it and the server over $seconds, in ms, in $cost,
# and its presents a second in $rate.
measure() {
  local pid c0 c1 s0 s1 n0 n1 t0 t1
  rm -f "$log"
  "$@" >/dev/null 2>&1 &
  pid=$!
  pids+=($pid)
  sleep 2
  c0=$(cpu_ticks $pid) s0=$(cpu_ticks "$server") n0=$(presents_in "$log") t0=$(date +%s%N)
  sleep "$seconds"
  c1=$(cpu_ticks $pid) s1=$(cpu_ticks "$server") n1=$(presents_in "$log") t1=$(date +%s%N)
  kill -TERM $pid 2>/dev/null
  wait_exit $pid 10
  cost=$(awk -v c=$((c1 - c0 + s1 - s0)) -v hz="$clock_ticks" -v n=$((n1 - n0)) \
    'BEGIN { printf "%.2f", (n > 0 ? c / hz * 1000 / n : 0) }')
  rate=$(awk -v n=$((n1 - n0)) -v ns=$((t1 - t0)) 'BEGIN { printf "%.1f", n * 1e9 / ns }')
}
# min / median / max of the arguments.
spread() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { printf "%s / %s / %s", v[1], v[int((NR + 1) / 2)], v[NR] }'; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

log="$work/present.log"
cost_table() {
  local hz=$1 place scaling renderer i demo_cost bare_cost rates d b
  for place in window fullscreen; do
    for scaling in sharp integer nearest; do
      [[ $place == window && $scaling != sharp ]] && continue # the window is a whole multiple
      for renderer in software opengl; do
        demo_cost=() bare_cost=() rates=()
        local bare_args=(--renderer "$renderer" --pace "$hz" --log "$log")
        [[ $place == fullscreen ]] && bare_args+=(--fullscreen)
        [[ $scaling == sharp ]] && bare_args+=(--linear)
        for ((i = 0; i < repeats; ++i)); do
          measure env SDL_RENDER_DRIVER="$renderer" VELLUMINE_PRESENT_LOG="$log" \
            "$demo" --mute "--$place" "--scaling=$scaling"
          demo_cost+=("$cost") rates+=("$rate")
          measure "$bare" "${bare_args[@]}" --seconds $((seconds + 5))
          bare_cost+=("$cost")
        done
        d=$(median "${demo_cost[@]}") b=$(median "${bare_cost[@]}")
        printf '| %s Hz | %s | %s | %s | %s | %s | %s | %s |\n' "$hz" "$place" "$scaling" \
          "$renderer" "$(spread "${demo_cost[@]}")" "$(spread "${bare_cost[@]}")" \
          "$(awk -v d="$d" -v b="$b" 'BEGIN { printf "%.2f", (b > 0 ? d / b : 0) }')" \
          "$(median "${rates[@]}")"
      done
    done
  done
}

echo "Processor time a frame, ms (the program and the X server; min / median / max of $repeats"
echo "runs of $seconds s), and the demo's presents a second:"
echo
echo "| rate | where | scaling | renderer | demo | bare loop | demo / bare | demo presents/s |"
echo "|---|---|---|---|---|---|---|---|"
start_xvfb
cost_table 60
stop_server
start_dummy 1920 1080 1923 1083 144
cost_table 144
stop_server

echo
echo "Judder in the window at each rate (Xorg's dummy driver at 1024x768, no vertical blank):"
for hz in 50 60 75 120 144 240; do
  start_dummy 1024 768 1100 790 "$hz"
  measure env VELLUMINE_PRESENT_LOG="$log" "$demo" --mute --window
  python3 "$root/tests/present_check.py" "$hz Hz" "$log"
  stop_server
done
