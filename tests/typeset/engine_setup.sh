#!/usr/bin/env bash
# Prints the node_modules directory the build installed for the TeX engine
# (BUILD_DIR/tex-engine/node_modules, from tex_engine/package-lock.json):
# the tests read DVI files and font metrics with its packages.
#
# Usage: tests/typeset/engine_setup.sh BUILD_DIR
# Exit status 77 (the caller skips) when node is missing or the build has
# no TeX engine.
set -u
[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
command -v node >/dev/null 2>&1 || { echo "skipped: 'node' is not installed" >&2; exit 77; }
modules=$(cd "$1" && pwd)/tex-engine/node_modules
[ -d "$modules/node-tikzjax" ] || { echo "skipped: the build has no TeX engine ($modules)" >&2; exit 77; }
echo "$modules"
