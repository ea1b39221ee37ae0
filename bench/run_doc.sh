#!/usr/bin/env bash
# Benchmark of druxdoc on a large generated literate program; run by hand.
#
# Usage: bench/run_doc.sh [BUILD_DIR]     (default: build-bench in the repository)
#
# Builds a Release build, generates the input with gen_large.py (1997
# sections, about as many as the documentation tool numbers), checks that
# druxdoc weaves it cleanly, then measures:
#   - wall time of druxdoc against `cat input` (hyperfine),
#   - peak resident set size (/usr/bin/time -v),
#   - instructions per input byte (valgrind --tool=callgrind).
# Targets: median wall time within 10x the copy's, peak RSS under 16 MB.
# Exits 1 if a step fails or a target is missed.
set -euo pipefail

source "$(dirname "$0")/common.sh"
bench_start "${1:-}" bench-doc-work "hyperfine valgrind /usr/bin/time python3 cmake" druxdoc

echo "== generating the input"
python3 "$repo/bench/gen_large.py" --groups 499 large.q
bytes=$(wc -c <large.q)
echo "large.q: $bytes bytes, $(wc -l <large.q) lines"

echo "== checking the run (statistics of druxdoc +s)"
set +e
"$druxdoc" +s large.q - >weave.log
status=$?
set -e
sed -n '/Memory usage statistics/,$p' weave.log
if [ $status -ne 0 ] || [ "$(tail -n 1 weave.log)" != "(No errors were found.)" ]; then
  echo "druxdoc did not run cleanly (exit status $status):"; cat weave.log
  exit 1
fi
echo "written: large.tex $(wc -c <large.tex) bytes, large.idx $(wc -c <large.idx) bytes, large.scn $(wc -c <large.scn) bytes"

echo "== wall time (hyperfine)"
hyperfine --warmup 3 --min-runs 30 -N --export-json times.json \
  -n druxdoc "$druxdoc large.q -" \
  -n copy "cat large.q" >hyperfine.log 2>&1 || { cat hyperfine.log; exit 1; }
grep -v '^ *$' hyperfine.log
read -r weave_ms copy_ms ratio < <(python3 - <<'PY'
import json
r = {x["command"]: x["median"] for x in json.load(open("times.json"))["results"]}
print("%.3f %.3f %.2f" % (r["druxdoc"] * 1e3, r["copy"] * 1e3, r["druxdoc"] / r["copy"]))
PY
)

echo "== peak memory (/usr/bin/time -v)"
/usr/bin/time -v "$druxdoc" large.q - >/dev/null 2>time.log
rss_kb=$(awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}' time.log)
echo "peak RSS: $rss_kb kB"

echo "== instructions (valgrind --tool=callgrind)"
valgrind --tool=callgrind --callgrind-out-file=callgrind.out "$druxdoc" large.q - \
  >/dev/null 2>callgrind.log
instructions=$(sed -n 's/.*Collected : *\([0-9]*\).*/\1/p' callgrind.log)
per_byte=$(python3 -c "print('%.1f' % ($instructions / $bytes))")
echo "instructions: $instructions ($per_byte per input byte)"
callgrind_annotate callgrind.out 2>/dev/null | sed -n '/Ir/,$p' | head -n 25 || true

echo
echo "== summary"
printf 'input                 %s bytes\n' "$bytes"
printf 'median wall time      druxdoc %s ms, copy %s ms, ratio %sx (target at most 10x)\n' \
  "$weave_ms" "$copy_ms" "$ratio"
printf 'peak RSS              %s kB (target under 16384 kB)\n' "$rss_kb"
printf 'instructions          %s, %s per input byte\n' "$instructions" "$per_byte"
failed=0
python3 -c "import sys; sys.exit(0 if $ratio <= 10 else 1)" || { echo "MISSED: wall-time target"; failed=1; }
[ "$rss_kb" -lt 16384 ] || { echo "MISSED: memory target"; failed=1; }
[ $failed -eq 0 ] && echo "all targets met"
exit $failed
