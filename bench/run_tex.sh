#!/usr/bin/env bash
# Benchmark of druxtex, the bundled TeX engine; run by hand.
#
# Usage: bench/run_tex.sh [BUILD_DIR]     (default: build-bench in the repository)
#
# Builds a Release build, weaves the example (with its change file) and the
# large generated program of bench/run_doc.sh (about 0.6 MB), and measures
# with hyperfine the engine's start-up (a document of one \bye), the example
# and the large program from .tex to .dvi, with pages per second.
# Targets: the example under 0.15 s, the large program under 5 s.
# Exits 1 if a step fails or a target is missed.
set -euo pipefail

source "$(dirname "$0")/common.sh"
bench_start "${1:-}" bench-tex-work "hyperfine python3 cmake" druxdoc druxtex
cp "$repo/examples/wordfreq.q" "$repo/examples/wordfreq-sort.q" "$repo/examples/wordfreq.ch" .
"$druxdoc" -bhp wordfreq wordfreq.ch >weave.log || { cat weave.log; exit 1; }
python3 "$repo/bench/gen_large.py" --groups 499 --update-lines 7 large.q
"$druxdoc" -bhp large >>weave.log || { cat weave.log; exit 1; }
printf '\\bye\n' >empty.tex
pages() { sed -n 's/^Output written on .* (\([0-9]*\) page.*/\1/p' "$1"; }
"$druxtex" wordfreq >wordfreq.out || true
"$druxtex" large >large.out || true
example_pages=$(pages wordfreq.out)
large_pages=$(pages large.out)
[ -n "$example_pages" ] && [ -n "$large_pages" ] || { cat wordfreq.out large.out; exit 1; }
echo "wordfreq.tex: $example_pages pages; large.tex ($(wc -c <large.tex) bytes): $large_pages pages"

echo "== wall time (hyperfine)"
hyperfine --warmup 3 --min-runs 10 -N -i --export-json times.json \
  -n start-up "$druxtex empty" -n example "$druxtex wordfreq" -n large "$druxtex large" >hyperfine.log 2>&1 \
  || { cat hyperfine.log; exit 1; }
grep -v '^ *$' hyperfine.log
python3 - "$example_pages" "$large_pages" <<'PY'
import json, sys
r = {x["command"]: x["median"] for x in json.load(open("times.json"))["results"]}
example_pages, large_pages = int(sys.argv[1]), int(sys.argv[2])
print("start-up %.1f ms; example %.1f ms (%.0f pages/s); large %.0f ms (%.0f pages/s)" % (
    r["start-up"] * 1e3, r["example"] * 1e3, example_pages / r["example"], r["large"] * 1e3, large_pages / r["large"]))
ok = r["example"] < 0.15 and r["large"] < 5
print("targets: example under 0.15 s, large under 5 s:", "met" if ok else "MISSED")
sys.exit(0 if ok else 1)
PY
