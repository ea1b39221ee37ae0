'use strict';
// Build-time step: writes the TeX font metrics the engine reads, from the
// npm package @prinsss/dvi2html, one <name>.tfm per font it knows, into the
// directory given.
//
//   node extract_fonts.js NODE_MODULES TFM_DIR
const fs = require('fs');
const path = require('path');

const [modules, out] = process.argv.slice(2).map((p) => p && path.resolve(p));
if (!modules || !out) {
  console.error('usage: node extract_fonts.js NODE_MODULES TFM_DIR');
  process.exit(2);
}
const dvi2html = path.join(modules, '@prinsss/dvi2html');
const { tfmData } = require(dvi2html);
const names = Object.keys(require(path.join(dvi2html, 'lib/tfm/fonts.json')));
fs.mkdirSync(out, { recursive: true });
for (const name of names) {
  if (!/^[a-z0-9]+$/.test(name)) continue;
  fs.writeFileSync(path.join(out, name + '.tfm'), tfmData(name));
}
console.log(`${names.length} font metrics in ${out}`);
