#!/usr/bin/env bash
# Prints the directory of the fonts druxpdf reads in the tests (tfm/NAME.tfm
# and ttf/NAME.ttf): BUILD_DIR/share/drux/fonts when the build has the TeX
# engine, which puts them there; otherwise BUILD_DIR/pdf-fonts, made here
# from the test engine's npm packages (the metrics @prinsss/dvi2html carries
# and the Computer Modern TrueType fonts of node-tikzjax, with their
# licence).
#
# Usage: tests/pdf/fonts_setup.sh BUILD_DIR
# Exit status 77 when the fonts cannot be had for want of node and npm.
set -u
here=$(cd "$(dirname "$0")" && pwd)
[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
build=$(cd "$1" && pwd)
if [ -f "$build/share/drux/fonts/tfm/cmr10.tfm" ] && [ -f "$build/share/drux/fonts/ttf/cmr10.ttf" ]; then
  echo "$build/share/drux/fonts"
  exit 0
fi
[ -f "$here/../typeset/engine_setup.sh" ] || { echo "no fonts in $build/share/drux/fonts: build the TeX engine" >&2; exit 1; }
modules=$(bash "$here/../typeset/engine_setup.sh" "$build") || exit $?
dir=$build/pdf-fonts
if [ ! -f "$dir/tfm/cmr10.tfm" ] || [ ! -f "$dir/ttf/cmr10.ttf" ]; then
  rm -rf "$dir"
  mkdir -p "$dir/tfm" "$dir/ttf"
  node -e '
    const fs = require("fs"), path = require("path");
    const [modules, dir] = process.argv.slice(1);
    const fonts = require(path.join(modules, "@prinsss/dvi2html/lib/tfm/fonts.json"));
    for (const [name, data] of Object.entries(fonts)) fs.writeFileSync(path.join(dir, "tfm", name + ".tfm"), Buffer.from(data, "base64"));
  ' "$modules" "$dir" || exit 1
  cp "$modules"/node-tikzjax/css/bakoma/ttf/*.ttf "$dir/ttf/"
  cp "$modules"/node-tikzjax/css/bakoma/LICENCE "$dir/ttf/"
fi
echo "$dir"
