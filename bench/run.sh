#!/usr/bin/env bash
# Benchmark of druxcode on a large generated literate program; run by hand.
#
# Usage: bench/run.sh [BUILD_DIR]     (default: build-bench in the repository)
#
# Builds a Release build, generates the input with gen_large.py, checks that
# druxcode tangles it cleanly (and that the C compiles), then measures:
#   - wall time of druxcode against `cat input > /dev/null` (hyperfine),
#   - peak resident set size (/usr/bin/time -v),
#   - instructions per input byte (valgrind --tool=callgrind).
# Targets: median wall time within 3x the copy's, peak RSS under 8 MB.
# Exits 1 if a step fails or a target is missed.
set -euo pipefail

source "$(dirname "$0")/common.sh"
bench_start "${1:-}" bench-work "hyperfine valgrind /usr/bin/time python3 cmake" druxcode

echo "== generating the input"
python3 "$repo/bench/gen_large.py" large.q
bytes=$(wc -c <large.q)
echo "large.q: $bytes bytes, $(wc -l <large.q) lines"

echo "== checking the run (statistics of druxcode +s)"
set +e
"$druxcode" +s large.q - >tangle.log
status=$?
set -e
sed -n '/Memory usage statistics/,$p' tangle.log
if [ $status -ne 0 ] || [ "$(tail -n 1 tangle.log)" != "(No errors were found.)" ]; then
  echo "druxcode did not run cleanly (exit status $status):"; cat tangle.log
  exit 1
fi
cc -c -o large.o large.c || { echo "the tangled C does not compile"; exit 1; }
echo "tangled C: $(wc -c <large.c) bytes, compiles"

echo "== wall time (hyperfine)"
hyperfine --warmup 5 --min-runs 50 -N --export-json times.json \
  -n druxcode "$druxcode large.q -" \
  -n copy "cat large.q" >hyperfine.log 2>&1 || { cat hyperfine.log; exit 1; }
# -N runs the commands without a shell; druxcode's terminal output and cat's
# copy go to hyperfine's /dev/null.
grep -v '^ *$' hyperfine.log
read -r tangle_ms copy_ms ratio < <(python3 - <<'PY'
import json
r = {x["command"]: x["median"] for x in json.load(open("times.json"))["results"]}
print("%.3f %.3f %.2f" % (r["druxcode"] * 1e3, r["copy"] * 1e3, r["druxcode"] / r["copy"]))
PY
)

echo "== peak memory (/usr/bin/time -v)"
/usr/bin/time -v "$druxcode" large.q - >/dev/null 2>time.log
rss_kb=$(awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}' time.log)
echo "peak RSS: $rss_kb kB"

echo "== instructions (valgrind --tool=callgrind)"
valgrind --tool=callgrind --callgrind-out-file=callgrind.out "$druxcode" large.q - \
  >/dev/null 2>callgrind.log
instructions=$(sed -n 's/.*Collected : *\([0-9]*\).*/\1/p' callgrind.log)
per_byte=$(python3 -c "print('%.1f' % ($instructions / $bytes))")
echo "instructions: $instructions ($per_byte per input byte)"

echo
echo "== summary"
printf 'input                 %s bytes\n' "$bytes"
printf 'median wall time      druxcode %s ms, copy %s ms, ratio %sx (target at most 3x)\n' \
  "$tangle_ms" "$copy_ms" "$ratio"
printf 'peak RSS              %s kB (target under 8192 kB)\n' "$rss_kb"
printf 'instructions          %s, %s per input byte\n' "$instructions" "$per_byte"
failed=0
python3 -c "import sys; sys.exit(0 if $ratio <= 3 else 1)" || { echo "MISSED: wall-time target"; failed=1; }
[ "$rss_kb" -lt 8192 ] || { echo "MISSED: memory target"; failed=1; }
[ $failed -eq 0 ] && echo "all targets met"
exit $failed
