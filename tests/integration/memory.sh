#!/usr/bin/env bash
# A store that grows beyond the memory the system gives the run stops it
# with "! Sorry, memory exhausted" and the store it was, exit status 1, and
# the earlier outputs untouched.  The run's address space is limited with
# ulimit, so the sanitizers' builds (whose shadow memory needs far more) do
# not run this test.
set -u
bin_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 2
failed=0
fail() { echo "memory: $*"; failed=1; }

# One section whose table of 5000000 numbers is one line of 10 MB: weaving
# it needs some 850 MB (tokens, their places, scraps), well over the limit below.
python3 -c '
n = 5000000
print("@ A table.\n@c\nint table[] = {" + ",".join(str(i % 10) for i in range(n)) + "};")' >table.q
echo "old" >table.tex
out=$( (ulimit -v 300000; "$bin_dir/druxdoc" -p table) | cut -c 1-80; echo "status ${PIPESTATUS[0]}")
grep -q '^table.q:3:[0-9]*: fatal error: Sorry, memory exhausted$' <<<"$out" || fail "no memory message: $out"
grep -q '^(There was no memory for [0-9]* entries of the [a-z_]* store.)$' <<<"$out" || fail "no store named: $out"
grep -q '^status 1$' <<<"$out" || fail "exit status: $out"
[ "$(cat table.tex)" = "old" ] || fail "the old TeX file was changed"
leftovers=$(find . -name '.*drux*')
[ -z "$leftovers" ] || fail "temporaries left: $leftovers"

# The 1 MB table, about a tenth of that, weaves under the same limit.
python3 -c '
n = 500000
print("@ A table.\n@c\nint table[] = {" + ",".join(str(i % 10) for i in range(n)) + "};")' >small.q
out=$( (ulimit -v 300000; "$bin_dir/druxdoc" -p small); echo "status $?")
grep -q '^status 0$' <<<"$out" || fail "the 1 MB table did not weave: $(head -c 2000 <<<"$out")"
exit $failed
