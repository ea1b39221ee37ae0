#!/usr/bin/env bash
# The browser test: installs playwright-core into the build directory on
# first use (npm ci from the committed lock file), weaves and converts the
# example, and runs browser.js against the machine's Chromium. The test does
# not skip: without node, npm or /usr/bin/chromium it fails (.ci/run
# installs Chromium).
#
# Usage: tests/html/browser.sh BUILD_DIR DRUXDOC DRUXHTML [SCREENSHOT.png]
set -u
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
[ $# -ge 3 ] || { echo "usage: $0 BUILD_DIR DRUXDOC DRUXHTML [SCREENSHOT.png]" >&2; exit 2; }
build=$(cd "$1" && pwd)
for tool in node npm /usr/bin/chromium; do
  command -v "$tool" >/dev/null 2>&1 || { echo "the browser test needs $tool (apt-get install -y chromium nodejs npm)"; exit 1; }
done
dir=$build/html-browser
want=$(cat "$here/package.json" "$here/package-lock.json" | cksum)
if [ ! -f "$dir/installed" ] || [ "$(cat "$dir/installed")" != "$want" ] || [ ! -d "$dir/node_modules/playwright-core" ]; then
  rm -rf "$dir"
  mkdir -p "$dir"
  cp "$here/package.json" "$here/package-lock.json" "$dir/"
  (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error) || { echo "npm ci failed in $dir"; exit 1; }
  echo "$want" >"$dir/installed"
fi
work=$build/html-browser-work
rm -rf "$work"
mkdir -p "$work"
cp "$repo"/examples/wordfreq.q "$repo"/examples/wordfreq-sort.q "$repo"/examples/wordfreq.ch "$work/"
(cd "$work" && "$2" -bhp wordfreq wordfreq.ch >/dev/null && "$3" -bh wordfreq) || { echo "weaving or converting the example failed"; exit 1; }
# A page of formulas and tables, and every document of documents.js.
cp "$here/formulas.q" "$work/"
(cd "$work" && "$2" -bhp formulas >/dev/null && "$3" -bh formulas) || { echo "weaving or converting the formulas failed"; exit 1; }
node "$here/documents.js" "$2" "$3" "$repo" "$work/docs" >"$work/documents.log" || { cat "$work/documents.log"; exit 1; }
exec node "$here/browser.js" "$dir/node_modules" "$work/wordfreq.html" "${4:-$work/wordfreq.png}" "$work/formulas.html" "$work/docs"
