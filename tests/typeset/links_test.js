'use strict';
// The links of the typeset document: a small literate program with known
// cross-references (links/links.q, with a change file) is woven and
// typeset with druxmac.tex, and the test checks that
//   - the engine writes the DVI form of the links: every special is one of
//     dvipdfmx's "pdf:" forms, written exactly as druxpdf reads them; the
//     destinations, the outline, the document information and the target
//     of every link are the expected ones; each link covers the number it
//     stands for (or, in the contents, the page of its section), and each
//     section's destination stands just above its number;
//   - \pdfoutput is undefined in the engine, so the DVI form is the one it
//     chooses; with \pdfoutput defined and positive (and pdfTeX's
//     primitives stood in for by macros that log their calls) druxmac calls
//     them instead, with the outline's counts, and writes no special;
//   - the pages with links are the pages without them (\nolinks), every
//     character and rule at the same place to the DVI unit, and so are the
//     pages of the pdfTeX form; a shift of one DVI unit is seen.
//
// Usage: node links_test.js --modules DIR --druxdoc PROGRAM --repo DIR --work DIR
//                           [--hyphen FILE] [--tex COMMAND]
// The documents are typeset with the plain format of tex_engine/, dumped
// with the hyphenation patterns of --hyphen (without it the format has
// none); with --tex they are typeset by that command instead (run as
// "COMMAND job.tex" in the job's directory, writing job.dvi and job.log).

const fs = require('fs');
const path = require('path');
const { execFileSync, spawnSync } = require('child_process');
const { Engine } = require('./engine.js');
const { readDvi, layoutDifference, tfmReader } = require('./dvi.js');

function parseArgs(argv) {
  const args = {};
  for (let i = 0; i < argv.length; i++) args[argv[i].replace(/^--/, '')] = argv[++i];
  for (const k of ['modules', 'druxdoc', 'repo', 'work']) {
    if (!args[k]) throw new Error('missing --' + k);
    args[k] = path.resolve(args[k]);
  }
  return args;
}

function freshDir(dir) {
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  return dir;
}

// The one way documents are typeset here: typeset(dir, job, files) writes the
// files into dir, typesets job.tex and returns {log, dvi}.
async function typesetter(args) {
  const tfm = tfmReader(args.modules);
  if (args.tex) {
    return {
      tfm,
      typeset: async (dir, job, files) => {
        for (const [f, bytes] of Object.entries(files)) fs.writeFileSync(path.join(dir, f), bytes);
        spawnSync(args.tex, [job + '.tex'], { cwd: dir, stdio: 'ignore' });
        const read = (f) => (fs.existsSync(path.join(dir, f)) ? fs.readFileSync(path.join(dir, f)) : null);
        return { log: (read(job + '.log') || Buffer.alloc(0)).toString('latin1'), dvi: read(job + '.dvi') };
      },
    };
  }
  const engine = new Engine(args.modules);
  const plain = await engine.dumpPlainFormat(args.repo, args.hyphen);
  return {
    tfm,
    typeset: async (dir, job, files) => {
      const r = await engine.typeset(plain.name, plain.format, job, files);
      for (const [f, bytes] of Object.entries(files)) fs.writeFileSync(path.join(dir, f), bytes);
      fs.writeFileSync(path.join(dir, job + '.log'), r.log, 'latin1');
      if (r.dvi) fs.writeFileSync(path.join(dir, job + '.dvi'), r.dvi);
      return { log: r.log, dvi: r.dvi ? Buffer.from(r.dvi) : null };
    },
  };
}

// --- What the fixture must give ----------------------------------------------

// dvipdfmx's forms, as the links are written (NAME: s<n>, index, names,
// contents; a title is a PDF string's contents).
const NAME = '(s[1-9]\\d*|index|names|contents)';
const TITLE = '((?:[^()\\\\]|\\\\[()\\\\]|\\\\[0-7]{3})*)';
const FORMS = {
  dest: new RegExp(`^pdf:dest \\(${NAME}\\) \\[@thispage /XYZ @xpos @ypos null\\]$`),
  bann: new RegExp(`^pdf:bann << /Type /Annot /Subtype /Link /Border \\[0 0 0\\] /A << /S /GoTo /D \\(${NAME}\\) >> >>$`),
  eann: /^pdf:eann$/,
  outline: new RegExp(`^pdf:outline \\[-\\] ([1-9]\\d*) << /Title \\(${TITLE}\\) /A << /S /GoTo /D \\(${NAME}\\) >> >>$`),
  docinfo: new RegExp(`^pdf:docinfo << /Title \\(${TITLE}\\) >>$`),
};

