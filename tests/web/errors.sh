#!/usr/bin/env bash
# The page says what went wrong, in headless Chromium: a program that is
# missing, cut short or opened from file://, a pack that is missing and a song
# cut short each show the page's message naming the file; ?simulate,
# ?measure and ?scaling name a value they refuse, and the whole page says
# nothing. Each case is a copy of build-web with one file taken away or cut
# short, served by a local server (tests/web/page_message.py reads the
# message).
# Usage: errors.sh WEB_BUILD NATIVE_BUILD
set -uo pipefail
here=$(dirname "$0")
source "$here/serve.sh"
failures=0
site=$work/site
files=(
  index.html vellumine.js vellumine.wasm data.dat kt_ba.webm kt_ba.pos vellumine.png
)
# A copy of the page whose FILE is missing ("") or cut to BYTES.
copy() { # name, file, bytes
  mkdir -p "$site/$1"
  local f
  for f in "${files[@]}"; do ln -s "$web/$f" "$site/$1/$f"; done
  [[ -n $2 ]] || return 0
  rm "$site/$1/$2"
  [[ -z $3 ]] || head -c "$3" "$web/$2" >"$site/$1/$2"
}
copy whole "" ""
copy no-wasm vellumine.wasm ""
copy cut-wasm vellumine.wasm 50000
copy no-pack data.dat ""
copy cut-song kt_ba.webm 300000
serve_web "$site"

http=http://127.0.0.1:$port
cases=(
  # address | what the message must hold
  "$http/no-wasm/index.html|could not load vellumine.wasm"
  "$http/cut-wasm/index.html|could not load vellumine.wasm"
  "$http/no-pack/index.html|could not load data.dat (HTTP 404)"
  "file://$web/index.html|Serve this folder over HTTP"
  "$http/cut-song/index.html?measure=3|The song, kt_ba.webm, stops at"
  "$http/whole/index.html?simulate=1e9|?simulate takes a number of seconds, more than 0 and at most 86400, not \"1e9\""
  "$http/whole/index.html?simulate=86400.5|not \"86400.5\""
  "$http/whole/index.html?simulate=0|not \"0\""
  "$http/whole/index.html?measure=-5|?measure takes a number of seconds, more than 0 and at most 86400, not \"-5\""
  "$http/whole/index.html?measure=|not \"\""
  "$http/whole/index.html?scaling=blurry|?scaling takes sharp, integer or nearest, not \"blurry\""
  # The whole page says nothing at all.
  "$http/whole/index.html|"
)
addresses=()
for c in "${cases[@]}"; do addresses+=("${c%%|*}"); done
mapfile -t said < <(timeout 600 "$system_python" "$here/page_message.py" "$work/chromium.log" \
  "${addresses[@]}" -- "${chromium[@]}" --autoplay-policy=no-user-gesture-required |
  "$python" -c 'import json, sys
for line in sys.stdin: print(json.loads(line).replace("\n", " ").strip())')
for i in "${!cases[@]}"; do
  c=${cases[$i]} address=${cases[$i]%%|*}
  want=${c#*|} got=${said[$i]-"(no answer)"}
  if [[ -z $want && -z $got ]] || [[ -n $want && $got == *"$want"* ]]; then
    echo "${address#"$http"}: ${got:-no message}"
  else
    echo "FAIL: ${address#"$http"}: the page said \"$got\", not \"$want\""
    failures=$((failures + 1))
  fi
done

if ((failures)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "errors: every page that cannot run says why, naming the file or the value"
