'use strict';
// The example's page in a real browser: the machine's Chromium, headless,
// driven by playwright-core. The test follows a fragment-name link and an
// index link and checks where the page scrolled, checks that a phone-sized
// window needs no sideways scrolling, and takes a screenshot. On a page of
// formulas and tables it checks that the formulas are laid out as MathML
// (a fraction is taller than a line, its numerator above its denominator)
// and that the cells of a table line up; and every page of DOCS_DIR (the
// documents of documents.js) must fit a 390 px window.
//
// Usage: node browser.js MODULES_DIR PAGE.html SCREENSHOT.png [FORMULAS.html DOCS_DIR]

const path = require('path');
const fs = require('fs');
const [modules, page, screenshot, formulas, docsDir] = process.argv.slice(2, 7).map((p) => p && path.resolve(p));
const { chromium } = require(path.join(modules, 'playwright-core'));

const CHROMIUM = '/usr/bin/chromium';
const FLAGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

const failures = [];
function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures.push(what);
}

// Where the element with the id stands in the window after following a link.
async function place(tab, id) {
  return tab.evaluate((id) => {
    const e = document.getElementById(id);
    const r = e.getBoundingClientRect();
    return { top: r.top, bottom: r.bottom, height: innerHeight, scrollY, hash: location.hash };
  }, id);
}

async function follow(tab, selector, what) {
  const link = tab.locator(selector).first();
  const href = await link.getAttribute('href');
  await link.click();
  await tab.waitForFunction((h) => location.hash === h, href, { timeout: 5000 });
  await tab.waitForTimeout(200);
  const p = await place(tab, href.slice(1));
  console.log(`     ${what}: ${href}, target at ${p.top.toFixed(0)}..${p.bottom.toFixed(0)} px of ${p.height}, scrolled to ${p.scrollY}`);
  return { href, ...p };
}

// Formulas and tables on the page of formulas.
async function checkFormulas(tab) {
  await tab.setViewportSize({ width: 1000, height: 1300 });
  await tab.goto('file://' + formulas);
  const m = await tab.evaluate(() => {
    const p = document.querySelector('#s1 > p');
    const display = document.querySelector('math[display="block"]');
    const frac = display.querySelector('mfrac');
    const [num, den] = [...frac.children].map((e) => e.getBoundingClientRect());
    const sqrt = document.querySelector('msqrt').getBoundingClientRect();
    const table = document.querySelector('.tbl table');
    const rows = [...table.rows].filter((r) => !r.classList.contains('span'));
    const place = (cells, side) => [...cells].map((c) => Math.round(c.getBoundingClientRect()[side]));
    return {
      mathml: typeof MathMLElement !== 'undefined' && display instanceof MathMLElement,
      height: display.getBoundingClientRect().height, lineHeight: parseFloat(getComputedStyle(p).lineHeight),
      numBottom: num.bottom, denTop: den.top, sqrtWidth: sqrt.width,
      lefts: rows.map((r) => place(r.cells, 'left')), tops: rows.map((r) => place(r.cells, 'top')),
      matrix: [...document.querySelectorAll('mtable mtr')].map((r) => place(r.children, 'left')),
    };
  });
  console.log(`     displayed formula ${m.height.toFixed(1)} px high, a line ${m.lineHeight.toFixed(1)} px; numerator ends at ${m.numBottom.toFixed(1)}, denominator starts at ${m.denTop.toFixed(1)}`);
  check(m.mathml, 'formulas are MathML elements');
  check(m.height > m.lineHeight, 'a displayed fraction is laid out taller than a line of text');
  check(m.numBottom <= m.denTop + 0.5, "the fraction's numerator stands above its denominator");
  check(m.sqrtWidth > 0, 'a square root is laid out');
  const columns = (rows) => rows.length > 1 && rows.every((r) => r.length === rows[0].length && r.every((x, i) => Math.abs(x - rows[0][i]) <= 1));
  console.log(`     table cells start at ${JSON.stringify(m.lefts)}, matrix entries at ${JSON.stringify(m.matrix)}`);
  check(columns(m.lefts), "a table's cells line up in columns");
  check(m.tops.every((r) => r.every((y) => Math.abs(y - r[0]) <= 1)), "a table's cells line up in rows");
  check(columns(m.matrix.slice(0, 2)), "a matrix's entries line up in columns");

  // A cell across two columns, a turned table and limits above and below.
  const t = await tab.evaluate(() => {
    const box = (e) => e.getBoundingClientRect();
    const [spanned, turned] = [...document.querySelectorAll('.tbl table')].slice(-2);
    const [top, bottom] = [...spanned.rows].map((r) => [...r.cells].map(box));
    const turnedCells = [...turned.querySelectorAll('td')].map((c) => [c.textContent, box(c)]);
    const limits = document.querySelector('munderover');
    const [op, , over] = [...limits.children].map(box);
    return {
      spanLeft: bottom[0].left, spanRight: bottom[0].right, firstLeft: top[0].left, thirdLeft: top[2].left,
      secondRight: top[1].right, xLeft: bottom[1].left,
      turned: Object.fromEntries(turnedCells.map(([text, b]) => [text, { left: Math.round(b.left), top: Math.round(b.top) }])),
      overBottom: over.bottom, opTop: op.top,
    };
  });
  console.log(`     spanned cell ${t.spanLeft.toFixed(0)}..${t.spanRight.toFixed(0)} over columns from ${t.firstLeft.toFixed(0)} to ${t.secondRight.toFixed(0)}; turned cells ${JSON.stringify(t.turned)}`);
  check(Math.abs(t.spanLeft - t.firstLeft) <= 1 && t.spanRight >= t.secondRight - 1 && Math.abs(t.xLeft - t.thirdLeft) <= 1,
    'a cell across two columns covers both, and the cell after it stands in the third');
  const tc = t.turned;
  check(tc.one && tc.two && tc.three && tc.four && tc.one.left === tc.two.left && tc.two.top > tc.one.top &&
    tc.three.top === tc.one.top && tc.three.left > tc.one.left && tc.four.left === tc.three.left,
    "a \\valign's lines are the table's columns");
  check(t.overBottom <= t.opTop + 1, '\\limits puts the upper limit above the integral');
}