// A title beyond ASCII, as the contents of a PDF string: UTF-16 with its
// byte-order mark, every byte in octal.
function utf16(text) {
  const bytes = [0xfe, 0xff];
  for (let i = 0; i < text.length; i++) bytes.push(text.charCodeAt(i) >> 8, text.charCodeAt(i) & 0xff);
  return bytes.map((b) => '\\' + b.toString(8).padStart(3, '0')).join('');
}

// The title: \title with its macros and braces dropped and its parentheses
// escaped.
const DOCINFO = 'Links \\(and outline\\) of prog';
// Depths 0 (@**), 1 (@*), 2 (@*1), 3 (@*2) and again 0 and 2: the levels
// never jump; the index is headed by the last starred section, the list
// of section names comes last.
const OUTLINE = [
  [1, 'Part one', 's1'],
  [2, 'Tools \\(with helper\\) TeX cafe', 's2'],
  [3, 'Small tools', 's3'],
  [4, utf16('Tiny tools \u2014 \u00fcber \u27e8x\u27e9'), 's4'],
  [1, 'Part two', 's6'],
  [2, 'Deeper, after a part', 's7'],
  [2, 'Index', 's9'],
  [1, 'Names of the sections', 'names'],
];
const DESTS = ['s1', 's2', 's3', 's4', 's5', 's6', 's7', 's8', 's9', 'index', 'names', 'contents'];
// The targets of the links, page by page, in the order they are set.
const LINKS = {
  // the code of section 1 names sections 2, 4 and 5
  1: [2, 4, 5],
  // section 2: its citation of 4, its name, "See also 3* and 8", "Used in
  // 1"; section 3: the name (numbered by its first section, 2); section 4:
  // its name, "See also 6", "Cited in 2", "Used in 1"; section 5: its name
  // (and section 0: no link), "Used in 1, 6, and 7"
  2: [4, 2, 3, 8, 1, 2, 4, 6, 2, 1, 5, 1, 6, 7],
  // sections 6 to 8
  3: [4, 5, 5, 2],
  // the list of changed sections; the index (\[n] and n alike, the entry
  // with a comma too); the list of section names with its notes
  4: [3, 9, 2, 4, 5, 7, 4, 7, 7, 1, 8, 3, 5, 6, 2, 3, 2, 3, 8, 1, 4, 6, 2, 1, 5, 5, 1, 6, 7],
  // the contents: each entry's section number and page
  5: [1, 1, 2, 2, 3, 3, 4, 4, 6, 6, 7, 7, 9, 9],
};

// --- Checks ------------------------------------------------------------------

const specialsOf = (pages) => pages.map((p) => p.items.filter((t) => t.kind === 'special'));

function checkLinkedPages(pages) {
  const problems = [];
  const dests = new Map(), outline = [], docinfo = [], links = {};
  // The page each section's number is printed on, for the contents' links.
  pages.forEach((page, i) => {
    let open = null;
    page.items.forEach((t, k) => {
      if (t.kind === 'char' && open) open.text += String.fromCharCode(t.c);
      if (t.kind !== 'special') return;
      const form = Object.keys(FORMS).find((f) => FORMS[f].test(t.text));
      if (!form) { problems.push(`page ${i + 1}: a special of no expected form: ${t.text}`); return; }
      const m = FORMS[form].exec(t.text);
      if (form === 'dest') {
        if (dests.has(m[1])) problems.push(`the destination ${m[1]} is set twice`);
        dests.set(m[1], { page: i + 1, at: k, h: t.h, v: t.v });
      } else if (form === 'bann') {
        if (open) problems.push(`page ${i + 1}: a link begins inside the link to ${open.name}`);
        open = { name: m[1], text: '' };
      } else if (form === 'eann') {
        if (!open) { problems.push(`page ${i + 1}: a link ends that did not begin`); return; }
        (links[i + 1] = links[i + 1] || []).push(open);
        open = null;
      } else if (form === 'outline') outline.push([Number(m[1]), m[2], m[3]]);
      else docinfo.push(m[1]);
    });
    if (open) problems.push(`page ${i + 1}: the link to ${open.name} does not end on its page`);
  });

  const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);
  if (!same([...dests.keys()].sort(), [...DESTS].sort())) {
    problems.push(`destinations ${[...dests.keys()].join(' ')}, expected ${DESTS.join(' ')}`);
  }
  if (!same(outline, OUTLINE)) problems.push(`the outline is\n    ${outline.map((e) => e.join(' | ')).join('\n    ')}`);
  if (!same(docinfo, [DOCINFO])) problems.push(`the document information is ${JSON.stringify(docinfo)}`);
  const targets = {};
  for (const [p, list] of Object.entries(links)) targets[p] = list.map((l) => Number(l.name.slice(1)));
  if (!same(targets, LINKS)) problems.push(`the links' targets are ${JSON.stringify(targets)}`);

  // Each link covers its section's number ("*" for a changed one is cmsy's
  // character 3), or in the contents the page of its section.
  for (const [p, list] of Object.entries(links)) {
    for (const l of list) {
      const n = l.name.slice(1), text = l.text.replace(/\x03$/, '');
      const page = dests.has(l.name) ? String(dests.get(l.name).page) : '?';
      if (text !== n && !(Number(p) === pages.length && text === page)) {
        problems.push(`page ${p}: the link to ${l.name} covers "${l.text}"`);
      }
    }
  }
  // A section's destination is one line (12pt) above the first character
  // of its number, at the same left edge.
  const LINE = 12 * 65536;
  for (const [name, d] of dests) {
    if (!name.startsWith('s')) continue;
    const next = pages[d.page - 1].items.slice(d.at).find((t) => t.kind === 'char');
    if (!next || String.fromCharCode(next.c) !== name[1] || next.h !== d.h || next.v - d.v !== LINE) {
      problems.push(`the destination ${name} is not a line above its number`);
    }
  }
  return problems;
}

