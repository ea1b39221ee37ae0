#!/usr/bin/env bash
# Typesets DIR/JOB.tex (written by druxdoc) with the bundled TeX engine
# (BUILD_DIR/bin/druxtex) and writes its pages as pictures, with the DVI
# reader of the npm packages the build installed: DIR/pages/JOB-N.svg and,
# through rsvg-convert (Debian package librsvg2-bin, installed here when it
# is missing), DIR/pages/JOB-N.png. Exits with status 1 when TeX reports an
# error.
#
# Usage: tests/typeset/typeset_pages.sh BUILD_DIR DIR JOB
set -u
here=$(cd "$(dirname "$0")" && pwd)
[ $# -eq 3 ] || { echo "usage: $0 BUILD_DIR DIR JOB" >&2; exit 2; }
build=$(cd "$1" && pwd)
dir=$(cd "$2" && pwd)
job=$3
modules=$build/tex-engine/node_modules
[ -x "$build/bin/druxtex" ] || { echo "$build/bin/druxtex not found: the build left out the TeX engine (it needs npm and wabt)" >&2; exit 1; }
(cd "$dir" && "$build/bin/druxtex" "$job") || exit 1
node "$here/typeset_pages.js" --modules "$modules" --dir "$dir" --job "$job" || exit 1

if ! command -v rsvg-convert >/dev/null 2>&1; then
  echo "installing rsvg-convert (librsvg2-bin) to turn the pages into PNG..."
  { apt-get install -y -qq librsvg2-bin || { apt-get update -qq && apt-get install -y -qq librsvg2-bin; }; } >/dev/null 2>&1
fi
if ! command -v rsvg-convert >/dev/null 2>&1; then
  echo "rsvg-convert is not available: the pages are in SVG only"
  exit 0
fi
# The pictures use the TrueType Computer Modern fonts that come with the engine.
conf=$build/tex-engine/fonts.conf
cat > "$conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <dir>$build/share/drux/fonts/ttf</dir>
  <cachedir>$build/tex-engine/fontcache</cachedir>
</fontconfig>
CONF
for svg in "$dir/pages/$job"-*.svg; do
  FONTCONFIG_FILE=$conf rsvg-convert --width 1275 "$svg" -o "${svg%.svg}.png" || exit 1
done
echo "$job.tex: pages also written as PNG (150 dots per inch) in $dir/pages"
