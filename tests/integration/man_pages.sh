#!/usr/bin/env bash
# The manual pages render with man -l without a warning from the formatter,
# have every section a manual page of a command has, and a NAME line that
# the man database can read.
#
# Usage: man_pages.sh PAGE...
# Exits 77 (skipped) when man is not installed (.ci/run installs it).
set -u
command -v man >/dev/null || { echo "man is not installed"; exit 77; }
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
failed=0
for page in "$@"; do
  # --warnings=w turns on every warning of the formatter.
  text=$(LC_ALL=C.UTF-8 MANPAGER=cat MANWIDTH=80 man --warnings=w -l "$page" 2>"$errors")
  status=$?
  if [ $status -ne 0 ] || [ -s "$errors" ]; then
    echo "$page: man exited with status $status, saying:"; cat "$errors"; failed=1
  fi
  for heading in NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT FILES "EXIT STATUS" EXAMPLES "SEE ALSO"; do
    grep -qx "$heading" <<<"$text" || { echo "$page: no section $heading"; failed=1; }
  done
  if command -v lexgrog >/dev/null; then
    name=$(basename "$page" .1)
    lexgrog "$page" | grep -q ": \"$name - " || { echo "$page: NAME line not readable"; lexgrog "$page"; failed=1; }
  fi
done
exit $failed
