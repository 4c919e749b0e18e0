# Sourced by the scripted tests. It gives $work, a scratch folder that goes
# when the test ends, together with every process whose id the test adds to
# $pids; fail, which says what went wrong and counts it in $fails; and
# finish NAME, which ends the test with its summary and status.
work=$(mktemp -d)
pids=()
fails=0
fail() {
  echo "FAIL: $*"
  fails=$((fails + 1))
}
cleanup() {
  if ((${#pids[@]})); then
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    sleep 0.2
    for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done
  fi
  rm -rf "$work"
}
trap cleanup EXIT
finish() {
  ((fails == 0)) && echo "$1: all checks passed"
  exit $((fails > 0))
}

# Makes a folder under $1 whose path is at least 300 characters long, with
# spaces and letters beyond ASCII in every component it adds; prints it.
long_folder() {
  local path=$1
  while ((${#path} < 300)); do path+="/Mapp med ÅÄÖ och mellanslag"; done
  mkdir -p "$path" && echo "$path"
}

# The first 3 s from the build tree's capture tool ($build) and from another
# copy's must show the same frames. Arguments: the copy's vellumine-capture,
# the file its errors go to, how a failure names its run, and the copy.
same_frames_as_build() {
  local tool=$1 errors=$2 run=$3 copy=$4 build_hash copy_hash
  (cd "$build" && ./vellumine-capture --seconds 3) >"$work/build.txt" 2>/dev/null ||
    fail "the build tree's capture failed"
  "$tool" --seconds 3 >"$work/copy.txt" 2>"$errors" || fail "$run failed: $(tail -2 "$errors")"
  build_hash=$(grep '^frames hash' "$work/build.txt")
  copy_hash=$(grep '^frames hash' "$work/copy.txt")
  [[ -n $build_hash && $build_hash == "$copy_hash" ]] ||
    fail "hashes differ: build '$build_hash', $copy '$copy_hash'"
}
