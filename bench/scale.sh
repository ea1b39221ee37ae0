#!/usr/bin/env bash
# Scale series of both programs, run by hand: the input that fills the
# classic sizes (499 groups of gen_large.py with 6 update lines, about
# 0.56 MB) and inputs 4 and 16 times as large, woven and tangled with the
# default sizes, side by side with cp of the same input.
#
# Usage: bench/scale.sh [BUILD_DIR]     (default: build-bench in the repository)
#
# For each size and command it reports the median wall time (hyperfine), the
# time per input byte, the ratio to cp, the instructions per input byte
# (valgrind --tool=callgrind) and the peak resident set size (/usr/bin/time
# -v) with its ratio to the input's size.  Targets: cost per byte flat across
# the sizes, judged by the instructions (the largest within 1.25 times the
# smallest: wall times on a shared machine vary more than that, and cp's own
# fixed start-up cost makes its time per byte fall with the size), and a
# peak RSS of at most 8 times the input.  The ratio to cp is noted where it is
# more than a quarter above the classic programs' at the smallest size
# (druxcode 1.6, druxdoc 3.4).  Exits 1 when a run fails or a target is
# missed.
set -euo pipefail

source "$(dirname "$0")/common.sh"
bench_start "${1:-}" scale-work "hyperfine valgrind /usr/bin/time python3 cmake" druxcode druxdoc
unset DRUXCAPACITY

results=results.txt
: >"$results"
for scale in 1 4 16; do
  input=s$scale.q
  python3 "$repo/bench/gen_large.py" --sizes default --groups $((499 * scale)) --update-lines 6 "$input" 2>/dev/null
  bytes=$(wc -c <"$input")
  for program in druxcode druxdoc; do
    "$build/bin/$program" "$input" - >run.log || { echo "$program failed on $input:"; tail run.log; exit 1; }
    [ "$(tail -n 1 run.log)" = "(No errors were found.)" ] || { echo "$program: $input not clean"; tail run.log; exit 1; }
  done
  hyperfine --warmup 2 --min-runs 10 -N --export-json "times$scale.json" \
    -n druxcode "$build/bin/druxcode $input -" \
    -n druxdoc "$build/bin/druxdoc $input -" \
    -n cp "cp $input copy.q" >"hyperfine$scale.log" 2>&1 || { cat "hyperfine$scale.log"; exit 1; }
  for program in druxcode druxdoc cp; do
    case $program in
      cp) cmd=(cp "$input" copy.q) ;;
      *) cmd=("$build/bin/$program" "$input" -) ;;
    esac
    /usr/bin/time -v "${cmd[@]}" >/dev/null 2>time.log
    rss=$(awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}' time.log)
    instructions=0
    if [ "$program" != cp ]; then
      valgrind --tool=callgrind --callgrind-out-file=/dev/null "${cmd[@]}" >/dev/null 2>callgrind.log
      instructions=$(sed -n 's/.*Collected : *\([0-9]*\).*/\1/p' callgrind.log)
    fi
    echo "$scale $bytes $program $rss $instructions" >>"$results"
  done
done

python3 - "$results" <<'PY'
import json, sys
rows = [line.split() for line in open(sys.argv[1])]
rss = {(int(s), p): int(k) for s, b, p, k, i in rows}
ins = {(int(s), p): int(i) for s, b, p, k, i in rows}
size = {int(s): int(b) for s, b, p, k, i in rows}
classic_ratio = {"druxcode": 1.6, "druxdoc": 3.4}
print("%-6s %10s %-9s %10s %9s %8s %9s %9s %8s" % ("scale", "bytes", "program", "median ms", "ns/byte", "x cp", "ins/byte", "peak kB", "x input"))
per_byte, ins_per_byte, failed = {}, {}, False
for s in sorted(size):
    times = {r["command"]: r["median"] for r in json.load(open("times%d.json" % s))["results"]}
    for p in ("druxcode", "druxdoc", "cp"):
        ns = times[p] * 1e9 / size[s]
        per_byte.setdefault(p, []).append(ns)
        ratio = times[p] / times["cp"]
        mem = rss[(s, p)] * 1024 / size[s]
        ipb = ins[(s, p)] / size[s]
        if p != "cp":
            ins_per_byte.setdefault(p, []).append(ipb)
        print("%-6s %10d %-9s %10.2f %9.1f %8.2f %9s %9d %8.2f" % ("%dx" % s, size[s], p, times[p] * 1e3, ns, ratio,
              "%.1f" % ipb if p != "cp" else "-", rss[(s, p)], mem))
        if p != "cp":
            if mem > 8:
                print("MISSED: %s at %dx: peak RSS above 8 times the input" % (p, s)); failed = True
            if ratio > classic_ratio[p] * 1.25:
                print("note: %s at %dx: %.2f times cp (classic about %.1f)" % (p, s, ratio, classic_ratio[p]))
for p in ("druxcode", "druxdoc"):
    print("%s: time per byte from %.1f to %.1f ns" % (p, min(per_byte[p]), max(per_byte[p])))
    spread = max(ins_per_byte[p]) / min(ins_per_byte[p])
    print("%s: instructions per byte from %.1f to %.1f (spread %.2f)" % (p, min(ins_per_byte[p]), max(ins_per_byte[p]), spread))
    if spread > 1.25:
        print("MISSED: %s: cost per byte not flat" % p); failed = True
sys.exit(1 if failed else 0)
PY
