'use strict';
// Typesets one TeX file with the test engine, the plain format and
// druxmac.tex, as a command would: DIR/JOB.log, and DIR/JOB.dvi when TeX
// wrote one, beside DIR/JOB.tex.  The job sees every .tex, .idx and .scn file
// of DIR (the author's own \input files among them).  Exits with status 0
// whenever TeX wrote a log, errors or not; 1 otherwise.
//
// Usage: node tex_job.js --modules DIR --tex-dir DIR TEXFILE

const fs = require('fs');
const path = require('path');
const { Engine } = require('./engine.js');

async function main() {
  const argv = process.argv.slice(2);
  const args = { files: [] };
  for (let i = 0; i < argv.length; i++) {
    if (argv[i].startsWith('--')) args[argv[i].slice(2)] = path.resolve(argv[++i]);
    else args.files.push(path.resolve(argv[i]));
  }
  if (!args.modules || !args['tex-dir'] || args.files.length !== 1) {
    console.error('usage: node tex_job.js --modules DIR --tex-dir DIR TEXFILE');
    process.exit(2);
  }
  const tex = args.files[0].endsWith('.tex') ? args.files[0] : args.files[0] + '.tex';
  const dir = path.dirname(tex), job = path.basename(tex, '.tex');
  const engine = new Engine(args.modules);
  const hyphen = path.join(path.dirname(args.modules), '..', 'tex-engine', 'hyphenation', 'hyphen.tex');
  const plain = await engine.dumpPlainFormat(path.join(args['tex-dir'], '..'), hyphen);
  const files = {};
  for (const name of fs.readdirSync(dir)) {
    if (/\.(tex|idx|scn)$/.test(name) && fs.statSync(path.join(dir, name)).isFile()) files[name] = fs.readFileSync(path.join(dir, name));
  }
  files['druxmac.tex'] = fs.readFileSync(path.join(args['tex-dir'], 'druxmac.tex'));
  const r = await engine.typeset(plain.name, plain.format, job, files);
  if (!r.log) {
    console.error(`TeX wrote no log for ${tex}`);
    process.exit(1);
  }
  fs.writeFileSync(path.join(dir, job + '.log'), r.log, 'latin1');
  if (r.dvi) fs.writeFileSync(path.join(dir, job + '.dvi'), r.dvi);
}

main().catch((e) => { console.error(e.stack || String(e)); process.exit(1); });
