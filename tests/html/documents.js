'use strict';
// Every document the typesetting test typesets, converted by druxhtml: the
// cases' TeX files (those druxdoc wrote without an input error), the
// example, the stress document and the options document. Each page must
//   - come with no "Untranslated TeX" warning and show no untranslated span;
//   - have an id for every href="#..." (every link resolves);
//   - nest its elements properly and be valid UTF-8.
//
// Usage: node documents.js DRUXDOC DRUXHTML REPO WORK_DIR

const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');
const stress = require('../typeset/stress.js');

const [druxdoc, druxhtml, repo, work] = process.argv.slice(2, 6).map((p) => path.resolve(p));
const ERROR_WRAP_UP = ['(Pardon me, but I think I spotted something wrong.)', '(That was a fatal error, my friend.)'];

function fresh(dir) {
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  return dir;
}

// The documents: a directory holding job.tex (with its .idx and .scn).
function documents() {
  const docs = [];
  const casesDir = path.join(repo, 'tests/cases');
  for (const group of fs.readdirSync(casesDir).sort()) {
    for (const name of fs.readdirSync(path.join(casesDir, group)).sort()) {
      const caseDir = path.join(casesDir, group, name), outDir = path.join(caseDir, 'out');
      if (!fs.existsSync(outDir)) continue;
      const read = (f) => (fs.existsSync(path.join(caseDir, f)) ? fs.readFileSync(path.join(caseDir, f), 'latin1') : '');
      const stdout = read('stdout');
      if ((read('status').trim() || '0') !== '0' || /^! .*\(l\. \d+|^\S+:\d+:\d+: (error|fatal error): /m.test(stdout) ||
          ERROR_WRAP_UP.some((l) => stdout.includes(l))) continue;
      for (const tex of fs.readdirSync(outDir).filter((f) => f.endsWith('.tex')).sort()) {
        if (!fs.readFileSync(path.join(outDir, tex), 'latin1').startsWith('\\input druxmac\n')) continue;
        const dir = fresh(path.join(work, `${group}_${name}_${tex}`));
        for (const f of fs.readdirSync(outDir)) {
          if (fs.statSync(path.join(outDir, f)).isFile()) fs.copyFileSync(path.join(outDir, f), path.join(dir, f));
        }
        docs.push({ label: `${group}/${name}/${tex}`, dir, job: tex.replace(/\.tex$/, '') });
      }
    }
  }
  const weave = (label, job, files, args) => {
    const dir = fresh(path.join(work, label.replace(/\W+/g, '_')));
    for (const [f, text] of Object.entries(files)) fs.writeFileSync(path.join(dir, f), text);
    execFileSync(druxdoc, args, { cwd: dir, stdio: 'pipe' });
    docs.push({ label, dir, job });
  };
  const example = {};
  for (const f of ['wordfreq.q', 'wordfreq-sort.q', 'wordfreq.ch']) {
    example[f] = fs.readFileSync(path.join(repo, 'examples', f));
  }
  weave('example/wordfreq.tex', 'wordfreq', example, ['wordfreq', 'wordfreq.ch']);
  weave('stress/stress.tex', 'stress', { 'stress.q': stress.stressDocument(), 'stress.ch': stress.stressChanges() },
    ['stress', 'stress.ch']);
  weave('options/options.tex', 'options', { 'options.q': stress.optionsDocument() }, ['+e', '-x', 'options']);
  return docs;
}

// Elements that have no end tag.
const VOID = new Set(['meta', 'br', 'wbr', 'hr', 'img', 'link', 'input']);

function nestingProblems(page) {
  const stack = [], problems = [];
  const body = page.replace(/<style>[\s\S]*?<\/style>/, '');
  const re = /<(\/?)([a-zA-Z][a-zA-Z0-9]*)[^>]*>/g;
  let m;
  while ((m = re.exec(body)) !== null && problems.length < 3) {
    const name = m[2].toLowerCase();
    if (VOID.has(name)) continue;
    if (!m[1]) {
      stack.push(name);
    } else if (stack.pop() !== name) {
      problems.push(`</${name}> at offset ${m.index} closes the wrong element`);
    }
  }
  if (stack.length) problems.push(`unclosed elements: ${stack.slice(-5).join(', ')}`);
  return problems;
}

let failed = 0, total = 0;
for (const doc of documents()) {
  total++;
  const problems = [];
  let said = '';
  try {
    said = execFileSync(druxhtml, ['-b', doc.job], { cwd: doc.dir, stdio: 'pipe', encoding: 'utf8' });
  } catch (e) {
    problems.push(`druxhtml failed (status ${e.status}): ${e.stdout}${e.stderr}`);
  }
  for (const line of said.split('\n')) {
    if (line.startsWith('! Untranslated')) problems.push(line);
  }
  const bytes = fs.existsSync(path.join(doc.dir, doc.job + '.html')) ? fs.readFileSync(path.join(doc.dir, doc.job + '.html')) : Buffer.alloc(0);
  const page = bytes.toString('utf8');
  if (!Buffer.from(page, 'utf8').equals(bytes)) problems.push('the page is not valid UTF-8');
  if (page.includes('class="tex"')) problems.push('the page shows untranslated TeX');
  const ids = new Set([...page.matchAll(/ id="([^"]*)"/g)].map((m) => m[1]));
  const dangling = [...new Set([...page.matchAll(/ href="#([^"]*)"/g)].map((m) => m[1]))].filter((h) => !ids.has(h));
  if (dangling.length) problems.push(`links without a target: ${dangling.slice(0, 10).map((h) => '#' + h).join(' ')}`);
  problems.push(...nestingProblems(page));
  if (problems.length) {
    failed++;
    console.log(`FAIL ${doc.label} (in ${doc.dir})\n  ${problems.join('\n  ')}`);
  } else {
    console.log(`ok   ${doc.label}: ${bytes.length} bytes, ${(page.match(/ href="#/g) || []).length} links`);
  }
}
console.log(`${total - failed} passed, ${failed} failed`);
process.exitCode = failed ? 1 : 0;
