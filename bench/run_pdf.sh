#!/usr/bin/env bash
# Benchmark of druxpdf on the woven 0.6 MB generated literate program; run
# by hand.
#
# Usage: bench/run_pdf.sh [BUILD_DIR]     (default: build-bench in the repository)
#
# Builds a Release build, generates the input with gen_large.py (1997
# sections, about 0.6 MB), weaves it and typesets it, then measures with
# hyperfine the whole run (`druxpdf large`, typesetting included) and the
# PDF writing alone (`druxpdf large.dvi`), and reports pages per second and
# the share of the run the PDF writing takes.  A build without the TeX
# engine typesets on the test engine (Node.js) instead, and times that.
# Targets: the whole run under 5 s, the PDF writing under 10% of the
# typesetting.
# Exits 1 if a step fails or a target is missed.
set -euo pipefail

source "$(dirname "$0")/common.sh"
bench_start "${1:-}" bench-pdf-work "hyperfine python3 cmake node qpdf" druxdoc druxpdf
python3 "$repo/bench/gen_large.py" --groups 499 --update-lines 7 large.q
"$build/bin/druxdoc" -bhp large.q - >weave.log || { cat weave.log; exit 1; }
echo "large.q $(wc -c <large.q) bytes, large.tex $(wc -c <large.tex) bytes"

whole=0  # 1: the timed typesetting command writes the PDF too
if [ -d "$build/share/drux/tex" ]; then
  typeset_cmd="$druxpdf -bh large"
  whole=1
  # TeX's errors (the program's "Dimension too large" in the index) are
  # reported and the PDF written all the same: the run is timed as it is.
  "$druxpdf" large >typeset.log || true
  [ -s large.pdf ] || { cat typeset.log; exit 1; }
  grep -c ': error:' typeset.log | sed 's/$/ TeX errors reported (see typeset.log)/'
else
  echo "(no TeX engine in this build: typesetting on the test engine)"
  export DRUXFONTS
  DRUXFONTS=$(bash "$repo/tests/pdf/fonts_setup.sh" "$build")
  modules=$(bash "$repo/tests/typeset/engine_setup.sh" "$build")
  cat >typeset.js <<JS
const fs = require('fs'), path = require('path');
const { Engine } = require('$repo/tests/typeset/engine.js');
(async () => {
  const engine = new Engine('$modules');
  const tex = '$repo/tex';
  const plain = await engine.dumpPlainFormat('$repo', '$build/tex-engine/hyphenation/hyphen.tex');
  const files = { 'druxmac.tex': fs.readFileSync(path.join(tex, 'druxmac.tex')) };
  for (const e of ['tex', 'idx', 'scn']) files['large.' + e] = fs.readFileSync('large.' + e);
  const r = await engine.typeset(plain.name, plain.format, 'large', files);
  fs.writeFileSync('large.dvi', r.dvi);
  fs.writeFileSync('large.log', r.log);
})();
JS
  typeset_cmd="node typeset.js"
  node typeset.js
fi
"$druxpdf" large.dvi >convert.log || { cat convert.log; exit 1; }
cat convert.log
qpdf --check large.pdf >/dev/null || { echo "qpdf --check fails on large.pdf"; exit 1; }
pages=$(sed -n 's/.*(\([0-9]*\) pages,.*/\1/p' convert.log)

echo "== wall time (hyperfine)"
hyperfine --warmup 1 --min-runs 5 -N -i --export-json times.json \
  -n typeset "$typeset_cmd" \
  -n pdf "$druxpdf -bh large.dvi" >hyperfine.log 2>&1 || { cat hyperfine.log; exit 1; }
grep -v '^ *$' hyperfine.log
read -r typeset_ms pdf_ms share rate < <(python3 - "$pages" "$whole" <<'PY'
import json, sys
r = {x["command"]: x["median"] for x in json.load(open("times.json"))["results"]}
pages, whole = int(sys.argv[1]), sys.argv[2] == "1"
# The typesetting alone: the whole run less its PDF writing.
typeset = r["typeset"] - r["pdf"] if whole else r["typeset"]
print("%.0f %.1f %.1f %.0f" % (typeset * 1e3, r["pdf"] * 1e3, 100 * r["pdf"] / typeset, pages / r["pdf"]))
PY
)
echo
echo "== summary"
printf 'typesetting        %s ms for %s pages (%s)\n' "$typeset_ms" "$pages" "$typeset_cmd"
printf 'PDF writing        %s ms, %s pages per second, %s%% of the typesetting (target under 10%%)\n' \
  "$pdf_ms" "$rate" "$share"
printf 'PDF size           %s bytes\n' "$(wc -c <large.pdf)"
failed=0
python3 -c "import sys; sys.exit(0 if $share < 10 else 1)" || { echo "MISSED: share of the PDF writing"; failed=1; }
python3 -c "import sys; sys.exit(0 if $typeset_ms + $pdf_ms < 5000 else 1)" || { echo "MISSED: the whole run under 5 s"; failed=1; }
[ $failed -eq 0 ] && echo "all targets met"
exit $failed
