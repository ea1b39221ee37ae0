#!/usr/bin/env bash
# The CMake example (examples/cmake) built in a scratch directory against the
# programs of a DRUX build tree.  It tangles, compiles and weaves; then each
# change below is made in turn, and the next build runs the steps it must
# and no other (a touch tangles and weaves but compiles nothing and writes no
# web page, since no output's bytes change; a change to commentary weaves
# and writes the web page but compiles nothing; a change to code rebuilds
# everything), and the build after it runs nothing at all: the build
# settles, also after an include file was renamed.
#
# Usage: cmake_example.sh DRUX_BUILD_DIR GENERATOR
# Exits 77 (skipped) when the generator's build tool is missing.
set -u
build_dir=$(cd "$1" && pwd)
generator=$2
repo=$(cd "$(dirname "$0")/../.." && pwd)
case $generator in
  Ninja) command -v ninja >/dev/null || { echo "ninja is not installed"; exit 77; } ;;
esac

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# A copy of the example, so that its files can be changed.
mkdir -p "$scratch/examples"
cp -R "$repo/examples/wordfreq.q" "$repo/examples/wordfreq.ch" "$repo/examples/wordfreq-sort.q" \
      "$repo/examples/sample.txt" "$repo/examples/cmake" "$scratch/examples/"
out=$scratch/build

fail() { echo "FAILED: $*"; exit 1; }
build() {  # build LOG: builds, keeping the tool's output in LOG
  cmake --build "$out" >"$1" 2>&1 || { cat "$1"; fail "the build failed"; }
}
# Files of the example's build that a build writes.
products=(wordfreq.c wordfreq.h wordfreq.c.d wordfreq.tex wordfreq.idx wordfreq.scn wordfreq.tex.d wordfreq.html wordfreq)
# The document is typeset too where the build has the TeX engine.
typesetting=
if [ -x "$build_dir/bin/druxtex" ]; then
  products+=(wordfreq.pdf)
  typesetting=" Typesetting"
fi
newer_than() {  # newer_than STAMP: the products written after STAMP
  local f
  for f in "${products[@]}" CMakeFiles/wordfreq.dir/wordfreq.c.o; do
    [ "$out/$f" -nt "$1" ] && echo "$f"
  done
}
# The lines by which a build shows what it ran.
steps='Tangling|Weaving|Writing the web page|Typesetting|Building C|Linking'

cmake -S "$scratch/examples/cmake" -B "$out" -G "$generator" -DCMAKE_PREFIX_PATH="$build_dir" \
  >"$scratch/configure.log" 2>&1 || { cat "$scratch/configure.log"; fail "configuring the example failed"; }
grep -qx "DRUX_DIR:PATH=$build_dir/lib/cmake/DRUX" "$out/CMakeCache.txt" || fail "DRUX was not found in $build_dir"

build "$scratch/first.log"
for f in "${products[@]}"; do [ -s "$out/$f" ] || fail "the first build did not write $f"; done
"$out/wordfreq" <"$scratch/examples/sample.txt" >"$scratch/report" || fail "wordfreq failed"
[ "$(head -n 1 "$scratch/report")" = "The most frequent words of the input" ] || fail "wordfreq was built without the change file"
grep -q '^wordfreq.c wordfreq.h: .*/wordfreq-sort.q$' "$out/wordfreq.c.d" || { cat "$out/wordfreq.c.d"; fail "wordfreq.c.d"; }

# A build after which nothing is left to do: it runs no step and writes no
# file, Ninja has no work, and the Makefile generator's record of what the
# program's build read does not grow from one settled build to the next.
depends_size=
settled() {  # settled LABEL
  local log=$scratch/settled.log depends=$out/CMakeFiles/wordfreq.dir/compiler_depend.make size
  sleep 1
  touch "$scratch/stamp"
  build "$log"
  rebuilt=$(newer_than "$scratch/stamp" | tr '\n' ' ')
  [ -z "$rebuilt" ] || { cat "$log"; fail "$1: the build after the next one wrote $rebuilt"; }
  if grep -Eq "$steps" "$log"; then
    cat "$log"; fail "$1: the build after the next one ran steps"
  fi
  if [ "$generator" = Ninja ]; then
    [ "$(cmake --build "$out" -- -n)" = "ninja: no work to do." ] || fail "$1: ninja -n has work to do"
  else
    size=$(wc -c < "$depends")
    [ -z "$depends_size" ] || [ "$size" -le "$depends_size" ] || fail "$1: compiler_depend.make grew"
    depends_size=$size
  fi
}
# A change, then a build that runs the steps named in EXPECTED (a pattern of
# $steps) and none named in FORBIDDEN, then a build that runs nothing.
change_and_build() {  # change_and_build LABEL EXPECTED FORBIDDEN COMMAND
  local label=$1 expected=$2 forbidden=$3 log=$scratch/change.log
  sleep 1
  (cd "$scratch/examples" && eval "$4")
  build "$log"
  for step in $expected; do
    grep -q "$step" "$log" || { cat "$log"; fail "$label: the next build did not run $step"; }
  done
  if [ -n "$forbidden" ] && grep -Eq "$forbidden" "$log"; then
    cat "$log"; fail "$label: the next build ran $(grep -Eo "$forbidden" "$log" | head -n 1)"
  fi
  settled "$label"
}
settled "the first build"
# Each row: the change, the steps the next build runs, the steps it must
# not run ("-" for none), and the command (run in the directory of the
# sources).
changes=(
  "touch of the source :: Tangling Weaving :: Building C|Linking|Writing the web page|Typesetting :: touch wordfreq.q"
  "touch of the include file :: Tangling Weaving :: Building C|Linking|Writing the web page|Typesetting :: touch wordfreq-sort.q"
  "touch of the change file :: Tangling Weaving :: Building C|Linking|Writing the web page|Typesetting :: touch wordfreq.ch"
  "change to commentary alone :: Tangling Weaving Writing$typesetting :: Building C|Linking :: sed -i 's/^Once the whole input has been read, /Once all of the input has been read, /' wordfreq-sort.q"
  "include file renamed :: Tangling Weaving Building :: - :: mv wordfreq-sort.q wordfreq-order.q; sed -i 's/^@i wordfreq-sort.q$/@i wordfreq-order.q/' wordfreq.q"
)
for row in "${changes[@]}"; do
  label=${row%% :: *}; row=${row#* :: }
  expected=${row%% :: *}; row=${row#* :: }
  forbidden=${row%% :: *}; command=${row#* :: }
  [ "$forbidden" = - ] && forbidden=
  change_and_build "$label" "$expected" "$forbidden" "$command"
done
[ ! -e "$scratch/examples/wordfreq-sort.q" ] && grep -q 'wordfreq-order.q' "$out/wordfreq.c.d" || fail "the include file was not renamed"

# A change to code rebuilds everything.
sleep 1
touch "$scratch/stamp"
sleep 1
sed -i 's/^qsort(sorted, n, sizeof \*sorted, compare_entries);$/qsort(sorted, n, sizeof sorted[0], compare_entries);/' \
  "$scratch/examples/wordfreq-order.q"
build "$scratch/second.log"
rebuilt=$(newer_than "$scratch/stamp" | tr '\n' ' ')
for f in wordfreq.c wordfreq.tex wordfreq.html ${typesetting:+wordfreq.pdf} CMakeFiles/wordfreq.dir/wordfreq.c.o wordfreq; do
  [[ " $rebuilt" == *" $f "* ]] || { cat "$scratch/second.log"; fail "changing the code of the include file did not rebuild $f (rebuilt: $rebuilt)"; }
done

settled "a change to code"
echo "ok: $generator"
