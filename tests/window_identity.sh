#!/usr/bin/env bash
# The desktop knows the demo's windows: on a private X server, the setup
# dialog and the demo window carry the class of the desktop entry (WM_CLASS
# both parts, the entry's file name and its StartupWMClass) and the package's
# icon in _NET_WM_ICON, pixel for pixel the installed PNG of that size; on a
# private weston, the demo's window has that name as its app_id.
# Every wait is bounded; leftovers are killed.
# Usage: bash window_identity.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
source "$(dirname "$0")/lib/harness.sh"
source "$(dirname "$0")/lib/desktop.sh"
out="$build/test-output/window_identity"
rm -rf "$out"
mkdir -p "$out"

for tool in Xvfb xprop xwininfo xdotool convert python3; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps)"; exit 1; }
done
entries=("$build"/dist/*.desktop)
[[ ${#entries[@]} == 1 && -f ${entries[0]} ]] || { echo "FAIL: no one desktop entry in $build/dist"; exit 1; }
id=$(basename "${entries[0]}" .desktop)
startup=$(sed -n 's/^StartupWMClass=//p' "${entries[0]}")
[[ $startup == "$id" ]] || fail "StartupWMClass is '$startup', the entry is $id.desktop"
icon_name=$(sed -n 's/^Icon=//p' "${entries[0]}")
[[ $icon_name == "$id" ]] || fail "Icon is '$icon_name', the entry is $id.desktop"

start_server "$out/xvfb.log"
export SDL_AUDIODRIVER=dummy
# A class the user sets stands over the program's own: left unset here.
unset SDL_VIDEO_X11_WMCLASS SDL_VIDEO_WAYLAND_WMCLASS

# The window's _NET_WM_ICON against the installed icon of the same size:
# both as rows of ARGB numbers.
check_window() { # window id, what it is
  local win=$1 what=$2
  xprop -id "$win" WM_CLASS >"$out/$what.class" 2>&1
  [[ $(cat "$out/$what.class") == "WM_CLASS(STRING) = \"$id\", \"$id\"" ]] ||
    fail "the $what's class: $(cat "$out/$what.class")"
  xprop -id "$win" -notype -f _NET_WM_ICON 32c ' = $0+\n' _NET_WM_ICON >"$out/$what.icon" 2>&1
  local size
  size=$(awk -F'[=,]' 'NR == 1 && NF > 3 { print $2 + 0 "x" $3 + 0 }' "$out/$what.icon")
  if [[ -z $size ]]; then
    fail "the $what has no _NET_WM_ICON: $(head -c 200 "$out/$what.icon")"
    return
  fi
  local png="$build/dist/icons/${size}/apps/$id.png"
  [[ -f $png ]] || { fail "the $what's icon is $size, a size the package has no icon of"; return; }
  convert "$png" -depth 8 RGBA:"$out/$what.rgba" ||
    { fail "convert could not read $png"; return; }
  python3 "$src/tests/icon_check.py" "$out/$what.icon" "$out/$what.rgba" ||
    fail "the $what's icon is not $png"
  echo "-- the $what: $(cat "$out/$what.class"), icon $size"
}

# With no option, the setup dialog comes first; Return takes the window.
(cd "$build" && exec ./vellumine --mute) >"$out/run.out" 2>"$out/run.err" &
demo=$!
pids+=($demo)
if dialog=$(wait_window "Vellumine Setup" 30); then
  check_window "$dialog" dialog
  press "$dialog" Return
else
  fail "no setup dialog: $(tail -3 "$out/run.err")"
fi
if win=$(wait_window "Vellumine, Quorb 1999" 30); then
  check_window "$win" window
  press_until_exit "$win" Escape $demo 15
else
  fail "no demo window: $(tail -3 "$out/run.err")"
fi
kill $demo 2>/dev/null

# On Wayland the class is the toplevel's app_id: read from the requests the
# demo sends the compositor (WAYLAND_DEBUG), on a weston of the test's own,
# inside the X server above.
if command -v weston >/dev/null; then
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -m 0700 "$XDG_RUNTIME_DIR"
  socket="vellumine-identity-$$"
  printf '%s\n' "[core]" "idle-time=0" "[shell]" "panel-position=none" "locking=false" >"$work/weston.ini"
  weston --backend=x11-backend.so --use-pixman --socket="$socket" --width=800 --height=600 \
    --config="$work/weston.ini" --log="$out/weston.log" >/dev/null 2>&1 &
  pids+=($!)
  deadline=$((SECONDS + 30))
  while ((SECONDS < deadline)) && [[ ! -S $XDG_RUNTIME_DIR/$socket ]]; do sleep 0.2; done
  if [[ -S $XDG_RUNTIME_DIR/$socket ]]; then
    (unset DISPLAY && cd "$build" && WAYLAND_DISPLAY=$socket SDL_VIDEODRIVER=wayland \
      WAYLAND_DEBUG=client exec ./vellumine --window --mute) >/dev/null 2>"$out/wayland.err" &
    wl_demo=$!
    pids+=($wl_demo)
    deadline=$((SECONDS + 30))
    while ((SECONDS < deadline)) && kill -0 $wl_demo 2>/dev/null &&
      ! grep -q 'set_app_id' "$out/wayland.err"; do sleep 0.2; done
    app_ids=$(grep -o 'set_app_id("[^"]*")' "$out/wayland.err" | sort -u)
    [[ $app_ids == "set_app_id(\"$id\")" ]] ||
      fail "on Wayland the app_id is '$app_ids': $(grep -v '^\[' "$out/wayland.err" | tail -3)"
    echo "-- on Wayland: $app_ids"
    kill $wl_demo 2>/dev/null
  else
    fail "weston did not start: $(tail -3 "$out/weston.log")"
  fi
else
  fail "weston is missing (scripts/install-deps)"
fi
finish window_identity
