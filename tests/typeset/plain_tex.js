'use strict';
// Typesets one TeX file with the plain format on the Node engine: a command
// of the same shape as the bundled engine's, for tests that take the
// typesetting command as a parameter. The format is dumped from its source
// (with hyphen.tex beside it) on first use and kept in the --fmt file; the job
// reads every file of its own directory and writes JOB.log and JOB.dvi there.
//
// Usage: node plain_tex.js --modules DIR --format plain_format.tex
//                          --hyphen hyphen.tex --fmt FILE.fmt JOB.tex

const fs = require('fs');
const path = require('path');
const { Engine } = require('./engine.js');

async function main() {
  const args = {};
  const argv = process.argv.slice(2);
  for (let i = 0; i < argv.length; i++) {
    if (argv[i].startsWith('--')) args[argv[i].slice(2)] = argv[++i];
    else args.job = argv[i];
  }
  for (const k of ['modules', 'format', 'hyphen', 'fmt', 'job']) {
    if (!args[k]) throw new Error(`missing ${k === 'job' ? 'the TeX file' : '--' + k}`);
  }
  const engine = new Engine(path.resolve(args.modules));
  const name = path.basename(args.format, '.tex');
  let format;
  if (fs.existsSync(args.fmt)) {
    format = fs.readFileSync(args.fmt);
  } else {
    format = await engine.dumpFormat(name, fs.readFileSync(args.format),
      { 'hyphen.tex': fs.readFileSync(args.hyphen) });
    fs.writeFileSync(args.fmt, format);
  }
  const dir = path.dirname(path.resolve(args.job));
  const job = path.basename(args.job, '.tex');
  const files = {};
  for (const f of fs.readdirSync(dir)) {
    const p = path.join(dir, f);
    if (fs.statSync(p).isFile() && !/\.(log|dvi)$/.test(f)) files[f] = fs.readFileSync(p);
  }
  const r = await engine.typeset(name, format, job, files);
  fs.writeFileSync(path.join(dir, job + '.log'), r.log, 'latin1');
  if (r.dvi) fs.writeFileSync(path.join(dir, job + '.dvi'), r.dvi);
  if (!r.log) process.exit(1);
}

main().catch((e) => { console.error(e.stack || String(e)); process.exit(1); });
