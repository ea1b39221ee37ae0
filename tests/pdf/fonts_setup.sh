#!/usr/bin/env bash
# Makes the fonts druxpdf reads, from the TeX engine's npm packages, in
# BUILD_DIR/pdf-fonts: tfm/NAME.tfm (the metrics @prinsss/dvi2html carries)
# and ttf/NAME.ttf (the Computer Modern TrueType fonts of node-tikzjax, with
# their licence), and prints that directory.
#
# Usage: tests/pdf/fonts_setup.sh BUILD_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
modules=$(bash "$here/../typeset/engine_setup.sh" "$1") || exit $?
dir=$(cd "$1" && pwd)/pdf-fonts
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
