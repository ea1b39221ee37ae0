#!/usr/bin/env bash
# Runs the typesetting test (typeset_test.js) on the bundled TeX engine:
# druxtex typesets druxdoc's documents; the DVI reader of the npm packages
# the build installed (BUILD_DIR/tex-engine/node_modules) looks at the pages.
#
# Usage: tests/typeset/run_typeset.sh BUILD_DIR DRUXDOC DRUXTEX [--record]
set -u
here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 3 ] || { echo "usage: $0 BUILD_DIR DRUXDOC DRUXTEX [--record]" >&2; exit 2; }
build=$(cd "$1" && pwd)
exec node "$here/typeset_test.js" --modules "$build/tex-engine/node_modules" --druxdoc "$2" --druxtex "$3" \
  --repo "$here/../.." --work "$build/typeset-work" "${@:4}"
