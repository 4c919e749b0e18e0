# Start-up short of memory: the capture tool (the demo's own start-up,
# headless) under an address-space limit (prlimit, from util-linux) rising in
# steps of 256 KB from below what the program's libraries need to where a run
# succeeds. Each limit the program starts under must end with status 0, or
# with status 1 and a message; never with a signal. Some of the limits must
# end in a loader's message naming what it could not load.
# The sanitizer build cannot run under a small limit at all: it skips.
# Usage: bash low_memory.sh BUILD_DIR SOURCE_DIR
set -u
build=$(cd "$1" && pwd)
if grep -q '^VELLUMINE_SANITIZER:.*=address$' "$build/CMakeCache.txt" 2>/dev/null; then
    echo "low memory: the sanitizer build cannot run under an address-space limit"
    exit 0
fi
command -v prlimit >/dev/null || { echo "FAIL: prlimit (util-linux) is not installed"; exit 1; }
tool="$build/vellumine-capture"
err=$(mktemp)
trap 'rm -f "$err"' EXIT
failures=0 started=0 named=0 passed=0

kb=16384
while [ "$kb" -le 262144 ] && [ "$passed" -lt 3 ]; do
    (cd "$build" && prlimit --as=$((kb * 1024)) "$tool" --seconds 0.5 >/dev/null 2>"$err")
    status=$?
    message=$(grep '^vellumine-capture: ' "$err" | tail -n 1)
    if [ "$status" = 127 ] && grep -qE 'error while loading shared libraries|^Fatal glibc error: cannot allocate memory' "$err"; then
        : # the system's loader gave up before the program began
    elif [ "$status" = 0 ]; then
        started=$((started + 1)) passed=$((passed + 1))
    elif [ "$status" = 1 ] && [ -n "$message" ]; then
        started=$((started + 1)) passed=0
        if echo "$message" | grep -qE 'Unable to (load|shrink) .*(files|kt_ba\.xm)'; then
            named=$((named + 1))
        fi
    else
        echo "FAIL: at $kb KB: status $status, ${message:-no message}"
        tail -n 5 "$err"
        failures=$((failures + 1))
    fi
    kb=$((kb + 256))
done

echo "low memory: $started limits up to $((kb - 256)) KB started, $named ended naming what they could not load"
[ "$passed" -ge 3 ] || { echo "FAIL: no run succeeded under 256 MB"; failures=$((failures + 1)); }
[ "$named" -gt 0 ] || { echo "FAIL: no limit ended in a loader's message"; failures=$((failures + 1)); }
exit $((failures > 0))
