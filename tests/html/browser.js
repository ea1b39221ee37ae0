'use strict';
// The example's page in a real browser: the machine's Chromium, headless,
// driven by playwright-core. The test follows a fragment-name link and an
// index link and checks where the page scrolled, checks that a phone-sized
// window needs no sideways scrolling, and takes a screenshot.
//
// Usage: node browser.js MODULES_DIR PAGE.html SCREENSHOT.png

const path = require('path');
const fs = require('fs');
const [modules, page, screenshot] = process.argv.slice(2, 5).map((p) => path.resolve(p));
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
