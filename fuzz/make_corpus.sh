#!/usr/bin/env bash
# Seed corpora from the end-to-end cases' input files.
#
# Usage: fuzz/make_corpus.sh OUT_DIR
#
# OUT_DIR/source: every literate source (*.q, *.qal) under tests/cases/*/*/in/.
# OUT_DIR/source_and_change: each of those sources, and each change file
# (*.ch) of a case joined to the source of the same base name (or the
# case's first source) as source bytes, a NUL, change bytes: the input
# shape of the targets that take a change file.
# OUT_DIR/woven: the TeX files the cases expect, for druxhtml's target.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
out=$1
rm -rf "$out/source" "$out/source_and_change"
mkdir -p "$out/source" "$out/source_and_change"
for in_dir in "$repo"/tests/cases/*/*/in; do
  case_name=$(basename "$(dirname "$in_dir")")
  group=$(basename "$(dirname "$(dirname "$in_dir")")")
  while IFS= read -r -d '' src; do
    rel=${src#"$in_dir/"}
    seed="$group-$case_name-${rel//\//-}"
    cp "$src" "$out/source/$seed"
    cp "$src" "$out/source_and_change/$seed"
  done < <(find "$in_dir" -type f \( -name '*.q' -o -name '*.qal' \) -print0)
  while IFS= read -r -d '' ch; do
    src=${ch%.ch}.q
    [ -f "$src" ] || src=$(find "$in_dir" -type f -name '*.q' | sort | head -n 1)
    [ -n "$src" ] || continue
    rel=${ch#"$in_dir/"}
    { cat "$src"; printf '\0'; cat "$ch"; } >"$out/source_and_change/$group-$case_name-${rel//\//-}"
  done < <(find "$in_dir" -type f -name '*.ch' -print0)
done
# OUT_DIR/woven: each TeX file that a case expects druxdoc to write, a NUL,
# its index, a NUL, its list of section names: druxhtml's input.
rm -rf "$out/woven"
mkdir -p "$out/woven"
for tex in "$repo"/tests/cases/*/*/out/*.tex; do
  [ -f "$tex" ] || continue
  base=${tex%.tex}
  case_dir=$(dirname "$(dirname "$tex")")
  { cat "$tex"; printf '\0'; cat "$base.idx" 2>/dev/null || true; printf '\0'; cat "$base.scn" 2>/dev/null || true; } \
    >"$out/woven/$(basename "$(dirname "$case_dir")")-$(basename "$case_dir")-$(basename "$tex")"
done
echo "seeds: $(ls "$out/source" | wc -l) sources, $(ls "$out/source_and_change" | wc -l) with change files"
