#!/usr/bin/env bash
# What becomes of the files a run writes:
#  - a run that stops (a missing source, a bad setting, a full store, a
#    directory that cannot be written, a failed write, a signal) leaves every
#    earlier output byte for byte as it was, and no temporary file behind;
#  - an output that is an input of the run (source, change file, include
#    file; by its name, another spelling, a symbolic or a hard link) is
#    refused before anything is written;
#  - an output whose bytes did not change keeps its modification time, a
#    changed one is replaced; a symbolic link to an output stays a link.
#
# Usage: outputs.sh BIN_DIR
set -u
bin=$(cd "$1" && pwd)
repo=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'chmod -R u+w "$scratch"; rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# A small program: one include file, two output files.
make_program() {  # make_program DIR
  mkdir -p "$1"
  printf '%s\n' '@ The program.' '@c' '#include "prog.h"' '@<Main@>' '@i part.q' \
    '@ @(prog.h@>=' 'int helper(void);' > "$1/prog.q"
  printf '%s\n' '@ Its main function.' '@<Main@>=' 'int main(void) { return helper() - 2; }' \
    '@ @c int helper(void) { return 2; }' > "$1/part.q"
}
old_outputs=(prog.c prog.h prog.c.d prog.tex prog.idx prog.scn prog.tex.d prog.html)
plant_old_outputs() {  # plant_old_outputs DIR
  local f
  for f in "${old_outputs[@]}"; do printf 'old %s\n' "$f" > "$1/$f"; done
}
# The directory holds only what it held before: the old outputs unchanged
# and no temporary beside them.
check_untouched() {  # check_untouched DIR LABEL EXPECTED_FILES...
  local dir=$1 label=$2 f
  shift 2
  for f in "${old_outputs[@]}"; do
    [ "$(cat "$dir/$f")" = "old $f" ] || fail "$label: $f was changed"
  done
  local listing expected
  listing=$(cd "$dir" && ls -A | sort | tr '\n' ' ')
  expected=$(printf '%s\n' "${old_outputs[@]}" "$@" | sort | tr '\n' ' ')
  [ "$listing" = "$expected" ] || fail "$label: the directory holds $listing, expected $expected"
}