// pdfTeX's primitives, stood in for by macros that log each call; the
// outline's "count" comes before its title.
const PDFTEX_STUBS = [
  '\\newcount\\pdfoutput \\pdfoutput=1',
  '\\def\\pdfstartlink attr#1 goto name#2{\\immediate\\write16{pdftex startlink [#1] #2}}',
  '\\def\\pdfendlink{\\immediate\\write16{pdftex endlink}}',
  '\\def\\pdfdest name#1 xyz{\\immediate\\write16{pdftex dest #1}}',
  '\\def\\pdfoutline goto name#1#2#{\\pdfoutlinetitle{#1}{#2}}',
  '\\def\\pdfoutlinetitle#1#2#3{\\immediate\\write16{pdftex outline #1 [#2] (#3)}}',
  '\\def\\pdfinfo#1{\\immediate\\write16{pdftex info #1}}',
].join('\n') + '\n';

function checkPdftexLog(log, pages) {
  const problems = [];
  // TeX breaks a log line after every 79 characters.
  const lines = [];
  let carry = false;
  for (const l of log.split('\n')) {
    if (carry) lines[lines.length - 1] += l; else lines.push(l);
    carry = l.length === 79;
  }
  const calls = lines.filter((l) => l.startsWith('pdftex '));
  if (specialsOf(pages).flat().length) problems.push('the pdfTeX form wrote specials');
  const outline = calls.filter((c) => c.startsWith('pdftex outline'));
  // Entries and their counts of entries directly below, negative: closed.
  const expected = [
    'pdftex outline s1 [ count -1 ] (Part one)',
    'pdftex outline s2 [ count -1 ] (Tools \\(with helper\\) TeX cafe)',
    'pdftex outline s3 [ count -1 ] (Small tools)',
    `pdftex outline s4 [] (${utf16('Tiny tools \u2014 \u00fcber \u27e8x\u27e9')})`,
    'pdftex outline s6 [ count -2 ] (Part two)',
    'pdftex outline s7 [] (Deeper, after a part)',
    'pdftex outline s9 [] (Index)',
    'pdftex outline names [] (Names of the sections)',
  ];
  const norm = (s) => s.replace(/\s+/g, ' ').replace(/\[ /g, '[').replace(/ \]/g, ']');
  if (JSON.stringify(outline.map(norm)) !== JSON.stringify(expected.map(norm))) {
    problems.push(`pdfTeX's outline is\n    ${outline.join('\n    ')}`);
  }
  const info = calls.filter((c) => c.startsWith('pdftex info'));
  if (JSON.stringify(info) !== JSON.stringify([`pdftex info /Title (${DOCINFO})`])) problems.push(`pdfTeX's info: ${info}`);
  const dests = calls.filter((c) => c.startsWith('pdftex dest')).map((c) => c.split(' ')[2]);
  if (JSON.stringify(dests.sort()) !== JSON.stringify([...DESTS].sort())) problems.push(`pdfTeX's destinations: ${dests}`);
  const starts = calls.filter((c) => c.startsWith('pdftex startlink'));
  const ends = calls.filter((c) => c === 'pdftex endlink');
  const linkCount = Object.values(LINKS).flat().length;
  if (starts.length !== linkCount || ends.length !== linkCount ||
      starts.some((s) => !/^pdftex startlink \[\/Border\[0 0 0\]\] s[1-9]\d*$/.test(s))) {
    problems.push(`pdfTeX's links: ${starts.length} begun, ${ends.length} ended, ${linkCount} expected; first: ${starts[0]}`);
  }
  return problems;
}

// --- Main ----------------------------------------------------------------------

