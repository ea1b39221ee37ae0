'use strict';
// The typesetting test: typesets, with the bundled TeX engine (druxtex) and druxmac.tex,
// every TeX file that druxdoc writes in the end-to-end cases (those that ran
// without an input error), the example program, the tour of the user's guide
// (docs/guide.md), a generated stress document, a document in UTF-8
// (characters.q) and the macro checks of tests/typeset/macros.tex, and checks that
//   - the TeX log has no error line (a line beginning "! "), except the known
//     errors of an author's own TeX listed in author_errors.txt;
//   - no line of code, index, section list or contents is overfull by more
//     than 20pt (commentary is the author's TeX and is not judged);
//   - no page shows the roman fonts' inverted marks for "<" or ">";
//   - the document has the number of pages recorded in pages.txt (a document
//     with no record is reported, not failed: record it with --record);
//   - every control sequence of control_sequences.txt and derived_forms.txt
//     occurs in at least one of the typeset files druxdoc wrote;
//   - the document's pages are the same without its links (\nolinks): every
//     character and rule at the same place, to the DVI unit;
//   - characters.q has no missing character, and a warning and a visible
//     mark for each character the fonts cannot show; a source in Latin-1
//     typesets as it did before the macros read UTF-8.
//
// The documents are typeset by druxtex, with the plain format the build
// dumped from tex_engine/plain_format.tex and its hyphenation patterns.
//
// Usage: node typeset_test.js --modules DIR --druxdoc PROGRAM --druxtex PROGRAM
//                             --repo DIR --work DIR [--record]
// (--modules: the node_modules directory the build installed, whose DVI
// reader looks at the pages).

const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');
const { Druxtex } = require('./druxtex.js');
const stress = require('./stress.js');
const { readDvi, layoutDifference, tfmReader } = require('./dvi.js');

const MAX_OVERFULL_PT = 20;

function parseArgs(argv) {
  const args = { record: false };
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--record') args.record = true;
    else args[argv[i].replace(/^--/, '')] = argv[++i];
  }
  for (const k of ['modules', 'druxdoc', 'druxtex', 'repo', 'work']) {
    if (!args[k]) throw new Error('missing --' + k);
    args[k] = path.resolve(args[k]);
  }
  return args;
}

// --- The documents ---------------------------------------------------------

// A case's TeX files are typeset when druxdoc read its input without an
// error: its expected exit status is 0 and its expected standard output shows
// no error (an error report carries the source line, "(l. N", or the run
// ends with the error or fatal wrap-up line). Warnings ("! Never used", a
// line that had to be broken) do not keep a case out. Only TeX files that
// begin with the line druxdoc writes first are documents.
const ERROR_WRAP_UP = ['(Pardon me, but I think I spotted something wrong.)', '(That was a fatal error, my friend.)'];

function caseDocuments(repo) {
  const docs = [], skipped = [];
  const casesDir = path.join(repo, 'tests/cases');
  for (const group of fs.readdirSync(casesDir).sort()) {
    const groupDir = path.join(casesDir, group);
    if (!fs.statSync(groupDir).isDirectory()) continue;
    for (const name of fs.readdirSync(groupDir).sort()) {
      const caseDir = path.join(groupDir, name), outDir = path.join(caseDir, 'out');
      if (!fs.existsSync(outDir)) continue;
      const texFiles = fs.readdirSync(outDir).filter((f) => f.endsWith('.tex')).sort();
      if (texFiles.length === 0) continue;
      const label = `${group}/${name}`;
      const statusFile = path.join(caseDir, 'status');
      const status = fs.existsSync(statusFile) ? fs.readFileSync(statusFile, 'latin1').trim() : '0';
      const stdoutFile = path.join(caseDir, 'stdout');
      const stdout = fs.existsSync(stdoutFile) ? fs.readFileSync(stdoutFile, 'latin1') : '';
      if (status !== '0') { skipped.push(`${label}: exit status ${status}`); continue; }
      if (INPUT_ERROR.test(stdout) || ERROR_WRAP_UP.some((l) => stdout.includes(l))) {
        skipped.push(`${label}: druxdoc reported an input error`);
        continue;
      }
      const files = {};
      for (const f of fs.readdirSync(outDir)) {
        const p = path.join(outDir, f);
        if (fs.statSync(p).isFile()) files[f] = fs.readFileSync(p);
      }
      for (const tex of texFiles) {
        if (!files[tex].toString('latin1').startsWith('\\input druxmac\n')) {
          skipped.push(`${label}/${tex}: not a TeX file written by druxdoc`);
          continue;
        }
        docs.push({ label: `${label}/${tex}`, job: tex.replace(/\.tex$/, ''), files, written: true });
      }
    }
  }
  return { docs, skipped };
}

