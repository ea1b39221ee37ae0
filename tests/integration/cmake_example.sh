#!/usr/bin/env bash
# The CMake example (examples/cmake) built in a scratch directory against the
# programs of a DRUX build tree: it tangles, compiles and weaves; after a
# change to commentary alone the next build weaves again but compiles
# nothing (the C file keeps its time); after a change to the code of the
# include file wordfreq-sort.q the next build tangles, weaves and compiles
# again; a build with nothing changed does nothing.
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
# A copy of the example, so that touching its include file leaves the
# repository alone.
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
newer_than() {  # newer_than STAMP: the products written after STAMP
  local f
  for f in "${products[@]}" CMakeFiles/wordfreq.dir/wordfreq.c.o; do
    [ "$out/$f" -nt "$1" ] && echo "$f"
  done
}

cmake -S "$scratch/examples/cmake" -B "$out" -G "$generator" -DCMAKE_PREFIX_PATH="$build_dir" \
  >"$scratch/configure.log" 2>&1 || { cat "$scratch/configure.log"; fail "configuring the example failed"; }
grep -qx "DRUX_DIR:PATH=$build_dir/lib/cmake/DRUX" "$out/CMakeCache.txt" || fail "DRUX was not found in $build_dir"

build "$scratch/first.log"
for f in "${products[@]}"; do [ -s "$out/$f" ] || fail "the first build did not write $f"; done
"$out/wordfreq" <"$scratch/examples/sample.txt" >"$scratch/report" || fail "wordfreq failed"
[ "$(head -n 1 "$scratch/report")" = "The most frequent words of the input" ] || fail "wordfreq was built without the change file"
grep -q '^wordfreq.c wordfreq.h: .*/wordfreq-sort.q$' "$out/wordfreq.c.d" || { cat "$out/wordfreq.c.d"; fail "wordfreq.c.d"; }

# Time stamps may be as coarse as a second.
sleep 1
touch "$scratch/stamp"
sleep 1
sed -i 's/^Once the whole input has been read, /Once all of the input has been read, /' "$scratch/examples/wordfreq-sort.q"
build "$scratch/commentary.log"
rebuilt=$(newer_than "$scratch/stamp" | tr '\n' ' ')
[[ " $rebuilt" == *" wordfreq.tex "* ]] || { cat "$scratch/commentary.log"; fail "a change to commentary did not weave again (rebuilt: $rebuilt)"; }
for f in wordfreq.c wordfreq.h CMakeFiles/wordfreq.dir/wordfreq.c.o wordfreq; do
  [[ " $rebuilt" == *" $f "* ]] && { cat "$scratch/commentary.log"; fail "a change to commentary alone rewrote $f"; }
done
if grep -q 'Building C object' "$scratch/commentary.log"; then
  cat "$scratch/commentary.log"; fail "a change to commentary alone ran the compiler"
fi

sleep 1
touch "$scratch/stamp"
sleep 1
sed -i 's/^qsort(sorted, n, sizeof \*sorted, compare_entries);$/qsort(sorted, n, sizeof sorted[0], compare_entries);/' \
  "$scratch/examples/wordfreq-sort.q"
build "$scratch/second.log"
rebuilt=$(newer_than "$scratch/stamp" | tr '\n' ' ')
for f in wordfreq.c wordfreq.tex wordfreq.html CMakeFiles/wordfreq.dir/wordfreq.c.o wordfreq; do
  [[ " $rebuilt" == *" $f "* ]] || { cat "$scratch/second.log"; fail "changing the code of wordfreq-sort.q did not rebuild $f (rebuilt: $rebuilt)"; }
done

sleep 1
touch "$scratch/stamp"
build "$scratch/third.log"
rebuilt=$(newer_than "$scratch/stamp" | tr '\n' ' ')
[ -z "$rebuilt" ] || { cat "$scratch/third.log"; fail "a build with nothing changed wrote $rebuilt"; }
if grep -Eq 'Tangling|Weaving|Building|Linking' "$scratch/third.log"; then
  cat "$scratch/third.log"; fail "a build with nothing changed ran commands"
fi
if [ "$generator" = Ninja ]; then
  [ "$(cmake --build "$out" -- -n)" = "ninja: no work to do." ] || fail "ninja -n has work to do"
fi
echo "ok: $generator"
