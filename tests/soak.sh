# Soak: 30 minutes of demo in simulated time. After the first pass through
# the demo Space is pressed every 15 s, so every scene is run, left and
# wrapped round many times. The largest resident size may grow by at most
# 1 MB over that of a 220 s run. The sanitizer build checks for leaks in
# sanitizer/soak_leaks.sh instead: its own bookkeeping makes the size
# meaningless there.
# Usage: bash soak.sh BUILD_DIR SOURCE_DIR
set -u
build=$(cd "$1" && pwd)
if grep -q '^VELLUMINE_SANITIZER:.*=address$' "$build/CMakeCache.txt" 2>/dev/null; then
    echo "soak: sanitizer build, the resident size is not measured here"
    exit 0
fi
tool="$build/vellumine-capture"
source "$(dirname "$0")/lib/harness.sh"

# Runs the tool from the build folder, the report into $work/NAME.txt and
# the loaders' lines into $work/NAME.err, and prints its largest resident
# size in KB.
max_rss() {
    (cd "$build" && python3 -c '
import resource, subprocess, sys
name = sys.argv[1]
status = subprocess.run(sys.argv[2:], stdout=open(name + ".txt", "w"),
                        stderr=open(name + ".err", "w")).returncode
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss if status == 0 else "status %d" % status)
' "$@")
}

first_pass=210 # the end screen stands still from 203 s
keys=$(seq -s, -f '%g:space' "$first_pass" 15 1799)
short=$(max_rss "$work/short" "$tool" --seconds 220)
long=$(max_rss "$work/long" "$tool" --seconds 1800 --keys "$keys")
echo "soak: largest resident size $short KB after 220 s, $long KB after 1800 s"
case "$short$long" in
*status*)
    fail "a run failed: $short / $long"
    tail -n 5 "$work/short.err" "$work/long.err"
    ;;
*) [ $((long - short)) -le 1024 ] || fail "the resident size grew by $((long - short)) KB" ;;
esac

# Every scene became current again and again, and the intro came back each time.
for scene in $(seq 0 13); do
    times=$(grep -c "^scene $scene " "$work/long.txt")
    [ "$times" -ge 5 ] || fail "scene $scene became current only $times times"
done
grep -q '^capture: 108000 frames at 60 fps, 1800.000 s of demo$' "$work/long.txt" ||
    fail "the long run did not run 30 minutes: $(grep '^capture' "$work/long.txt")"

finish soak
