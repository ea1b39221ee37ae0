#!/usr/bin/env bash
# The main job: tangle the bundled example with its change file, compile the
# C it yields and run the program on the sample text; then weave the same
# source into its TeX file, index and list of section names, and typeset it
# with druxmac.tex (on the test TeX engine), writing its pages as pictures;
# write the typeset document as a PDF with druxpdf, and the document as one
# web page with druxhtml.
#
# Usage: examples/run_demo.sh BUILD_DIR
# Works in BUILD_DIR/demo (a fresh copy of the example files each time); the
# examples directory itself is never written. Exits non-zero if a step fails.
set -u

if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
examples=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" 2>/dev/null && pwd) || { echo "no build directory $1" >&2; exit 2; }
druxcode=$build/bin/druxcode
druxdoc=$build/bin/druxdoc
druxhtml=$build/bin/druxhtml
druxpdf=$build/bin/druxpdf
cc=${CC:-cc}
for program in "$druxcode" "$druxdoc" "$druxhtml" "$druxpdf"; do
  if [ ! -x "$program" ]; then
    echo "$program not found: build the project first" >&2
    exit 2
  fi
done

demo=$build/demo
rm -rf "$demo"
mkdir -p "$demo"
cp "$examples/wordfreq.q" "$examples/wordfreq-sort.q" "$examples/wordfreq.ch" \
   "$examples/sample.txt" "$demo/"
cd "$demo" || exit 2

# step TITLE SHELL-COMMAND: prints the command, runs it, stops the demo on failure.
step() {
  printf '\n== %s\n$ %s\n' "$1" "$2"
  bash -c "$2"
  local status=$?
  if [ $status -ne 0 ]; then
    printf '\n== demo failed: "%s" exited with status %d\n' "$2" "$status"
    exit 1
  fi
}

echo "== demo directory: $demo"
step "tangle wordfreq.q with the change file wordfreq.ch" "$(printf '%q' "$druxcode") wordfreq wordfreq.ch"
for f in wordfreq.c wordfreq.h; do
  [ -s "$f" ] || { echo "== demo failed: druxcode did not write $f"; exit 1; }
done
step "compile the C" "$cc -Wall -o wordfreq wordfreq.c"
step "count the words of sample.txt" "./wordfreq < sample.txt"
step "weave wordfreq.q with the change file into TeX" "$(printf '%q' "$druxdoc") wordfreq wordfreq.ch"
for f in wordfreq.tex wordfreq.idx wordfreq.scn; do
  [ -s "$f" ] || { echo "== demo failed: druxdoc did not write $f"; exit 1; }
done
printf '\n== druxdoc wrote wordfreq.tex (the document), wordfreq.idx (its index) and wordfreq.scn (its list of section names)\n'
step "typeset wordfreq.tex with druxmac.tex and write its pages as pictures" \
  "bash $(printf '%q' "$examples/../tests/typeset/typeset_pages.sh") $(printf '%q' "$build") . wordfreq"
printf '\n== the pages of the typeset document are in %s/pages (wordfreq-1.png is page 1)\n' "$demo"
# The PDF, with links and an outline, in one command from the woven files.
step "typeset the document as a PDF with links and an outline" "$(printf '%q' "$druxpdf") wordfreq"
[ -s wordfreq.pdf ] || { echo "== demo failed: druxpdf did not write wordfreq.pdf"; exit 1; }
printf '\n== the PDF is %s/wordfreq.pdf\n' "$demo"
step "write the document as one web page" "$(printf '%q' "$druxhtml") wordfreq"
[ -s wordfreq.html ] || { echo "== demo failed: druxhtml did not write wordfreq.html"; exit 1; }
printf '\n== the web page is %s/wordfreq.html (open it in a browser)\n' "$demo"
printf '\n== demo finished: output in %s\n' "$demo"
