#!/usr/bin/env bash
# Benchmark of druxhtml on the woven large generated literate program; run
# by hand.
#
# Usage: bench/run_html.sh [BUILD_DIR]     (default: build-bench in the repository)
#
# Builds a Release build, generates the input with gen_large.py (the size
# bench/run_doc.sh weaves, which fills druxdoc's capacities), weaves it, then
# measures the median wall time of druxhtml against `cp` of the TeX file
# (hyperfine) and the size of the page against the TeX file's.
# Targets: under 10x the copy's time (the expander, MathML and tables read
# what the author wrote as TeX does), a page under 3x the TeX file's size.
# Also shows the CPU times and, when valgrind is there, the instructions
# per input byte (callgrind).
# Exits 1 if a step fails or a target is missed.
set -euo pipefail

source "$(dirname "$0")/common.sh"
bench_start "${1:-}" bench-html-work "hyperfine python3 cmake" druxdoc druxhtml
python3 "$repo/bench/gen_large.py" --groups 499 large.q
"$build/bin/druxdoc" -bhp large.q - >weave.log || { cat weave.log; exit 1; }
"$build/bin/druxhtml" large >convert.log || { cat convert.log; exit 1; }
cat convert.log
tex_bytes=$(wc -c <large.tex)
in_bytes=$((tex_bytes + $(wc -c <large.idx) + $(wc -c <large.scn)))
page_bytes=$(wc -c <large.html)
echo "large.tex $tex_bytes bytes (with .idx and .scn $in_bytes), large.html $page_bytes bytes"

echo "== wall time (hyperfine)"
hyperfine --warmup 3 --min-runs 30 -N --export-json times.json \
  -n druxhtml "$build/bin/druxhtml -bh large" \
  -n cp "cp large.tex copy.tex" >hyperfine.log 2>&1 || { cat hyperfine.log; exit 1; }
grep -v '^ *$' hyperfine.log
read -r html_ms cp_ms ratio size_ratio html_cpu cp_cpu < <(python3 - "$page_bytes" "$tex_bytes" <<'PY'
import json, sys
results = {x["command"]: x for x in json.load(open("times.json"))["results"]}
r = {k: x["median"] for k, x in results.items()}
cpu = {k: (x["user"] + x["system"]) * 1e3 for k, x in results.items()}
print("%.3f %.3f %.2f %.2f %.1f %.1f" % (r["druxhtml"] * 1e3, r["cp"] * 1e3, r["druxhtml"] / r["cp"],
                                       int(sys.argv[1]) / int(sys.argv[2]), cpu["druxhtml"], cpu["cp"]))
PY
)
# Instructions are repeatable where times on a shared machine are not.
per_byte=n/a
if command -v valgrind >/dev/null; then
  valgrind --tool=callgrind --callgrind-out-file=callgrind.out "$build/bin/druxhtml" -bh large >callgrind.log 2>&1
  instructions=$(sed -n 's/.*Collected : *\([0-9]*\).*/\1/p' callgrind.log)
  per_byte=$(python3 -c "print('%.0f' % ($instructions / $in_bytes))")
fi
echo
echo "== summary"
printf 'median wall time   druxhtml %s ms, cp of the .tex %s ms, ratio %sx (target under 10x)\n' "$html_ms" "$cp_ms" "$ratio"
printf 'mean CPU time      druxhtml %s ms, cp %s ms (user + system)\n' "$html_cpu" "$cp_cpu"
printf 'instructions       %s per input byte (callgrind)\n' "$per_byte"
printf 'page size          %s bytes, %sx the .tex (target under 3x)\n' "$page_bytes" "$size_ratio"
failed=0
python3 -c "import sys; sys.exit(0 if $ratio < 10 else 1)" || { echo "MISSED: wall-time target"; failed=1; }
python3 -c "import sys; sys.exit(0 if $size_ratio < 3 else 1)" || { echo "MISSED: size target"; failed=1; }
[ $failed -eq 0 ] && echo "all targets met"
exit $failed
