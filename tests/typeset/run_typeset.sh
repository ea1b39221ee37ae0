#!/usr/bin/env bash
# Runs the typesetting test (typeset_test.js): installs the TeX engine into
# the build directory on first use, then typesets druxdoc's documents.
#
# Usage: tests/typeset/run_typeset.sh BUILD_DIR DRUXDOC [--record]
# Exit status 77 (the test is skipped) when node or npm is missing.
set -u
here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 2 ] || { echo "usage: $0 BUILD_DIR DRUXDOC [--record]" >&2; exit 2; }
build=$(cd "$1" && pwd)
modules=$(bash "$here/engine_setup.sh" "$build")
status=$?
[ $status -eq 0 ] || exit $status
exec node "$here/typeset_test.js" --modules "$modules" --druxdoc "$2" \
  --repo "$here/../.." --work "$build/typeset-work" \
  --hyphen "$build/tex-engine/hyphenation/hyphen.tex" "${@:3}"
