#!/usr/bin/env bash
# Renders a self-contained HTML page in headless Chromium and leaves, in OUTDIR:
#   screenshot.png  the page as a browser shows it (WIDTH x HEIGHT pixels)
#   page.pdf        the page as it prints (print stylesheet, A4)
#   dom.html        the document after loading, as the browser parsed it
#   *.log           what Chromium wrote
# Usage: render_page.sh PAGE OUTDIR [WIDTH [HEIGHT]]
# Exit status: 0 rendered; 77 Chromium is missing and cannot be installed
# (the caller skips); anything else is a failure.
set -u

page=${1:?page}
out=${2:?output directory}
width=${3:-1280}
height=${4:-4200}
mkdir -p "$out"

find_browser() {
  local c
  for c in chromium chromium-browser; do
    if command -v "$c" >/dev/null 2>&1; then command -v "$c"; return 0; fi
  done
  return 1
}

root=0
[ "$(id -u)" = 0 ] && root=1

browser=$(find_browser)
if [ -z "$browser" ]; then
  if [ "$root" = 1 ] && command -v apt-get >/dev/null 2>&1; then
    echo "chromium not found: installing it (apt-get install -y chromium)"
    export DEBIAN_FRONTEND=noninteractive
    if ! apt-get install -y chromium >"$out/apt.log" 2>&1; then
      # The package lists may be missing or stale on a fresh machine.
      apt-get update >>"$out/apt.log" 2>&1 && apt-get install -y chromium >>"$out/apt.log" 2>&1
    fi
    browser=$(find_browser)
    if [ -z "$browser" ]; then
      echo "SKIP: chromium could not be installed (see $out/apt.log)"
      exit 77
    fi
  else
    echo "SKIP: chromium is not installed, and installing it needs root and apt-get"
    exit 77
  fi
fi
echo "browser: $browser ($("$browser" --version 2>/dev/null))"

case "$page" in
  /*) abs=$page ;;
  *) abs=$(pwd)/$page ;;
esac
[ -f "$abs" ] || { echo "FAIL: no page at $abs"; exit 2; }
url="file://$abs"

profiles=()
cleanup() { local p; for p in "${profiles[@]}"; do rm -rf "$p"; done; }
trap cleanup EXIT

# One Chromium run with a fresh profile; the page must not reach any host.
run_browser() {
  local log=$1; shift
  local profile
  profile=$(mktemp -d "${TMPDIR:-/tmp}/gridelle-chromium.XXXXXX")
  profiles+=("$profile")
  local flags=(--headless --disable-gpu --no-first-run --disable-background-networking
               --disable-component-update --disable-sync --disable-quic
               --disable-extensions --disable-default-apps --hide-scrollbars
               --force-device-scale-factor=1 --host-resolver-rules="MAP * ~NOTFOUND"
               --enable-logging=stderr --v=0 "--user-data-dir=$profile")
  [ "$root" = 1 ] && flags+=(--no-sandbox)
  timeout 45 "$browser" "${flags[@]}" "$@" 2>"$log"
}

status=0
rm -f "$out/screenshot.png" "$out/page.pdf" "$out/dom.html"

run_browser "$out/screenshot.log" "--window-size=$width,$height" "--screenshot=$out/screenshot.png" "$url" \
  >/dev/null || { echo "FAIL: screenshot run ended with status $?"; status=1; }
run_browser "$out/pdf.log" --no-pdf-header-footer "--print-to-pdf=$out/page.pdf" "$url" \
  >/dev/null || { echo "FAIL: print run ended with status $?"; status=1; }
run_browser "$out/dom.log" --dump-dom "$url" >"$out/dom.html" \
  || { echo "FAIL: DOM run ended with status $?"; status=1; }

if [ ! -s "$out/screenshot.png" ] || [ "$(head -c 8 "$out/screenshot.png" | od -An -tx1 | tr -d ' \n')" != 89504e470d0a1a0a ]; then
  echo "FAIL: no PNG screenshot"; status=1
fi
if [ ! -s "$out/page.pdf" ] || [ "$(head -c 4 "$out/page.pdf")" != "%PDF" ]; then
  echo "FAIL: no PDF print"; status=1
fi
if ! grep -q '</html>' "$out/dom.html"; then
  echo "FAIL: the DOM dump is not a whole document"; status=1
fi
# Messages of the page itself (script errors, blocked loads) reach the log as CONSOLE lines.
if grep -h 'CONSOLE' "$out"/screenshot.log "$out"/dom.log; then
  echo "FAIL: the page wrote to the browser console"; status=1
fi
[ "$status" = 0 ] && echo "rendered: $out/screenshot.png, $out/page.pdf, $out/dom.html"
exit "$status"