async function main() {
  const args = parseArgs(process.argv.slice(2));
  const started = Date.now();
  const { typeset, tfm } = await typesetter(args);
  const druxmac = fs.readFileSync(path.join(args.repo, 'tex/druxmac.tex'));
  const src = freshDir(path.join(args.work, 'source'));
  for (const f of ['links.q', 'links.ch']) fs.copyFileSync(path.join(__dirname, 'links', f), path.join(src, f));
  execFileSync(args.druxdoc, ['links', 'links.ch'], { cwd: src, stdio: 'ignore' });
  const woven = { 'druxmac.tex': druxmac };
  for (const f of ['links.tex', 'links.idx', 'links.scn']) woven[f] = fs.readFileSync(path.join(src, f));
  // The same document with a few lines put in after "\input druxmac".
  const variant = (lines) => Object.assign({}, woven, {
    'links.tex': Buffer.from(woven['links.tex'].toString('latin1').replace(/^\\input druxmac\n/, `\\input druxmac\n${lines}`), 'latin1'),
  });

  const failures = [];
  const run = async (label, files) => {
    const r = await typeset(freshDir(path.join(args.work, label)), 'links', files);
    const errors = r.log.split('\n').filter((l) => l.startsWith('! '));
    if (errors.length || !r.dvi) failures.push(`${label}: ${r.dvi ? '' : 'no DVI; '}TeX errors: ${errors.slice(0, 3).join(' / ')}`);
    return { log: r.log, pages: r.dvi ? readDvi(r.dvi, tfm) : [] };
  };
  const report = (label, problems) => {
    console.log(`${problems.length ? 'FAIL' : 'ok  '} ${label}`);
    if (problems.length) failures.push(`${label}:\n  ${problems.join('\n  ')}`);
  };

  const linked = await run('linked', variant('\\immediate\\write16{pdfoutput is \\meaning\\pdfoutput}\n'));
  const probe = /^pdfoutput is (.*)$/m.exec(linked.log);
  report('the engine has no \\pdfoutput, and druxmac writes the DVI form',
    (probe && probe[1] === 'undefined' ? [] : [`\\pdfoutput is ${probe ? probe[1] : '(not logged)'}`])
      .concat(checkLinkedPages(linked.pages)));

  const plain = await run('nolinks', variant('\\nolinks\n'));
  report('with \\nolinks: no specials, and the same pages, every character and rule in place',
    (specialsOf(plain.pages).flat().length ? ['specials written under \\nolinks'] : [])
      .concat([layoutDifference(linked.pages, plain.pages)].filter(Boolean)));

  const pdftex = await run('pdftex', variant(PDFTEX_STUBS));
  report('with \\pdfoutput positive: pdfTeX\'s primitives, with the outline\'s counts, and the same pages',
    checkPdftexLog(pdftex.log, pdftex.pages).concat([layoutDifference(linked.pages, pdftex.pages)].filter(Boolean)));

  // An index that no starred section heads has a heading, an entry in the
  // outline and its destination of its own.
  const headed = Object.assign({}, woven, {
    'links.tex': Buffer.from(woven['links.tex'].toString('latin1').replace(/^\\N\{1\}\{9\\\*\}Index\./m, '\\M{9\\*}'), 'latin1'),
  });
  const own = await run('headed', headed);
  const tail = specialsOf(own.pages).flat().map((t) => t.text)
    .filter((t) => t.startsWith('pdf:outline')).slice(-3).map((t) => FORMS.outline.exec(t).slice(1).join(' | '));
  report('an index without a starred section has its own entry in the outline',
    JSON.stringify(tail) === JSON.stringify(['2 | Deeper, after a part | s7', '1 | Index | index', '1 | Names of the sections | names'])
      ? [] : [`the outline ends ${JSON.stringify(tail)}`]);

  // Without \\title in limbo the title is the job name.
  const untitled = Object.assign({}, woven, {
    'links.tex': Buffer.from(woven['links.tex'].toString('latin1').replace(/^\\def\\title.*\n/m, ''), 'latin1'),
  });
  const named = await run('untitled', untitled);
  const info = specialsOf(named.pages).flat().filter((t) => t.text.startsWith('pdf:docinfo')).map((t) => t.text);
  report('without \\title the document information has the job name',
    JSON.stringify(info) === JSON.stringify(['pdf:docinfo << /Title (links) >>']) ? [] : [`it is ${JSON.stringify(info)}`]);

  const shifted = await run('shifted', variant('\\hoffset=1sp\n'));
  report('a page shifted by one DVI unit is seen as different',
    layoutDifference(linked.pages, shifted.pages) ? [] : ['no difference found']);

  console.log(`typeset the links' document 6 times in ${((Date.now() - started) / 1000).toFixed(1)} s`);
  if (failures.length) {
    console.log('\nFAILED:\n' + failures.join('\n\n'));
    process.exitCode = 1;
  }
}

main().catch((e) => { console.error(e.stack || String(e)); process.exitCode = 1; });
