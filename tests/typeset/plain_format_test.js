'use strict';
// The plain format test: typesets small documents with the plain format and
// reads TeX's log. Checks that
//   - every control sequence of plain_control_sequences.txt is defined, and
//     the format's source defines no other (private names with @ aside);
//   - the parameters, registers, fonts and sizes of plain_format_values.txt
//     have plain TeX's values;
//   - words break at their known hyphenation points, with \showhyphens and
//     in a narrow paragraph (skipped when the format has no patterns);
//   - the documents of plain_format/ (math, and the macros of running text,
//     insertions and the output routine) typeset with no error and no
//     overfull box, with footnotes and top insertions on their pages.
//
// The engine is a parameter: --typeset is a shell command that is given a
// TeX file and leaves JOB.log (and JOB.dvi) beside it, typeset with the
// plain format.
//
// Usage: node plain_format_test.js --typeset COMMAND --format-source FILE
//                                  --work DIR [--hyphenation on|off]

const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');

function parseArgs(argv) {
  const args = { hyphenation: 'on' };
  for (let i = 0; i < argv.length; i++) args[argv[i].replace(/^--/, '')] = argv[++i];
  for (const k of ['typeset', 'format-source', 'work']) {
    if (!args[k]) throw new Error('missing --' + k);
  }
  args.work = path.resolve(args.work);
  return args;
}

// Typesets TEXT as DIR/JOB.tex and returns the log ('' when none).
function typeset(args, job, text) {
  const dir = path.join(args.work, job);
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  const file = path.join(dir, job + '.tex');
  fs.writeFileSync(file, text, 'latin1');
  let failure = '';
  try {
    execFileSync('sh', ['-c', args.typeset + ' "$0"', file], { cwd: dir, stdio: ['ignore', 'pipe', 'pipe'] });
  } catch (e) {
    // TeX's errors are read from the log; the command's own output matters
    // only when it wrote none.
    failure = String(e.stderr || e.message);
  }
  const log = path.join(dir, job + '.log');
  if (fs.existsSync(log)) return fs.readFileSync(log, 'latin1');
  console.log(`the typesetting command wrote no ${job}.log:\n${failure}`);
  return '';
}

// The error messages of a log with the two lines that follow each; a \show
// command's "! OK." is not an error.
function texErrors(log) {
  const lines = log.split('\n'), errors = [];
  lines.forEach((l, i) => {
    if (l.startsWith('! ') && !l.startsWith('! OK')) errors.push(lines.slice(i, i + 3).join('\n'));
  });
  return errors;
}

// Log lines that TeX wrapped at 79 characters, joined again.
function unwrap(log) {
  return log.replace(/^(.{79})\n/gm, '$1');
}

function readTable(file) {
  return fs.readFileSync(file, 'latin1').split('\n').filter((l) => l.trim() !== '' && !l.startsWith('#'));
}

// --- Defined control sequences ---------------------------------------------

// Names that the source gives a meaning only while a macro runs (or, for
// \preloaded, only while the format is read).
const TRANSIENT = new Set(['\\body', '\\next', '\\nxt', '\\cr', '\\preloaded']);

// The control sequences that the format's source defines at its top level.
function definedInSource(source) {
  const text = source.split('\n').map((l) => l.replace(/(^|[^\\])%.*/, '$1')).join('\n');
  const cs = '\\\\([A-Za-z@]+|\\^\\^.|[^A-Za-z@\\n])';
  const names = new Set();
  const def = new RegExp('\\\\(?:outer\\\\)?(?:[gex]?def|let|chardef|mathchardef|countdef|dimendef|skipdef|toksdef|' +
    'new(?:count|dimen|skip|muskip|box|toks|read|write|fam|insert|language|help))\\s*' + cs, 'g');
  for (const m of text.matchAll(def)) names.add('\\' + m[1]);
  for (const m of text.matchAll(new RegExp('(?<![A-Za-z])\\\\font\\s*' + cs + '\\s*=', 'g'))) names.add('\\' + m[1]);
  for (const m of text.matchAll(/\\newif\s*\\if([A-Za-z@]+)/g)) {
    for (const n of ['\\if' + m[1], '\\' + m[1] + 'true', '\\' + m[1] + 'false']) names.add(n);
  }
  return [...names].filter((n) => !n.includes('@') && !TRANSIENT.has(n));
}

