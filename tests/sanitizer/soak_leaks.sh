# The soak's leak half, in the sanitizer build: the first pass through the
# demo, then Space every 2.5 s until every scene has been left and the intro
# has come round again. At its exit the leak checker must find nothing, and
# no other sanitizer report may show. (The resident-size half, 30 minutes of
# demo, runs in the other builds: tests/soak.sh.)
# Usage: bash soak_leaks.sh BUILD_DIR SOURCE_DIR
set -u
build=$(cd "$1" && pwd)
source "$(dirname "$0")/../lib/harness.sh"

keys=$(seq -s, -f '%g:space' 205 2.5 242)
# The environment's sanitizer options pass on; leaks must be looked for.
case "${ASAN_OPTIONS:-}" in
*detect_leaks=0*) fail "ASAN_OPTIONS switches the leak checker off: ${ASAN_OPTIONS}" ;;
esac
(cd "$build" && ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" ./vellumine-capture \
    --seconds 245 --keys "$keys" >"$work/report.txt" 2>"$work/err.txt")
status=$?
[ "$status" = 0 ] || fail "the run ended with status $status"
if grep -qE 'Sanitizer|runtime error:' "$work/err.txt"; then
    fail "sanitizer report:"
    grep -A 20 -E 'ERROR|runtime error:' "$work/err.txt" | head -n 60
fi
for scene in $(seq 0 13); do
    grep -q "^scene $scene " "$work/report.txt" || fail "scene $scene never became current"
done
[ "$(grep -c '^scene 0 ' "$work/report.txt")" -ge 2 ] || fail "the intro did not come round again"

finish "soak leaks"
