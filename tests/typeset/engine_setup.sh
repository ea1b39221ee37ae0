#!/usr/bin/env bash
# Makes sure the TeX engine of the typesetting test is installed under
# BUILD_DIR/typeset-engine (npm ci from the committed lock file, on first use
# only) and prints the node_modules directory that holds it.
#
# Usage: tests/typeset/engine_setup.sh BUILD_DIR
# Exit status 77 when node or npm is missing (the caller skips), 1 when the
# installation fails.
set -u
here=$(cd "$(dirname "$0")" && pwd)
[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
for tool in node npm; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "typesetting skipped: '$tool' is not installed (the TeX engine comes from npm)" >&2
    exit 77
  fi
done
dir=$(cd "$1" && pwd)/typeset-engine
stamp=$dir/installed
# Reinstall when the pinned packages change.
want=$(cat "$here/package.json" "$here/package-lock.json" | cksum)
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$want" ] || [ ! -d "$dir/node_modules/node-tikzjax" ]; then
  rm -rf "$dir"
  mkdir -p "$dir"
  cp "$here/package.json" "$here/package-lock.json" "$dir/"
  echo "installing the TeX engine (npm ci into $dir)..." >&2
  if ! (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error >&2); then
    echo "npm ci failed in $dir" >&2
    exit 1
  fi
  echo "$want" > "$stamp"
fi
echo "$dir/node_modules"
