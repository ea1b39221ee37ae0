#!/usr/bin/env bash
# The plain-make recipe of the README, taken from the README itself, on a
# program with an include file, a change file and two files written with
# "@(" (a header and a second program): the first build makes everything;
# then each change below is made in turn, and the next build runs what it
# must and no more (a touch runs druxcode and druxdoc but compiles nothing
# and writes no web page), and the build after it runs nothing: make says
# "Nothing to be done" and make -q that everything is up to date.  The
# builds run with -j4.  druxpdf is left out of PATH: the recipe makes no PDF
# without it.
#
# Usage: plain_make.sh BIN_DIR
set -u
bin=$(cd "$1" && pwd)
repo=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
# The builds below are make's own, also when the tests run under make.
unset MAKEFLAGS MFLAGS MAKELEVEL

# The programs the recipe runs, without druxpdf.
mkdir "$scratch/bin"
for program in druxcode druxdoc druxhtml; do ln -s "$bin/$program" "$scratch/bin/$program"; done
export PATH="$scratch/bin:$PATH"

dir=$scratch/prog
mkdir "$dir"
# The recipe: the first block of indented lines under "### Plain make".
sed -n '/^### Plain make/,/^### /p' "$repo/README.md" \
  | awk '/^    / { print substr($0, 5); block = 1; next } block && /^$/ { print; next } block { exit }' > "$dir/Makefile"
grep -Eq '^-?include ' "$dir/Makefile" || { cat "$dir/Makefile"; fail "no recipe found in README.md"; }
echo 'all: prog_test' >> "$dir/Makefile"

printf '%s\n' '@ The program.' '@c' '#include "prog.h"' '@<Main@>' '@i part.q' \
  '@ @(prog.h@>=' 'int helper(void);' \
  '@ Its test. @(prog_test.c@>=' '#include "prog.h"' '#include "prog.c"' > "$dir/prog.q"
printf '%s\n' '@ Its main function.' '@<Main@>=' 'int main(void) { return helper() - 2; }' \
  '@ @c int helper(void) { return 2; }' > "$dir/part.q"
printf '%s\n' '@x' '@ The program.' '@y' '@ The program, with a change file.' '@z' > "$dir/prog.ch"

build() {  # build LOG
  make -C "$dir" -j4 --no-print-directory > "$1" 2>&1 || { cat "$1"; fail "make failed"; }
}
settled() {  # settled LABEL
  local log=$scratch/settled.log
  build "$log"
  [ "$(cat "$log")" = "make: Nothing to be done for 'all'." ] || { cat "$log"; fail "$1: the build after the next one ran: $(cat "$log")"; }
  make -C "$dir" -q > /dev/null 2>&1 || fail "$1: make -q finds something to do"
}

build "$scratch/first.log"
for f in prog prog_test prog.h prog.html prog.tex prog.idx prog.scn; do
  [ -s "$dir/$f" ] || { cat "$scratch/first.log"; fail "the first build did not make $f"; }
done
grep -q 'druxcode -bhp +d prog.q prog.ch' "$scratch/first.log" || fail "the change file was not passed"
[ ! -e "$dir/prog.pdf" ] || fail "a PDF was made without druxpdf"
"$dir/prog" || fail "prog failed"
settled "the first build"

# Each row: the change, the programs the next build runs, the ones it must
# not run ("-" for none), and the command (run in the program's directory).
changes=(
  "touch of the source :: druxcode druxdoc :: cc|druxhtml :: touch prog.q"
  "touch of the include file :: druxcode druxdoc :: cc|druxhtml :: touch part.q"
  "touch of the change file :: druxcode druxdoc :: cc|druxhtml :: touch prog.ch"
  "change to commentary alone :: druxcode druxdoc druxhtml :: cc :: sed -i 's/Its main function/The main function/' part.q"
  "include file renamed :: druxcode druxdoc cc :: - :: mv part.q piece.q; sed -i 's/^@i part.q$/@i piece.q/' prog.q"
  "change to code :: druxcode cc druxhtml :: - :: sed -i 's/return 2;/return 3;/; s/helper() - 2/helper() - 3/' piece.q"
  "file of @( removed :: druxcode :: druxdoc|druxhtml :: rm prog.h"
  "web page removed :: druxhtml :: druxcode|druxdoc|cc :: rm prog.html"
)
for row in "${changes[@]}"; do
  label=${row%% :: *}; row=${row#* :: }
  expected=${row%% :: *}; row=${row#* :: }
  forbidden=${row%% :: *}; command=${row#* :: }
  [ "$forbidden" = - ] && forbidden=
  # Time stamps may be as coarse as a second.
  sleep 1
  (cd "$dir" && eval "$command")
  build "$scratch/change.log"
  for program in $expected; do
    grep -q "^$program " "$scratch/change.log" || { cat "$scratch/change.log"; fail "$label: the next build did not run $program"; }
  done
  if [ -n "$forbidden" ] && grep -Eq "^($forbidden) " "$scratch/change.log"; then
    cat "$scratch/change.log"; fail "$label: the next build ran $(grep -Eo "^($forbidden) " "$scratch/change.log" | head -n 1)"
  fi
  settled "$label"
done
"$dir/prog" || fail "prog failed after the changes"
grep -q 'piece.q' "$dir/prog.c.stamp" && ! grep -q 'part.q' "$dir/prog.c.stamp" || fail "the stamp still names the old include file"
echo "ok"
