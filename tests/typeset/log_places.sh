#!/usr/bin/env bash
# TeX's messages at the literate source's places: weaves log_places/errs.q
# (errors in limbo, commentary, a comment, a section name, an include file,
# the change file and an \input file of the author's, and a box too wide),
# typesets it with a real TeX engine, and checks that the report puts each
# message where the author wrote its cause (log_places/expected.txt), that
# the pages came out, and that without druxdoc's line map (a classic run)
# the same messages stand at the TeX file's lines.
#
# Usage: tests/typeset/log_places.sh BUILD_DIR DRUXDOC REPORT_TEX_LOG
#
# TYPESET is the command that typesets a TeX file and reports TeX's
# messages; it is run in the document's directory as "$TYPESET errs.tex".
# By default it is the test engine (Node.js, exit status 77 without node
# and npm) followed by REPORT_TEX_LOG; a native engine's command takes its
# place with TYPESET=druxtex.
set -u
here=$(cd "$(dirname "$0")" && pwd)
[ $# -eq 3 ] || { echo "usage: $0 BUILD_DIR DRUXDOC REPORT_TEX_LOG" >&2; exit 2; }
build=$(cd "$1" && pwd)
druxdoc=$2
report=$3

if [ -z "${TYPESET:-}" ]; then
  modules=$(bash "$here/engine_setup.sh" "$build")
  status=$?
  [ $status -eq 0 ] || exit $status
  node_typeset() {
    node "$here/tex_job.js" --modules "$modules" --tex-dir "$here/../../tex" "$1" || return 2
    "$report" "${1%.tex}.log" "$1" "$here/../../tex"
  }
  TYPESET=node_typeset
  summary="1 page(s), 9 error(s), 1 warning(s)"
fi

work=$build/log-places-work
rm -rf "$work"
mkdir -p "$work"
cp "$here"/log_places/*.q "$here"/log_places/*.ch "$here"/log_places/*.tex "$work/"
cd "$work" || exit 2
failed=0
fail() { echo "FAIL: $*"; failed=1; }

"$druxdoc" errs errs.ch > weave.out || fail "druxdoc: $(cat weave.out)"
[ -f errs.tex.lines ] || fail "druxdoc wrote no line map"
$TYPESET errs.tex > report.out 2>&1
status=$?
[ $status -eq 1 ] || fail "the report's exit status is $status, not 1 (errors were found)"
[ -s errs.dvi ] || fail "no pages came out (errs.dvi)"
while IFS= read -r want; do
  case $want in '#'*|'') continue ;; esac
  awk -v want="$want" 'index($0, want) == 1 { found = 1 } END { exit !found }' report.out || fail "the report lacks: $want"
done < "$here/log_places/expected.txt"
if [ -n "${summary:-}" ]; then
  grep -qxF "$summary" report.out || fail "the count is not \"$summary\""
fi
# No error of the document may stand in the TeX file: each has a literate place.
if grep -E '^errs\.tex:[0-9]+:[0-9]+: (error|warning)' report.out > /dev/null; then
  fail "messages at the TeX file's lines: $(grep -E '^errs\.tex:' report.out)"
fi

# Without the map the places are the TeX file's own.
mkdir classic && cp errs.q errs.ch part.q mymacros.tex classic/ && cd classic || exit 2
DRUXCAPACITY=classic "$druxdoc" errs errs.ch > weave.out
[ ! -e errs.tex.lines ] || fail "a classic run wrote a line map"
$TYPESET errs.tex > report.out 2>&1
line=$(grep -n 'undefinedlimbo' errs.tex | head -1 | cut -d: -f1)
grep -q "^errs.tex:$line:[0-9]*: error: Undefined control sequence \\\\undefinedlimbo" report.out ||
  fail "without a map, the limbo error is not at errs.tex:$line: $(head -5 report.out)"
cd ..

if [ $failed -ne 0 ]; then
  echo "--- the report (in $work/report.out):"
  cat report.out
  exit 1
fi
echo "ok: every TeX message at its literate place; $(tail -1 report.out)"
