#!/usr/bin/env bash
# Runs one end-to-end case in a scratch directory and compares what the
# programs did with what the case expects.
#
# A case directory holds:
#   cmd      shell command run in the scratch directory; druxcode and druxdoc
#            are on PATH (environment settings may precede them, e.g.
#            "DRUXINPUTS=lib druxcode prog")
#   in/      files copied into the scratch directory first (optional)
#   setup    shell script run in the scratch directory before cmd (optional),
#            for generated inputs
#   stdout   the exact bytes expected on standard output
#   status   expected exit status (0 when absent)
#   out/     files that must exist afterwards with exactly these bytes (optional)
#   absent   names of files that must not exist afterwards, one a line (optional)
# Nothing may be written to standard error. cmd and setup see CASE_DIR (the
# case directory) and REPO_DIR (the repository) in their environment.
set -u
bin_dir=$1
case_dir=$(cd "$2" && pwd)
# cmd scripts may use these to find the case and the repository.
export CASE_DIR="$case_dir" REPO_DIR="$(cd "$case_dir/../../../.." && pwd)"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

if [ -d "$case_dir/in" ]; then cp -R "$case_dir/in/." "$scratch/"; fi
cd "$scratch" || exit 2
if [ -f "$case_dir/setup" ]; then
  bash "$case_dir/setup" || { echo "setup failed"; exit 1; }
fi

PATH="$bin_dir:$PATH" timeout 60 bash "$case_dir/cmd" >"$scratch/.stdout" 2>"$scratch/.stderr" </dev/null
actual_status=$?
expected_status=0
[ -f "$case_dir/status" ] && expected_status=$(tr -d ' \n' <"$case_dir/status")

failed=0
if [ "$actual_status" != "$expected_status" ]; then
  echo "exit status $actual_status, expected $expected_status"
  failed=1
fi
if [ -s "$scratch/.stderr" ]; then
  echo "standard error was not empty:"; head -c 4000 "$scratch/.stderr"
  failed=1
fi
if ! cmp -s "$case_dir/stdout" "$scratch/.stdout"; then
  echo "standard output differs (expected, actual):"
  diff <(od -c "$case_dir/stdout") <(od -c "$scratch/.stdout") | head -40
  failed=1
fi
if [ -d "$case_dir/out" ]; then
  while IFS= read -r -d '' expected; do
    name=${expected#"$case_dir/out/"}
    if [ ! -f "$scratch/$name" ]; then
      echo "missing output file $name"; failed=1
    elif ! cmp -s "$expected" "$scratch/$name"; then
      echo "output file $name differs (expected, actual):"
      diff <(od -c "$expected") <(od -c "$scratch/$name") | head -40
      failed=1
    fi
  done < <(find "$case_dir/out" -type f -print0)
fi
if [ -f "$case_dir/absent" ]; then
  while IFS= read -r name; do
    [ -n "$name" ] && [ -e "$scratch/$name" ] && { echo "file $name should not exist"; failed=1; }
  done <"$case_dir/absent"
fi
exit $failed
