# Damaged inputs through the whole program: a seeded set of damaged data.dat
# and kt_ba.xm files, each run in the capture tool for 2 s of demo. Each run
# ends with status 0, or with status 1 and the tool's message; never with a
# signal, a hang or a sanitizer report. Two runs at a time.
# Usage: bash damaged_inputs.sh BUILD_DIR SOURCE_DIR [SEED]
set -u
build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
seed=${3:-19}
tool="$build/vellumine-capture"
packs=156
songs=36
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$source_dir/tests/sanitizer/damage.py" "$seed" "$build/data.dat" "$build/kt_ba.xm" \
    "$work/cases" "$packs" "$songs" >"$work/plan.txt" || { echo "FAIL: the generator"; exit 1; }

# One case: the tool from the case's folder. The sanitizer options of the
# environment pass on unchanged; a run over 60 s counts as a hang.
run_case() {
    cd "$1" && timeout -k 5 60 "$tool" --seconds 2 >out.txt 2>err.txt
    echo $? >status.txt
}
export -f run_case
export tool
ls -d "$work"/cases/* | xargs -P 2 -I{} bash -c 'run_case {}'

failures=0 ok=0 refused=0
while read -r case file kind region where; do
    dir="$work/cases/$case"
    status=$(cat "$dir/status.txt")
    what="$case ($file, $kind in the $region, $where)"
    if grep -qE 'Sanitizer|runtime error:' "$dir/err.txt"; then
        echo "FAIL: $what: sanitizer report"
        head -n 30 "$dir/err.txt"
        failures=$((failures + 1))
    elif [ "$status" = 0 ]; then
        ok=$((ok + 1))
    elif [ "$status" = 1 ] && grep -q '^vellumine-capture: .' "$dir/err.txt"; then
        refused=$((refused + 1))
    else
        case $status in
        124 | 137) why="hung" ;;
        1) why="status 1 without a message" ;;
        *) why="status $status" ;;
        esac
        echo "FAIL: $what: $why"
        tail -n 10 "$dir/err.txt"
        failures=$((failures + 1))
    fi
done <"$work/plan.txt"

echo "damaged inputs (seed $seed): $packs packs and $songs songs; $ok ran, $refused refused with a message, $failures failed"
exit $((failures > 0))
