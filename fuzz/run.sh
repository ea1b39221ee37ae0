#!/usr/bin/env bash
# Runs libFuzzer targets for a bounded time each.
#
# Usage: fuzz/run.sh BUILD_DIR SECONDS TARGET...     (e.g. make fuzz)
#
# Seeds come from fuzz/make_corpus.sh: a target whose name ends in "_change"
# takes source-and-change seeds, every other target source seeds.  New
# inputs are kept in BUILD_DIR/fuzz-corpus/TARGET (so later runs go on from
# them), crash inputs in BUILD_DIR/fuzz-artifacts/TARGET/.  Extra libFuzzer
# options may be given in FUZZ_OPTIONS (e.g. FUZZ_OPTIONS=-runs=1000000).
# Exits 1 when a target stops on a finding.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
seconds=$2
shift 2
"$repo/fuzz/make_corpus.sh" "$build/fuzz-seeds"
failed=0
for target in "$@"; do
  seeds=$build/fuzz-seeds/source
  [[ $target == *_change ]] && seeds=$build/fuzz-seeds/source_and_change
  [[ $target == fuzz_html || $target == fuzz_tex_log ]] && seeds=$build/fuzz-seeds/woven
  [[ $target == fuzz_pdf ]] && seeds=$build/fuzz-seeds/dvi
  corpus=$build/fuzz-corpus/$target
  artifacts=$build/fuzz-artifacts/$target
  mkdir -p "$corpus" "$artifacts"
  echo "== $target: $seconds s"
  # Corpus and artifact paths are absolute: the harness works in a scratch
  # directory of its own.
  # shellcheck disable=SC2086
  if ! "$build/bin/$target" -max_total_time="$seconds" -timeout=25 -print_final_stats=1 \
      -artifact_prefix="$artifacts/" ${FUZZ_OPTIONS:-} "$corpus" "$seeds" >"$build/$target.log" 2>&1; then
    echo "$target stopped on a finding:"
    grep -E 'ERROR|SUMMARY|Test unit written' "$build/$target.log" | head -20
    failed=1
  fi
  grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::average_exec_per_sec)' "$build/$target.log" || true
done
exit $failed
