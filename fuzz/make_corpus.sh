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

# OUT_DIR/dvi: small DVI files written here byte by byte, for druxpdf's
# target: characters in two fonts, a negation, movements, a rule, and each
# kind of special the writer reads (and one it does not).
rm -rf "$out/dvi"
mkdir -p "$out/dvi"
dvi_seed() {  # dvi_seed FILE SPECIAL...: one page with the specials around its material
  local f=$1 bop post
  shift
  be32() { printf "\\x$(printf %02x $(($1 >> 24 & 255)))\\x$(printf %02x $(($1 >> 16 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))\\x$(printf %02x $(($1 & 255)))"; }
  special() { printf '\xef'; printf "\\x$(printf %02x ${#1})"; printf '%s' "$1"; }
  fonts() {
    printf '\xf3\x00'; be32 0; be32 655360; be32 655360; printf '\x00\x05cmr10'
    printf '\xf3\x01'; be32 0; be32 655360; be32 655360; printf '\x00\x06cmsy10'
  }
  {
    printf '\xf7\x02'; be32 25400000; be32 473628672; be32 1000; printf '\x00'
    fonts
  } >"$f"
  bop=$(stat -c %s "$f")
  {
    printf '\x8b'; be32 1; for _ in 1 2 3 4 5 6 7 8 9; do be32 0; done; be32 4294967295
    printf '\xab'
    for s in "$@"; do special "$s"; done
    printf 'Hello\x0c\x8f\x20\x8d\x9f\x00\x0c\x00World\xac\x36\xab=\x8e'
    printf '\x84'; be32 26214; be32 1310720
    special 'pdf:eann'
    printf '\x8c'
  } >>"$f"
  post=$(stat -c %s "$f")
  {
    printf '\xf8'; be32 "$bop"; be32 25400000; be32 473628672; be32 1000; be32 2000000; be32 30000000
    printf '\x00\x02\x00\x01'
    fonts
    printf '\xf9'; be32 "$post"; printf '\x02\xdf\xdf\xdf\xdf'
  } >>"$f"
}
dvi_seed "$out/dvi/links.dvi" 'pdf:dest (s1) [@thispage /XYZ @xpos @ypos null]' \
  'pdf:outline 1 << /Title (One) /A << /S /GoTo /D (s1) >> >>' 'pdf:outline [-] 2 << /Title (Two) >>' \
  'pdf:docinfo << /Title (Seed) >>' 'pdf:bann << /Type /Annot /Subtype /Link /Border [0 0 0] /A << /S /GoTo /D (s1) >> >>'
dvi_seed "$out/dvi/page.dvi" 'papersize=210mm,297mm' 'color push Black'
echo "seeds: $(ls "$out/dvi" | wc -l) DVI files"