function checkDefined(args) {
  const names = readTable(path.join(__dirname, 'plain_control_sequences.txt'));
  let doc = '\\def\\report#1{\\immediate\\write16{[undefined #1]}}\n';
  names.forEach((n, i) => { doc += `\\ifx${n}\\undefined\\report{${i}}\\fi\n`; });
  doc += '\\immediate\\write16{[checked]}\n\\end\n';
  const log = typeset(args, 'defined', doc);
  const failures = texErrors(log).map((e) => 'TeX error:\n' + e);
  if (!log.includes('[checked]')) failures.push('the check did not run to its end');
  for (const m of log.matchAll(/^\[undefined (\d+)\]/gm)) failures.push(`${names[Number(m[1])]} is not defined`);
  const listed = new Set(names);
  for (const n of definedInSource(fs.readFileSync(args['format-source'], 'latin1'))) {
    if (!listed.has(n)) failures.push(`the format defines ${n}, which plain TeX does not (or add it to plain_control_sequences.txt)`);
  }
  return { what: `${names.length} control sequences of plain TeX defined`, failures };
}

// --- Values -------------------------------------------------------------------

const REGISTER = { dimen: '\\dimen9', skip: '\\skip9', muskip: '\\muskip9', count: '\\count9' };

function checkValues(args) {
  const rows = [];
  const docs = [];
  for (const line of readTable(path.join(__dirname, 'plain_format_values.txt'))) {
    if (line.startsWith('== ')) { docs.push({ name: line.slice(3).trim(), rows: [] }); continue; }
    const [kind, setup, quantity, value] = line.split('|').map((s) => s.trim());
    if (!docs.length || value === undefined || !(kind in REGISTER || kind === 'text')) {
      throw new Error('plain_format_values.txt: bad row: ' + line);
    }
    const row = { n: rows.length, kind, setup, quantity, value };
    rows.push(row);
    docs[docs.length - 1].rows.push(row);
  }
  const failures = [];
  for (const d of docs) {
    let doc = '\\def\\report#1{\\immediate\\write16{[got #1] \\meaning\\got}\\immediate\\write16{[want #1] \\meaning\\want}}\n';
    for (const r of d.rows) {
      const compare = r.kind === 'text'
        ? `\\edef\\got{${r.quantity}}\\def\\want{${r.value}}`
        : `${REGISTER[r.kind]}=${r.quantity}\\relax\\edef\\got{\\the${REGISTER[r.kind]}}` +
          `${REGISTER[r.kind]}=${r.value}\\relax\\edef\\want{\\the${REGISTER[r.kind]}}`;
      doc += `\\begingroup ${r.setup}\\relax ${compare}\\report{${r.n}}\\endgroup\n`;
    }
    doc += '\\end\n';
    const log = unwrap(typeset(args, 'values-' + d.name, doc));
    failures.push(...texErrors(log).map((e) => `${d.name}: TeX error:\n${e}`));
    const seen = (tag, n) => {
      const m = new RegExp(`^\\[${tag} ${n}\\] (.*)$`, 'm').exec(log);
      return m ? m[1].replace(/^macro:->/, '') : null;
    };
    for (const r of d.rows) {
      const got = seen('got', r.n), want = seen('want', r.n);
      const what = `${r.setup ? r.setup + ' ' : ''}${r.quantity}`;
      if (got === null || want === null) failures.push(`${what}: not measured`);
      else if (got !== want) failures.push(`${what} is ${got}, plain TeX's is ${want}`);
    }
  }
  return { what: `${rows.length} values of plain TeX`, failures };
}

// --- Hyphenation ----------------------------------------------------------------

// Words and where plain TeX's patterns and exceptions break them.
const HYPHENATED = [
  'hy-phen-ation',
  'con-cate-na-tion',
  'su-per-cal-ifrag-ilis-tic-ex-pi-ali-do-cious',
  'ta-ble', // the exceptions of hyphen.tex
  'as-so-ciate',
  'ref-or-ma-tion',
  'present',
  'project',
];

