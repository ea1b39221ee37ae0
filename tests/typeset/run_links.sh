#!/usr/bin/env bash
# Runs the links test (links_test.js): installs the TeX engine into the build
# directory on first use, then weaves and typesets the links' document.
#
# Usage: tests/typeset/run_links.sh BUILD_DIR DRUXDOC [TEX_COMMAND]
# Exit status 77 (the test is skipped) when node or npm is missing.
set -u
here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 2 ] || { echo "usage: $0 BUILD_DIR DRUXDOC [TEX_COMMAND]" >&2; exit 2; }
build=$(cd "$1" && pwd)
modules=$(bash "$here/engine_setup.sh" "$build")
status=$?
[ $status -eq 0 ] || exit $status
tex=()
[ $# -ge 3 ] && [ -n "$3" ] && tex=(--tex "$3")
exec node "$here/links_test.js" --modules "$modules" --druxdoc "$2" \
  --repo "$here/../.." --work "$build/links-work" \
  --hyphen "$build/tex-engine/hyphenation/hyphen.tex" "${tex[@]}"