// Every page fits a phone-sized window: only code, formulas and tables
// scroll sideways, each in its own box.
async function checkNarrow(tab) {
  await tab.setViewportSize({ width: 390, height: 844 });
  const pages = fs.readdirSync(docsDir, { recursive: true }).filter((f) => String(f).endsWith('.html'))
    .map((f) => path.join(docsDir, String(f))).sort();
  pages.push(formulas, page);
  const wide = [];
  for (const f of pages) {
    await tab.goto('file://' + f);
    const w = await tab.evaluate(() => document.documentElement.scrollWidth);
    if (w > 390) wide.push(`${path.relative(docsDir, f)} (${w} px)`);
  }
  check(pages.length > 5 && wide.length === 0,
    `all ${pages.length} pages fit a 390 px window${wide.length ? ': not ' + wide.slice(0, 5).join(', ') : ''}`);
}

async function main() {
  const userDataDir = fs.mkdtempSync(path.join(require('os').tmpdir(), 'drux-chromium-'));
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: CHROMIUM, headless: true, args: FLAGS, viewport: { width: 1000, height: 1300 },
  });
  try {
    const tab = context.pages()[0] || await context.newPage();
    await tab.goto('file://' + page);
    check((await tab.title()) === 'WORDFREQ', 'the page loads with its title');

    // A fragment name in the code of section 1 leads to its definition.
    const fragment = await follow(tab, '#s1 .code a.fn[href="#s7"]', 'fragment name');
    check(fragment.scrollY > 0 && fragment.top >= 0 && fragment.top < 40,
      'following ⟨Functions 7⟩ scrolls section 7 to the top of the window');
    check(await tab.locator('#s7 .code').first().isVisible(), 'section 7 shows its code');

    // An identifier leads to its entry in the index, at the end of the page.
    const entry = await follow(tab, '#s7 .code a[href^="#i"]', 'identifier');
    check(entry.href.startsWith('#i') && entry.top >= 0 && entry.bottom <= entry.height && entry.scrollY > fragment.scrollY,
      'following an identifier scrolls its index entry into view, further down');
    const text = await tab.locator(entry.href).innerText();
    const name = await tab.locator('#s7 .code a[href^="#i"]').first().innerText();
    check(text.startsWith(name + ','), `the index entry is the identifier's ("${text.slice(0, 40)}")`);

    // Every number of the entry is a link back to a section.
    const back = await follow(tab, `${entry.href} a`, 'index number');
    check(/^#s\d+$/.test(back.href) && back.top >= 0 && back.top < 40, 'a number in the index leads back to its section');

    // On a phone the text fits the width; only code may scroll sideways.
    await tab.setViewportSize({ width: 390, height: 844 });
    await tab.goto('file://' + page);
    const widths = await tab.evaluate(() => ({ page: document.documentElement.scrollWidth, window: innerWidth }));
    check(widths.page <= widths.window, `a 390 px wide window needs no sideways scrolling (${widths.page} px)`);

    if (formulas) await checkFormulas(tab);
    if (docsDir) await checkNarrow(tab);

    await tab.setViewportSize({ width: 1000, height: 1300 });
    await tab.goto('file://' + page);
    await tab.evaluate(() => document.getElementById('s1').scrollIntoView());
    await tab.screenshot({ path: screenshot });
    check(fs.statSync(screenshot).size > 10000, `a screenshot was taken (${screenshot})`);
  } finally {
    await context.close();
    fs.rmSync(userDataDir, { recursive: true, force: true });
  }
  console.log(`${failures.length ? 0 : 1} passed, ${failures.length ? 1 : 0} failed`);
  process.exitCode = failures.length ? 1 : 0;
}

main().catch((e) => { console.error(e.stack || String(e)); process.exitCode = 1; });
