'use strict';
// End-to-end cases of druxhtml: each case of constructs.txt is a small
// literate source (and, after a line "~~", a change file), woven by druxdoc
// and converted by druxhtml; every line after the case's "--" line must
// occur, exactly, in the page (\u2004 there stands for that character). A line "! ..." there is a line druxhtml must
// print instead; a line "!~ ..." is text the page must not contain.
//
// Usage: node constructs.js DRUXDOC DRUXHTML TABLE WORK_DIR [--show NAME]

const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');

const [druxdoc, druxhtml, table, work] = process.argv.slice(2, 6).map((p) => path.resolve(p));
const show = process.argv[6] === '--show' ? process.argv[7] : null;

function readCases(file) {
  const cases = [];
  let current = null, part = 'source';
  for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
    if (line.startsWith('== ')) {
      current = { name: line.slice(3).trim(), source: [], change: [], expect: [] };
      cases.push(current);
      part = 'source';
    } else if (!current) {
      continue;
    } else if (line === '~~' && part === 'source') {
      part = 'change';
    } else if (line === '--' && part !== 'expect') {
      part = 'expect';
    } else if (part === 'expect') {
      // \uXXXX stands for a character that cannot be seen, such as the
      // spaces between the atoms of a formula.
      if (line.trim() !== '') current.expect.push(line.replace(/\\u([0-9a-fA-F]{4})/g, (_, h) => String.fromCharCode(parseInt(h, 16))));
    } else {
      current[part].push(line);
    }
  }
  return cases;
}

let failed = 0;
const cases = readCases(table);
for (const c of cases) {
  if (show && c.name !== show) continue;
  const dir = path.join(work, c.name.replace(/[^A-Za-z0-9]+/g, '_'));
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'prog.q'), c.source.join('\n') + '\n');
  const weaveArgs = ['-bhp', 'prog'];
  if (c.change.length) {
    fs.writeFileSync(path.join(dir, 'prog.ch'), c.change.join('\n') + '\n');
    weaveArgs.push('prog.ch');
  }
  const problems = [];
  let said = '';
  try {
    execFileSync(druxdoc, weaveArgs, { cwd: dir, stdio: 'pipe' });
    said = execFileSync(druxhtml, ['-b', 'prog'], { cwd: dir, stdio: 'pipe', encoding: 'utf8' });
  } catch (e) {
    problems.push(`a program failed (status ${e.status}): ${e.stdout}${e.stderr}`);
  }
  const page = fs.existsSync(path.join(dir, 'prog.html')) ? fs.readFileSync(path.join(dir, 'prog.html'), 'utf8') : '';
  if (show) {
    console.log(page.slice(page.indexOf('</header>')));
    console.log(said);
  }
  for (const e of c.expect) {
    if (e.startsWith('!~ ')) {
      if (page.includes(e.slice(3))) problems.push(`the page contains ${JSON.stringify(e.slice(3))}`);
    } else if (e.startsWith('! ')) {
      if (!said.split('\n').includes(e)) problems.push(`druxhtml did not print ${JSON.stringify(e)}; it printed:\n${said}`);
    } else if (!page.includes(e)) {
      problems.push(`missing: ${e}`);
    }
  }
  if (!c.expect.some((e) => e.startsWith('! '))) {
    if (said.trim() !== '(No errors were found.)') problems.push(`druxhtml printed:\n${said}`);
  }
  if (problems.length) {
    failed++;
    console.log(`FAIL ${c.name} (in ${dir})\n  ${problems.join('\n  ')}`);
  } else {
    console.log(`ok   ${c.name}`);
  }
}
console.log(`${cases.length - failed} passed, ${failed} failed`);
process.exitCode = failed ? 1 : 0;
