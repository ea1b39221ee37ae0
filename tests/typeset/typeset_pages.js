'use strict';
// Typesets one document written by druxdoc with the test engine and writes
// its pages as SVG pictures: JOB.log and JOB.dvi in DIR, and DIR/pages/JOB-N.svg.
// Exits with status 1 when TeX reports an error.
//
// Usage: node typeset_pages.js --modules DIR --tex-dir DIR --hyphen FILE --dir DIR --job NAME

const fs = require('fs');
const path = require('path');
const { Engine } = require('./engine.js');
const { svgPages } = require('./pages.js');

async function main() {
  const args = {};
  const argv = process.argv.slice(2);
  for (let i = 0; i < argv.length; i += 2) args[argv[i].replace(/^--/, '')] = path.resolve(argv[i + 1]);
  const job = path.basename(args.job);
  const engine = new Engine(args.modules);
  const { name: formatName, format } = await engine.dumpPlainFormat(path.join(args['tex-dir'], '..'), args.hyphen);
  const files = { 'druxmac.tex': fs.readFileSync(path.join(args['tex-dir'], 'druxmac.tex')) };
  for (const ext of ['tex', 'idx', 'scn']) {
    const f = path.join(args.dir, job + '.' + ext);
    if (fs.existsSync(f)) files[job + '.' + ext] = fs.readFileSync(f);
  }
  const r = await engine.typeset(formatName, format, job, files);
  fs.writeFileSync(path.join(args.dir, job + '.log'), r.log, 'latin1');
  const errors = r.log.split('\n').filter((l) => l.startsWith('! '));
  if (errors.length || !r.dvi) {
    console.log(`TeX reported ${errors.length} error(s); see ${path.join(args.dir, job + '.log')}`);
    process.exitCode = 1;
    return;
  }
  fs.writeFileSync(path.join(args.dir, job + '.dvi'), r.dvi);
  const pagesDir = path.join(args.dir, 'pages');
  fs.mkdirSync(pagesDir, { recursive: true });
  const pages = await svgPages(r.dvi, args.modules);
  pages.forEach((svg, i) => fs.writeFileSync(path.join(pagesDir, `${job}-${i + 1}.svg`), svg));
  console.log(`${job}.tex: ${pages.length} pages, written as ${path.join(pagesDir, job)}-1.svg ... -${pages.length}.svg`);
}

main().catch((e) => { console.error(e.stack || String(e)); process.exitCode = 1; });
