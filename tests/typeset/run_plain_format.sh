#!/usr/bin/env bash
# Runs the plain format test (plain_format_test.js). The typesetting command
# is a parameter: it is given a TeX file and leaves JOB.log beside it, typeset
# with the plain format. By default it is the Node engine (plain_tex.js),
# installed into the build directory on first use.
#
# Usage: tests/typeset/run_plain_format.sh BUILD_DIR HYPHEN_TEX on|off [COMMAND]
#   HYPHEN_TEX: the hyphen.tex the format inputs; on|off: whether it holds
#   the patterns (off skips the hyphenation checks).
# Exit status 77 (the test is skipped) when node or npm is missing.
set -u
here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 3 ] || { echo "usage: $0 BUILD_DIR HYPHEN_TEX on|off [COMMAND]" >&2; exit 2; }
build=$(cd "$1" && pwd)
work=$build/plain-format-work
rm -rf "$work"
mkdir -p "$work"
if [ $# -ge 4 ]; then
  command=$4
  command -v node >/dev/null 2>&1 || { echo "plain format test skipped: 'node' is not installed" >&2; exit 77; }
else
  modules=$(bash "$here/engine_setup.sh" "$build")
  status=$?
  [ $status -eq 0 ] || exit $status
  command="node '$here/plain_tex.js' --modules '$modules' --format '$here/../../tex_engine/plain_format.tex'"
  command="$command --hyphen '$2' --fmt '$work/plain_format.fmt'"
fi
exec node "$here/plain_format_test.js" --typeset "$command" \
  --format-source "$here/../../tex_engine/plain_format.tex" --work "$work/jobs" --hyphenation "$3"
