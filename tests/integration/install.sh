#!/usr/bin/env bash
# cmake --install into a scratch prefix, then a second project that finds
# DRUX there with find_package, tangles a literate program with an include
# file and runs it.
#
# Usage: install.sh DRUX_BUILD_DIR
set -u
build_dir=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
fail() { echo "FAILED: $*"; exit 1; }

cmake --install "$build_dir" --prefix "$prefix" >"$scratch/install.log" 2>&1 || { cat "$scratch/install.log"; fail "cmake --install"; }
for f in bin/druxcode bin/druxdoc bin/druxhtml bin/druxpdf bin/druxls share/man/man1/druxcode.1 share/man/man1/druxdoc.1 share/man/man1/druxhtml.1 share/man/man1/druxpdf.1 share/man/man1/druxls.1 \
         lib/cmake/DRUX/DRUXConfig.cmake lib/cmake/DRUX/DRUXConfigVersion.cmake lib/cmake/DRUX/DRUX.cmake lib/cmake/DRUX/DRUXStep.cmake \
         share/texmf/tex/plain/drux/druxmac.tex; do
  [ -s "$prefix/$f" ] || fail "$f was not installed"
done
[ -x "$prefix/bin/druxcode" ] && [ -x "$prefix/bin/druxdoc" ] || fail "the programs are not executable"

project=$scratch/hello
mkdir -p "$project/parts"
cat >"$project/hello.q" <<'SOURCE'
@ A greeting, with its text in an include file.
@c
#include <stdio.h>
#include "greeting.h"
int main(void) { puts(GREETING); return 0; }
@i parts/text.q
SOURCE
cat >"$project/parts/text.q" <<'SOURCE'
@ @(greeting.h@>=
#define GREETING "hello from a literate program"
SOURCE
cat >"$project/CMakeLists.txt" <<'SOURCE'
cmake_minimum_required(VERSION 3.20)
project(hello C)
find_package(DRUX 3 REQUIRED)
drux_tangle(hello_sources hello.q OUTPUTS greeting.h)
add_executable(hello ${hello_sources})
drux_weave(hello_document hello.q HTML)
file(GENERATE OUTPUT programs.txt CONTENT "$<TARGET_FILE:DRUX::druxcode>\n$<TARGET_FILE:DRUX::druxdoc>\n")
SOURCE
cmake -S "$project" -B "$scratch/build" -DCMAKE_PREFIX_PATH="$prefix" >"$scratch/configure.log" 2>&1 \
  || { cat "$scratch/configure.log"; fail "configuring the project"; }
cmake --build "$scratch/build" >"$scratch/build.log" 2>&1 || { cat "$scratch/build.log"; fail "building the project"; }
[ "$(cat "$scratch/build/programs.txt")" = "$prefix/bin/druxcode"$'\n'"$prefix/bin/druxdoc" ] \
  || { cat "$scratch/build/programs.txt"; fail "the programs are not the installed ones"; }
[ "$("$scratch/build/hello")" = "hello from a literate program" ] || fail "hello"
for f in hello.tex hello.idx hello.scn hello.html; do [ -s "$scratch/build/$f" ] || fail "$f was not woven"; done
# The TeX engine, when the build has it: installed with its format, pool,
# fonts and macros, it finds them from its own place and typesets the
# woven document in another directory.
if [ -x "$build_dir/bin/druxtex" ]; then
  for f in bin/druxtex share/man/man1/druxtex.1 share/drux/tex/plain.fmt share/drux/tex/tex.pool \
           share/drux/tex/druxmac.tex share/drux/fonts/tfm/cmr10.tfm share/drux/fonts/ttf/cmr10.ttf \
           share/drux/fonts/ttf/LICENCE; do
    [ -s "$prefix/$f" ] || fail "$f was not installed"
  done
  mkdir -p "$scratch/typeset"
  (cd "$scratch/typeset" && "$prefix/bin/druxtex" "$scratch/build/hello.tex" >"$scratch/druxtex.log" 2>&1) \
    || { cat "$scratch/druxtex.log"; fail "druxtex hello.tex"; }
  grep -q "^Output written on hello.dvi (1 page)" "$scratch/druxtex.log" || { cat "$scratch/druxtex.log"; fail "no pages"; }
  [ -s "$scratch/typeset/hello.dvi" ] || fail "druxtex wrote no hello.dvi"
  # druxpdf too: it typesets with the installed engine and embeds the
  # installed fonts.
  (cd "$scratch/typeset" && "$prefix/bin/druxpdf" "$scratch/build/hello.tex" >"$scratch/druxpdf.log" 2>&1) \
    || { cat "$scratch/druxpdf.log"; fail "druxpdf hello.tex"; }
  grep -q "^Output written on hello.pdf (1 page, " "$scratch/druxpdf.log" || { cat "$scratch/druxpdf.log"; fail "no PDF"; }
  if command -v qpdf >/dev/null; then
    qpdf --check "$scratch/typeset/hello.pdf" >/dev/null || fail "qpdf --check hello.pdf"
  fi
fi
echo ok