function checkHyphenation(args) {
  const failures = [];
  let doc = '';
  HYPHENATED.forEach((w) => { doc += `\\showhyphens{${w.replace(/-/g, '')}}\n`; });
  // A narrow paragraph: every line but the last ends at a hyphen. (TeX
  // hyphenates only a word that follows glue.)
  doc += '\\setbox0\\vbox{\\hsize=26pt \\parindent=0pt \\rightskip=0pt plus 1fil\n' +
    '  \\hskip0pt hyphenation\\par}\n' +
    '\\showboxdepth=2 \\showboxbreadth=1000 \\showbox0\n\\end\n';
  const log = unwrap(typeset(args, 'hyphenation', doc));
  failures.push(...texErrors(log).map((e) => 'TeX error:\n' + e));
  const shown = [...log.matchAll(/^\[\] \\tenrm (\S+)/gm)].map((m) => m[1]);
  HYPHENATED.forEach((w, i) => {
    if (shown[i] !== w) failures.push(`\\showhyphens{${w.replace(/-/g, '')}}: ${shown[i] || 'nothing'}, plain TeX's is ${w}`);
  });
  const lines = [];
  for (const l of log.slice(log.indexOf('> \\box0=')).split('\n')) {
    if (/^\.\\hbox/.test(l)) lines.push('');
    else if (lines.length && /^\.\.\\tenrm .$/.test(l)) lines[lines.length - 1] += l.slice(-1);
  }
  if (lines.join(' ') !== 'hy- phen- ation') failures.push(`the narrow paragraph has the lines "${lines.join(' ')}", not "hy- phen- ation"`);
  return { what: `${HYPHENATED.length} words and a narrow paragraph hyphenated`, failures };
}

// --- Documents -------------------------------------------------------------------

// Each document reports, from its output routine, what each page holds:
// "[page N: footins full|void, topins full|void]", and says at its end which
// pages must have footnotes (F) and top insertions (T): "[expect N:FT ...]".
function checkDocuments(args) {
  const failures = [];
  const dir = path.join(__dirname, 'plain_format');
  const names = fs.readdirSync(dir).filter((f) => f.endsWith('.tex')).sort();
  for (const name of names) {
    const job = path.basename(name, '.tex');
    const log = unwrap(typeset(args, 'doc-' + job, fs.readFileSync(path.join(dir, name), 'latin1')));
    const problems = texErrors(log).map((e) => 'TeX error:\n' + e);
    for (const m of log.matchAll(/^(Overfull \\[hv]box .*)$/gm)) problems.push(m[1]);
    const pages = new Map();
    for (const m of log.matchAll(/^\[page (\S+): footins (\w+), topins (\w+)\]/gm)) {
      pages.set(m[1], (m[2] === 'full' ? 'F' : '') + (m[3] === 'full' ? 'T' : ''));
    }
    if (!/Output written on /.test(log)) problems.push('no pages written');
    const expect = /^\[expect (.*)\]$/m.exec(log);
    if (!expect) problems.push('the document did not run to its end');
    for (const e of expect ? expect[1].trim().split(/\s+/).filter(Boolean) : []) {
      const [page, holds] = e.split(':');
      if ((pages.get(page) || '') !== (holds || '')) problems.push(`page ${page} holds "${pages.get(page) || ''}", expected "${holds}"`);
    }
    failures.push(...problems.map((p) => `${name}: ${p}`));
  }
  return { what: `${names.length} documents typeset (${names.join(', ')})`, failures };
}

function main() {
  const args = parseArgs(process.argv.slice(2));
  fs.mkdirSync(args.work, { recursive: true });
  const results = [checkDefined(args), checkValues(args)];
  if (args.hyphenation === 'on') results.push(checkHyphenation(args));
  else console.log('skip hyphenation: the format was built without patterns');
  results.push(checkDocuments(args));
  let failed = 0;
  for (const r of results) {
    console.log(`${r.failures.length ? 'FAIL' : 'ok  '} ${r.what}`);
    for (const f of r.failures) console.log('  ' + f.replace(/\n/g, '\n    '));
    failed += r.failures.length;
  }
  process.exit(failed ? 1 : 0);
}

main();
