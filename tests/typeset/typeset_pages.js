'use strict';
// Writes the pages of a DVI file as SVG pictures: DIR/pages/JOB-N.svg from
// DIR/JOB.dvi (which druxtex wrote).
//
// Usage: node typeset_pages.js --modules DIR --dir DIR --job NAME

const fs = require('fs');
const path = require('path');
const { svgPages } = require('./pages.js');

async function main() {
  const args = {};
  const argv = process.argv.slice(2);
  for (let i = 0; i < argv.length; i += 2) args[argv[i].replace(/^--/, '')] = path.resolve(argv[i + 1]);
  const job = path.basename(args.job);
  const dvi = fs.readFileSync(path.join(args.dir, job + '.dvi'));
  const pagesDir = path.join(args.dir, 'pages');
  fs.mkdirSync(pagesDir, { recursive: true });
  const pages = await svgPages(dvi, args.modules);
  pages.forEach((svg, i) => fs.writeFileSync(path.join(pagesDir, `${job}-${i + 1}.svg`), svg));
  console.log(`${job}.tex: ${pages.length} pages, written as ${path.join(pagesDir, job)}-1.svg ... -${pages.length}.svg`);
}

main().catch((e) => { console.error(e.stack || String(e)); process.exitCode = 1; });