# Fatal stops: each line is a label, then the command run in the program's
# directory (with the old outputs planted beside it).
fatal_stops=(
  "missing source|druxdoc +d missing; druxcode +d missing; druxhtml missing.tex"
  "bad setting|DRUXCAPACITY=nonsense=1 druxcode +d prog; DRUXCAPACITY=nonsense=1 druxdoc +d prog"
  "full store|DRUXCAPACITY=classic,name=200 druxcode +d prog; DRUXCAPACITY=classic,name=200 druxdoc +d prog"
  "failed write|ln -sf /dev/full prog.h; druxcode +d prog; ln -sf /dev/full prog.scn; druxdoc +d prog"
)
for row in "${fatal_stops[@]}"; do
  label=${row%%|*}
  dir=$scratch/fatal-${label// /-}
  make_program "$dir"
  # A store too small for the program: the names of a generated program.
  for i in $(seq 1 300); do printf '@ @c int name%d;\n' "$i"; done >> "$dir/prog.q"
  plant_old_outputs "$dir"
  (cd "$dir" && PATH="$bin:$PATH" bash -c "${row#*|}" > "$scratch/fatal.out" 2>&1)
  grep -q "fatal error" "$scratch/fatal.out" || fail "$label: no fatal stop: $(tail -n 3 "$scratch/fatal.out")"
  # The outputs that could not be written were links to a full device.
  for f in prog.h prog.scn; do
    [ -L "$dir/$f" ] && rm "$dir/$f" && printf 'old %s\n' "$f" > "$dir/$f"
  done
  check_untouched "$dir" "$label" prog.q part.q
done

# A directory that may not be written: nothing can be created there.  Root
# may write anywhere, so root runs the programs as the user nobody, from a
# copy of them in a directory under /tmp that nobody can enter (the clone
# and the scratch directory may lie in a private directory).
if [ "$(id -u)" = 0 ]; then
  shared=$(mktemp -d /tmp/drux-outputs.XXXXXX)
  trap 'chmod -R u+w "$scratch" "$shared"; rm -rf "$scratch" "$shared"' EXIT
  chmod 755 "$shared"
  mkdir "$shared/bin"
  cp "$bin/druxcode" "$bin/druxdoc" "$shared/bin/"
  chmod -R a+rX "$shared"
  dir=$shared/read-only
  user_bin=$shared/bin
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
else
  dir=$scratch/read-only
  user_bin=$bin
  as_user=()
fi
make_program "$dir"
plant_old_outputs "$dir"
chmod -R a+rX "$dir"
chmod a-w "$dir"
(cd "$dir" && PATH="$user_bin:$PATH" "${as_user[@]}" bash -c "druxcode +d prog; druxdoc +d prog" > "$scratch/ro.out" 2>&1)
grep -q "Cannot open output file prog.c" "$scratch/ro.out" || fail "read-only directory: $(cat "$scratch/ro.out")"
grep -q "Cannot open output file prog.tex" "$scratch/ro.out" || fail "read-only directory: $(cat "$scratch/ro.out")"
check_untouched "$dir" "read-only directory" prog.q part.q
chmod u+w "$dir"

# A signal: the run is stopped while it waits for its change file, a pipe
# that never delivers; the outputs it had begun are removed.
dir=$scratch/signal
make_program "$dir"
plant_old_outputs "$dir"
mkfifo "$dir/slow.ch"
(cd "$dir" && exec "$bin/druxdoc" prog slow.ch > /dev/null) &
pid=$!
# The run has opened its TeX file once a temporary appears (a loaded
# machine may take a while to start it).
for _ in $(seq 1 1200); do
  compgen -G "$dir/.prog.tex.drux*" > /dev/null && break
  sleep 0.05
done
compgen -G "$dir/.prog.tex.drux*" > /dev/null || fail "signal: the run never began its output"
kill -TERM "$pid"
wait "$pid"
[ $? -eq 143 ] || fail "signal: druxdoc did not end by SIGTERM"
rm -f "$dir/slow.ch"
check_untouched "$dir" "signal" prog.q part.q

# The same file as an input: every spelling of the name.  Each row: a label,
# the setting up, the run, and the name the refusal must give.
refusals=(
  "source named as output|:|druxcode prog - prog.q|prog.q"
  "source with another spelling|:|druxcode ./prog.q - ../same/prog.q|../same/prog.q"
  "source through a symbolic link|ln -s prog.q link.c|druxcode prog - link.c|link.c"
  "source through a hard link|ln prog.q hard.tex|druxdoc prog - hard.tex|hard.tex"
  "source named .tex|cp prog.q notes.tex|druxdoc notes.tex|notes.tex"
  "change file|printf '' > prog.ch|druxcode prog prog.ch prog.ch|prog.ch"
  "change file through a link|printf '' > real.ch; ln -s real.ch prog.c|druxcode prog real.ch|prog.c"
  "include file|ln part.q prog.c|druxcode prog|prog.c"
  "include file as index|ln -s part.q prog.idx|druxdoc prog|prog.idx"
  "include file as dependency file|ln part.q prog.tex.d|druxdoc +d prog|prog.tex.d"
  "include file as line map|ln -s part.q prog.tex.lines|druxdoc prog|prog.tex.lines"
  "output file of @(|printf '@ @(part.q@>=\\nint x;\\n' >> prog.q|druxcode prog|part.q"
  "web page|druxdoc prog; ln prog.tex page.html|druxhtml prog page.html|page.html"
)
for row in "${refusals[@]}"; do
  IFS='|' read -r label setup command name <<< "$row"
  dir=$scratch/same
  rm -rf "$dir"
  make_program "$dir"
  (cd "$dir" && PATH="$bin:$PATH" bash -c "$setup" > /dev/null 2>&1)
  before=$(cd "$dir" && ls -lA --time-style=full-iso && md5sum ./*)
  out=$(cd "$dir" && PATH="$bin:$PATH" bash -c "$command" 2>&1)
  status=$?
  [ $status -eq 1 ] || fail "$label: exit status $status"
  [[ "$out" == *"Output file is also an input: $name"* ]] || fail "$label: $out"
  # The refused run wrote nothing: every file is as it was, and no
  # temporary is left.
  after=$(cd "$dir" && ls -lA --time-style=full-iso && md5sum ./*)
  [ "$before" = "$after" ] || fail "$label: files were written: $(diff <(echo "$before") <(echo "$after"))"
done

# Unchanged outputs keep their time; changed ones are replaced; a link to an
# output stays a link.
dir=$scratch/times
make_program "$dir"
cd "$dir" || exit 1
PATH="$bin:$PATH" bash -c 'druxcode +d prog; druxdoc +d prog; druxhtml prog' > /dev/null
mkdir elsewhere && mv prog.h elsewhere/prog.h && ln -s elsewhere/prog.h prog.h
touch -d '2001-01-01 00:00' prog.c prog.h elsewhere/prog.h prog.c.d prog.tex prog.idx prog.scn prog.html
PATH="$bin:$PATH" bash -c 'druxcode +d prog; druxdoc +d prog; druxhtml prog' > /dev/null
for f in prog.c elsewhere/prog.h prog.c.d prog.tex prog.idx prog.scn prog.html; do
  [ "$(date -r "$f" +%Y)" = 2001 ] || fail "unchanged $f lost its time"
done
[ -L prog.h ] || fail "the link prog.h was replaced"
sed -i 's/Its main function/The main function/' part.q
sed -i 's/return 2;/return 3;/' part.q
PATH="$bin:$PATH" bash -c 'druxcode +d prog; druxdoc +d prog; druxhtml prog' > /dev/null
for f in prog.c prog.tex prog.html; do
  [ "$(date -r "$f" +%Y)" != 2001 ] || fail "changed $f kept its old time"
done
[ "$(date -r elsewhere/prog.h +%Y)" = 2001 ] || fail "unchanged prog.h lost its time"
grep -q 'return 3;' prog.c || fail "prog.c was not replaced"
[ -L prog.h ] || fail "the link prog.h was replaced"
[ -z "$(ls -A | grep '\.drux')" ] || fail "a temporary was left"

if [ $failures -gt 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "ok"