// An error in the input, as the classic messages and the located ones report it.
const INPUT_ERROR = /^! .*\(l\. \d+|^\S+:\d+:\d+: (error|fatal error): /m;

// Comments that TeX cannot typeset as written, each with the fix that
// druxdoc's warning names: druxdoc warns about the first and not about the
// second, TeX stops with an error on the first and typesets the second.
const PITFALLS = [
  ['50% of the time', '50\\% of the time'],
  ['R&D', 'R\\&D'],
  ['item #1', 'item \\#1'],
  ['costs $5', 'costs \\$5'],
  ['x^2', '|x^2|'],
];

async function checkPitfalls(args, engine, druxmac) {
  const failures = [];
  for (const [i, pair] of PITFALLS.entries()) {
    for (const [k, comment] of pair.entries()) {
      const dir = freshDir(path.join(args.work, 'pitfalls', `${i}-${k}`));
      fs.writeFileSync(path.join(dir, 'pit.q'), `@ A comment.\n@c\nint a; /* ${comment} */\nint b;\n`, 'latin1');
      const out = execFileSync(args.druxdoc, ['pit'], { cwd: dir, encoding: 'latin1', stdio: ['ignore', 'pipe', 'pipe'] });
      const warned = /^pit\.q:3:\d+: warning: /m.test(out);
      if (warned !== (k === 0)) failures.push(`/* ${comment} */: druxdoc ${warned ? 'warned' : 'did not warn'}:\n${out}`);
      const files = {};
      for (const f of fs.readdirSync(dir)) if (/\.(tex|idx|scn)$/.test(f)) files[f] = fs.readFileSync(path.join(dir, f));
      const r = engine.typeset(path.join(dir, 'tex'), 'pit', Object.assign({}, files, { 'druxmac.tex': druxmac }));
      const errors = texErrors(r.log || '');
      const failed = errors.length > 0 || r.pages === 0;
      if (failed !== (k === 0)) {
        failures.push(`/* ${comment} */: TeX ${failed ? 'failed' : 'typeset it'}${errors.length ? ':\n' + errors[0] : ''}`);
      }
    }
  }
  console.log(`${failures.length ? 'FAIL' : 'ok  '} ${PITFALLS.length} comments TeX cannot typeset, and their fixes`);
  return failures;
}

// The characters of a UTF-8 document that the fonts cannot show: Cyrillic,
// CJK and the emoji and other symbols above the Basic Multilingual Plane.
function unshowable(cp) {
  return (cp >= 0x400 && cp < 0x530) || (cp >= 0x3000 && cp < 0xa000) || cp >= 0x10000;
}

// The text a DVI file sets in each font: {fontName: string of characters}.
async function textByFont(dvi, modulesDir) {
  const lib = path.join(modulesDir, '@prinsss/dvi2html/lib');
  const { Machine } = require(path.join(lib, 'machine.js'));
  const parser = require(path.join(lib, 'parser.js'));
  const text = {};
  class TextMachine extends Machine {
    loadFont(properties) { return { name: properties.name }; }
    putText(chars) {
      let s = text[this.font.name] || '';
      for (const c of chars) s += String.fromCharCode(c);
      text[this.font.name] = s + ' ';
      return 0;
    }
  }
  async function* chunks() { yield Buffer.from(dvi); }
  await parser.execute(parser.mergeText(parser.dviParser(chunks())), new TextMachine());
  return text;
}

// The UTF-8 document: TeX reports no missing character (what the fonts can
// show is built from them), and each character they cannot show gets a
// warning and is set as its code point, framed in typewriter type; nothing
// else gets a warning.
const NO_GLYPH = /^druxmac warning: no glyph for U\+([0-9A-F]{4,6}) \(l\.\d+\)$/gm;

async function checkCharacters(source, log, dvi, modulesDir) {
  const problems = [];
  const missing = log.split('\n').filter((l) => l.startsWith('Missing character'));
  if (missing.length) problems.push(`${missing.length} missing character(s), first: ${missing[0]}`);
  const warned = new Set([...log.matchAll(NO_GLYPH)].map((m) => parseInt(m[1], 16)));
  const expected = new Set([...source].map((c) => c.codePointAt(0)).filter(unshowable));
  const hex = (cp) => 'U+' + cp.toString(16).toUpperCase().padStart(4, '0');
  const unwarned = [...expected].filter((cp) => !warned.has(cp)).map(hex);
  const extra = [...warned].filter((cp) => !expected.has(cp)).map(hex);
  if (unwarned.length) problems.push(`no warning for ${unwarned.join(' ')}`);
  if (extra.length) problems.push(`a warning for characters the fonts can show: ${extra.join(' ')}`);
  const marks = dvi ? (await textByFont(dvi, modulesDir)).cmtt8 || '' : '';
  const unmarked = [...expected].filter((cp) => !marks.includes(cp.toString(16).toUpperCase().padStart(4, '0'))).map(hex);
  if (unmarked.length) problems.push(`no visible mark for ${unmarked.join(' ')}`);
  return problems;
}

// A source in Latin-1 keeps the treatment it had before the macros read
// UTF-8: its bytes above 127 are the fonts' characters of those codes, also
// when a byte that could begin a UTF-8 character stands before a "}", a
// control sequence, a space or the end of a line. The DVI file must be the
// same with and without the macros' section on characters beyond ASCII.
const LATIN1_SOURCE = '@ Commentary in Latin-1: caf\xe9 na\xefve d\xe9j\xe0 vu \xe9\\relax{} {\xe0}\n' +
  '\xc7a \xf1 \xfc\xdf \xb0\xb1 \xe9\n\n@c\nint caf\xe9; /* d\xe9j\xe0 vu, na\xefve */\n' +
  'char *s = "\xe9t\xe9 \xe0";\n';

async function checkLatin1(args, engine, druxmac) {
  const dir = freshDir(path.join(args.work, 'latin1'));
  fs.writeFileSync(path.join(dir, 'latin.q'), Buffer.from(LATIN1_SOURCE, 'latin1'));
  const doc = weave(args.druxdoc, dir, 'latin', ['latin'], 'latin1/latin.tex');
  const text = druxmac.toString('latin1');
  const from = text.indexOf('% --- Characters beyond ASCII'), to = text.indexOf('\\drux@restorecatcode\n\\endinput');
  if (from < 0 || to < from) return ['druxmac.tex has no section on characters beyond ASCII to leave out'];
  const without = Buffer.from(text.slice(0, from) + text.slice(to), 'latin1');
  const problems = [];
  const dvis = [];
  for (const [k, macros] of [druxmac, without].entries()) {
    const r = engine.typeset(path.join(dir, `tex-${k}`), 'latin', Object.assign({}, doc.files, { 'druxmac.tex': macros }));
    const errors = texErrors(r.log);
    if (errors.length) problems.push(`TeX error: ${errors[0]}`);
    // The DVI preamble holds the time of the run.
    dvis.push(r.dvi ? Buffer.from(r.dvi).subarray(15 + r.dvi[14]) : Buffer.alloc(0));
    if (macros === druxmac && r.log.includes('druxmac warning: no glyph')) problems.push('a warning about a Latin-1 byte');
  }
  if (dvis[0].length === 0 || !dvis[0].equals(dvis[1])) problems.push('the pages differ from those set without the section');
  console.log(`${problems.length ? 'FAIL' : 'ok  '} a source in Latin-1 typesets as before`);
  return problems;
}

// Runs druxdoc in dir; its TeX, index and section-list files become a document.
function weave(druxdoc, dir, job, args, label) {
  let out;
  try {
    out = execFileSync(druxdoc, args, { cwd: dir, encoding: 'latin1', stdio: ['ignore', 'pipe', 'pipe'] });
  } catch (e) {
    throw new Error(`druxdoc ${args.join(" ")} failed in ${dir} (status ${e.status}, signal ${e.signal}, ${e.message}):\n${e.stdout}${e.stderr}`);
  }
  if (INPUT_ERROR.test(out)) throw new Error(`druxdoc ${args.join(' ')} reported an input error:\n${out}`);
  const files = {};
  for (const f of fs.readdirSync(dir)) {
    if (/\.(tex|idx|scn)$/.test(f)) files[f] = fs.readFileSync(path.join(dir, f));
  }
  return { label, job, files, written: true };
}

function freshDir(dir) {
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  return dir;
}

// The input files of one example of the user's guide: each fenced block
// after a line "<!-- file: DIR/NAME -->" is the file NAME.
function guideFiles(guide, dir) {
  const lines = fs.readFileSync(guide, 'utf8').split('\n'), files = [];
  for (let i = 0; i + 1 < lines.length; i++) {
    const m = /^<!-- file: ([^/]+)\/(.*?) -->$/.exec(lines[i]);
    if (!m || m[1] !== dir || !/^```/.test(lines[i + 1])) continue;
    let end = i + 2;
    while (end < lines.length && lines[end] !== '```') end++;
    files.push([m[2], lines.slice(i + 2, end).map((l) => l + '\n').join('')]);
    i = end;
  }
  if (files.length === 0) throw new Error(`no files of ${dir} in ${guide}`);
  return files;
}

function generatedDocuments(args) {
  const docs = [];
  // The example, woven as the demo weaves it.
  const ex = freshDir(path.join(args.work, 'example'));
  for (const f of ['wordfreq.q', 'wordfreq-sort.q', 'wordfreq.ch']) {
    fs.copyFileSync(path.join(args.repo, 'examples', f), path.join(ex, f));
  }
  docs.push(weave(args.druxdoc, ex, 'wordfreq', ['wordfreq', 'wordfreq.ch'], 'example/wordfreq.tex'));
  // The tour of the user's guide, with its change file: its files are the
  // guide's blocks named "file: tour/...".
  const tour = freshDir(path.join(args.work, 'tour'));
  for (const [name, text] of guideFiles(path.join(args.repo, 'docs/guide.md'), 'tour')) {
    fs.writeFileSync(path.join(tour, name), text, 'latin1');
  }
  docs.push(weave(args.druxdoc, tour, 'count', ['count', 'count.ch'], 'guide/count.tex'));
  // The guide's program in later C: its keywords, constants, designators and
  // compound literals.
  const mc = freshDir(path.join(args.work, 'modern'));
  for (const [name, text] of guideFiles(path.join(args.repo, 'docs/guide.md'), 'modern')) {
    fs.writeFileSync(path.join(mc, name), text, 'latin1');
  }
  docs.push(weave(args.druxdoc, mc, 'modern', ['modern'], 'guide/modern.tex'));
  // The stress document, with a change file.
  const st = freshDir(path.join(args.work, 'stress'));
  fs.writeFileSync(path.join(st, 'stress.q'), stress.stressDocument());
  fs.writeFileSync(path.join(st, 'stress.ch'), stress.stressChanges());
  docs.push(weave(args.druxdoc, st, 'stress', ['stress', 'stress.ch'], 'stress/stress.tex'));
  // One section of 3000 lines of C, generated as its end-to-end case does and
  // woven with the default sizes.
  const ls = freshDir(path.join(args.work, 'long_section'));
  execFileSync('bash', [path.join(args.repo, 'tests/cases/capacity/long_section/setup')], { cwd: ls });
  docs.push(weave(args.druxdoc, ls, 'long', ['long'], 'capacity/long_section/long.tex'));
  // C text in commentary wrapped in \PB (+e); no index, so the file ends with \end (-x).
  const op = freshDir(path.join(args.work, 'options'));
  fs.writeFileSync(path.join(op, 'options.q'), stress.optionsDocument());
  docs.push(weave(args.druxdoc, op, 'options', ['+e', '-x', 'options'], 'options/options.tex'));
  // Characters beyond ASCII: Latin, Greek and punctuation that the fonts
  // can show, Cyrillic, CJK and an emoji that they cannot (see checkCharacters).
  const ch = freshDir(path.join(args.work, 'characters'));
  fs.copyFileSync(path.join(__dirname, 'characters.q'), path.join(ch, 'characters.q'));
  docs.push(Object.assign(weave(args.druxdoc, ch, 'characters', ['characters'], 'characters/characters.tex'),
    { characters: fs.readFileSync(path.join(ch, 'characters.q'), 'utf8') }));
  // The checks of the macros themselves.
  docs.push({ label: 'macros.tex', job: 'macros', written: false,
    files: { 'macros.tex': fs.readFileSync(path.join(__dirname, 'macros.tex')) } });
  return docs;
}

// --- Reading the log -------------------------------------------------------

// The error lines of a TeX log: each "! " line with the lines that follow it
// up to and including the two lines of context that begin with "l.<n>".
function texErrors(log) {
  const lines = log.split('\n'), errors = [];
  for (let i = 0; i < lines.length; i++) {
    if (!lines[i].startsWith('! ')) continue;
    const block = [lines[i]];
    let j = i + 1;
    for (; j < lines.length && j < i + 14; j++) {
      block.push(lines[j]);
      if (/^l\.\d+ /.test(lines[j])) { if (j + 1 < lines.length) block.push(lines[j + 1]); break; }
      if (lines[j].startsWith('! ')) { block.pop(); break; }
    }
    errors.push(block.join('\n'));
  }
  return errors;
}

// Lines of a TeX file that hold code: from a line with \B to the next line
// that ends the code with \par.
function codeLines(tex) {
  const lines = tex.split('\n'), code = new Set();
  let inCode = false;
  lines.forEach((line, i) => {
    if (/\\B(?![A-Za-z])/.test(line)) inCode = true;
    if (inCode) code.add(i + 1);
    if (/\\par(?![A-Za-z])/.test(line)) inCode = false;
  });
  return code;
}

// Overfull boxes wider than the limit that are not in commentary. Before the
// index file is read, "in paragraph at lines a--b" refers to the TeX file;
// from then on everything is end matter that the macros set.
function wideBoxes(log, job, tex) {
  const code = codeLines(tex);
  const endMatterAt = log.indexOf('(' + job + '.idx');
  const found = [];
  const re = /^Overfull \\hbox \(([\d.]+)pt too wide\) (.*)$/gm;
  let m;
  while ((m = re.exec(log)) !== null) {
    const width = Number(m[1]), where = m[2];
    if (width <= MAX_OVERFULL_PT) continue;
    const inEndMatter = endMatterAt >= 0 && m.index > endMatterAt;
    // A paragraph of code begins on a line of code; the commentary paragraph
    // that \B ends begins before it.
    const para = /in paragraph at lines (\d+)--(\d+)/.exec(where);
    const judged = !para || inEndMatter || code.has(Number(para[1]));
    if (judged) {
      const context = log.slice(m.index).split('\n').slice(0, 2).join('\n');
      found.push(context + (inEndMatter ? '   (end matter)' : ''));
    }
  }
  return found;
}

// The roman, bold, slanted and italic fonts of Computer Modern hold the
// inverted marks of Spanish where ASCII has "<" and ">" (codes 60 and 62);
// the typewriter and math fonts hold the signs themselves.
const INVERTED_MARK_FONTS = /^cm(r|bx|sl|ti|b|bxsl|bxti|ss|ssbx|ssi|ssdc|csc|u|dunh|fib|ff|fi)\d+$/;

// Where the typeset pages show an inverted mark: the page number and the
// text set around it. TeX sets one when a "<" or ">" reaches a roman font
// outside math, as a comparison written bare in code would without the
// macros' care.
async function invertedMarks(dvi, modulesDir) {
  const lib = path.join(modulesDir, '@prinsss/dvi2html/lib');
  const { Machine } = require(path.join(lib, 'machine.js'));
  const parser = require(path.join(lib, 'parser.js'));
  const found = [];
  class MarkMachine extends Machine {
    beginPage(page) { super.beginPage(page); this.page = (this.page || 0) + 1; this.text = ''; this.hits = []; }
    endPage() {
      for (const at of this.hits) {
        found.push(`page ${this.page}: "${this.text.slice(Math.max(0, at - 30), at + 30).replace(/[\s\x00-\x1f\x7f]+/g, ' ')}"`);
      }
    }
    loadFont(properties) { return { name: properties.name }; }
    putText(text) {
      const marks = INVERTED_MARK_FONTS.test(this.font.name);
      for (const c of text) {
        if (marks && (c === 60 || c === 62)) this.hits.push(this.text.length);
        this.text += marks && c === 60 ? '\u00a1' : marks && c === 62 ? '\u00bf' : String.fromCharCode(c);
      }
      return 0;
    }
    moveRight(distance) { super.moveRight(distance); if (distance > 0 && !this.text.endsWith(' ')) this.text += ' '; }
  }
  async function* chunks() { yield Buffer.from(dvi); }
  await parser.execute(parser.mergeText(parser.dviParser(chunks())), new MarkMachine());
  return found;
}

// The inverted marks a document means: its own characters U+00A1 and U+00BF
// (in UTF-8), which the macros set as the roman fonts' marks.
function invertedMarksMeant(files) {
  let n = 0;
  for (const [f, bytes] of Object.entries(files)) {
    if (!/\.(tex|idx|scn)$/.test(f)) continue;
    n += (bytes.toString('latin1').match(/\xc2[\xa1\xbf]/g) || []).length;
  }
  return n;
}

// The document typeset again with \\nolinks after "\\input druxmac": where
// its pages differ from dvi, the pages with links (null when nowhere).
// typeset(files) returns {dvi}.
async function differenceWithoutLinks(typeset, doc, dvi, tfm) {
  const name = doc.job + '.tex';
  const tex = doc.files[name].toString('latin1');
  if (!tex.startsWith('\\input druxmac\n')) return null;
  const plain = Buffer.from(tex.replace(/^\\input druxmac\n/, '\\input druxmac\n\\nolinks\n'), 'latin1');
  const u = await typeset(Object.assign({}, doc.files, { [name]: plain }));
  if (!u.dvi) return 'no DVI file without the links';
  return layoutDifference(readDvi(Buffer.from(dvi), tfm), readDvi(Buffer.from(u.dvi), tfm));
}

// --- Expectations ----------------------------------------------------------

// Known TeX errors in the author's own TeX of a document (not in what
// druxdoc or the macros write): a line "document" "error line" "context".
function readAuthorErrors(file) {
  const known = [];
  if (!fs.existsSync(file)) return known;
  for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
    const m = /^(\S+)\s+"([^"]*)"\s+"([^"]*)"\s*$/.exec(line);
    if (m) known.push({ label: m[1], message: m[2], context: m[3] });
  }
  return known;
}

function readPages(file) {
  const pages = new Map();
  if (!fs.existsSync(file)) return pages;
  for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
    const m = /^\s*([^#\s]\S*)\s+(\d+)\s*$/.exec(line);
    if (m) pages.set(m[1], Number(m[2]));
  }
  return pages;
}

function writePages(file, results) {
  const head = fs.existsSync(file)
    ? fs.readFileSync(file, 'utf8').split('\n').filter((l) => l.startsWith('#')) : [];
  const width = Math.max(...results.map((r) => r.label.length)) + 2;
  const body = results.map((r) => r.label.padEnd(width) + r.pages);
  fs.writeFileSync(file, head.concat(body).join('\n') + '\n');
}

// The control sequences to look for: one a line, in double quotes, then the
// kinds of file (tex, idx, scn) that must hold it.
function readNames(file) {
  const names = [];
  for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
    const m = /^"(.*)"\s*(.*)$/.exec(line);
    if (m) names.push({ name: m[1], kinds: m[2].split(/\s+/).filter(Boolean) });
  }
  return names;
}

// Where name occurs as written: its backslash begins a control sequence (an
// even number of backslashes before it) and a name that ends in a letter is
// not followed by another letter.
function occurs(text, name) {
  let from = 0;
  for (;;) {
    const i = text.indexOf(name, from);
    if (i < 0) return false;
    from = i + 1;
    let k = i - 1, slashes = 0;
    while (k >= 0 && text[k] === '\\') { slashes++; k--; }
    if (slashes % 2 !== 0) continue;
    if (/[A-Za-z]$/.test(name) && /[A-Za-z]/.test(text[i + name.length] || '')) continue;
    return true;
  }
}

function missingNames(names, docs) {
  const missing = [];
  for (const { name, kinds } of names) {
    const need = kinds.length ? kinds : [null];
    for (const kind of need) {
      const ok = docs.some((d) => d.written && Object.entries(d.files).some(([f, bytes]) =>
        (kind === null ? /\.(tex|idx|scn)$/.test(f) : f.endsWith('.' + kind)) && occurs(bytes.toString('latin1'), name)));
      if (!ok) missing.push(kind ? `"${name}" in a .${kind} file` : `"${name}"`);
    }
  }
  return missing;
}

// --- Main ------------------------------------------------------------------

async function main() {
  const args = parseArgs(process.argv.slice(2));
  const started = Date.now();
  const texDir = path.join(args.repo, 'tex');
  const engine = new Druxtex(args.druxtex);
  const druxmac = fs.readFileSync(path.join(texDir, 'druxmac.tex'));
  const tfm = tfmReader(args.modules);

  const { docs: caseDocs, skipped } = caseDocuments(args.repo);
  const docs = caseDocs.concat(generatedDocuments(args));
  const pagesFile = path.join(__dirname, 'pages.txt');
  const expectedPages = readPages(pagesFile);
  const authorErrors = readAuthorErrors(path.join(__dirname, 'author_errors.txt'));

  const failures = [], notes = [], results = [];
  let totalPages = 0;
  for (const doc of docs) {
    const dir = path.join(args.work, 'jobs', doc.label.replace(/\.tex$/, '').replace(/[\/]/g, '_'));
    const r = engine.typeset(dir, doc.job, Object.assign({}, doc.files, { 'druxmac.tex': druxmac }));
    results.push({ label: doc.label, pages: r.pages });
    totalPages += r.pages;

    const problems = [];
    const errors = texErrors(r.log).filter((e) => {
      const k = authorErrors.find((a) => a.label === doc.label && e.startsWith(a.message) && e.includes(a.context));
      if (k) notes.push(`${doc.label}: the author's TeX has the known error "${k.message}" at "${k.context}" (author_errors.txt)`);
      return !k;
    });
    if (errors.length) {
      problems.push(`${errors.length} TeX error(s):`);
      errors.slice(0, 5).forEach((e) => problems.push(e.replace(/^/gm, '    ')));
      if (errors.length > 5) problems.push(`    ... and ${errors.length - 5} more`);
    }
    if (!r.log) problems.push('TeX wrote no log');
    const wide = wideBoxes(r.log, doc.job, (doc.files[doc.job + '.tex'] || Buffer.alloc(0)).toString('latin1'));
    if (wide.length) {
      problems.push(`${wide.length} line(s) overfull by more than ${MAX_OVERFULL_PT}pt:`);
      wide.slice(0, 5).forEach((w) => problems.push(w.replace(/^/gm, '    ')));
    }
    if (r.dvi) {
      const difference = await differenceWithoutLinks(
        (files) => engine.typeset(dir + '-nolinks', doc.job, Object.assign({}, files, { 'druxmac.tex': druxmac })),
        doc, r.dvi, tfm);
      if (difference) problems.push(`the pages differ without the links (\\nolinks): ${difference}`);
    }
    const marks = r.dvi ? await invertedMarks(r.dvi, args.modules) : [];
    if (marks.length && marks.length > invertedMarksMeant(doc.files)) {
      problems.push(`${marks.length} inverted mark(s) where "<" or ">" was meant:`);
      marks.slice(0, 5).forEach((m) => problems.push('    ' + m));
    }
    if (doc.characters !== undefined) {
      problems.push(...await checkCharacters(doc.characters, r.log, r.dvi, args.modules));
    }
    if (expectedPages.has(doc.label)) {
      if (expectedPages.get(doc.label) !== r.pages) {
        problems.push(`${r.pages} page(s), expected ${expectedPages.get(doc.label)} (pages.txt)`);
      }
    } else {
      notes.push(`${doc.label}: ${r.pages} page(s), no count recorded in pages.txt`);
    }
    if (problems.length) failures.push(`${doc.label} (log: ${path.join(dir, doc.job + '.log')})\n  ` + problems.join('\n  '));
    console.log(`${problems.length ? 'FAIL' : 'ok  '} ${doc.label}: ${r.pages} page(s)`);
  }

  const latin1 = await checkLatin1(args, engine, druxmac);
  if (latin1.length) failures.push('a source in Latin-1:\n  ' + latin1.join('\n  '));

  const pitfalls = await checkPitfalls(args, engine, druxmac);
  if (pitfalls.length) failures.push('comments that TeX cannot typeset:\n  ' + pitfalls.join('\n  '));

  const names = readNames(path.join(__dirname, 'control_sequences.txt'))
    .concat(readNames(path.join(__dirname, 'derived_forms.txt')));
  const missing = missingNames(names, docs);
  if (missing.length) {
    failures.push('control sequences that no typeset document uses:\n  ' + missing.join('\n  '));
  }

  if (args.record) {
    writePages(pagesFile, results);
    console.log(`recorded the page counts in ${pagesFile}`);
  }
  for (const s of skipped) console.log(`skipped ${s}`);
  for (const n of notes) console.log(`note: ${n}`);
  console.log(`typeset ${docs.length} documents, ${totalPages} pages, in ${((Date.now() - started) / 1000).toFixed(1)} s; ` +
    `checked ${names.length} control sequences`);
  if (failures.length) {
    console.log('\nFAILED:\n' + failures.join('\n\n'));
    process.exitCode = 1;
  }
}

main().catch((e) => { console.error(e.stack || String(e)); process.exitCode = 1; });
