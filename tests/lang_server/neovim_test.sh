#!/usr/bin/env bash
# Neovim, headless, as the client of druxls on the test program (a copy in a
# scratch directory).  .ci/run installs Neovim; a missing one fails the test.
#
# Usage: neovim_test.sh DRUXLS
set -u
here=$(cd "$(dirname "$0")" && pwd)
command -v nvim >/dev/null || { echo "nvim is not installed (apt-get install neovim)"; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$here"/program/* "$scratch/"
# The same program as a ".w" source with its ".ch" beside it.
mkdir "$scratch/web"
cp "$here"/program/prog.q "$scratch/web/greeter.w"
cp "$here"/program/part.q "$scratch/web/"
cp "$here"/program/prog.ch "$scratch/web/greeter.ch"
# A program with a type error in a fragment, for the compiler's diagnostics.
mkdir "$scratch/compiled"
printf '%s\n' '@ Points.' '@c' 'struct point { int x, y; };' 'int main(void)' '{ @<Use a point@>@;' '  return 0; }' \
  '@ @<Use a point@>=' 'struct point p = 3;' >"$scratch/compiled/typed.q"
export DRUXLS=$1 PROGRAM_DIR=$scratch DRUX_EDITORS=$here/../../editors HOME=$scratch XDG_STATE_HOME=$scratch XDG_DATA_HOME=$scratch
timeout 120 nvim --headless --clean -n -c "luafile $here/neovim_client.lua" </dev/null
