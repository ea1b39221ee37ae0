'use strict';
// Draws the pages of a DVI file as SVG documents: the DVI parser of
// @prinsss/dvi2html walks the file and calls a machine for every character
// and rule; this machine writes them as SVG text and rectangles, one SVG
// document per page, in the TrueType versions of the Computer Modern fonts
// (BaKoMa) that node-tikzjax carries. Page: US letter, one-inch margins.

const path = require('path');

const PT_PER_IN = 72.27;
const PAGE_W = 8.5 * PT_PER_IN;
const PAGE_H = 11 * PT_PER_IN;

// The BaKoMa fonts put the character codes 0-32 and 127 elsewhere.
function fontChar(c) {
  let code = c;
  if (c <= 9) code = 161 + c;
  else if (c <= 19) code = 173 + c - 10;
  else if (c === 20) code = 8729;
  else if (c <= 32) code = 184 + c - 21;
  else if (c === 127) code = 196;
  if (code === 38) return '&amp;';
  if (code === 60) return '&lt;';
  if (code === 62) return '&gt;';
  return '&#' + code + ';';
}

// The metrics library leaves out the last character of each font (code 127
// in the text fonts: the dieresis); its width is read here from the TFM
// file, in the same units (a fix_word as an unsigned integer).
function lastCharWidth(tfm, c) {
  const lh = tfm.readUInt16BE(2), bc = tfm.readUInt16BE(4), ec = tfm.readUInt16BE(6);
  if (c < bc || c > ec) return 0;
  const widthIndex = tfm[24 + 4 * lh + 4 * (c - bc)];
  return widthIndex ? tfm.readUInt32BE(24 + 4 * lh + 4 * (ec - bc + 1) + 4 * widthIndex) : 0;
}

async function svgPages(dvi, modulesDir) {
  const lib = path.join(modulesDir, '@prinsss/dvi2html/lib');
  const { Machine } = require(path.join(lib, 'machine.js'));
  const parser = require(path.join(lib, 'parser.js'));
  const { tfmData } = require(path.join(lib, 'tfm/index.js'));

  class SvgMachine extends Machine {
    constructor() { super(); this.pages = []; this.items = []; }
    preamble(numerator, denominator, magnification) {
      // TeX points per DVI unit.
      this.ptPerUnit = (numerator / denominator) * (magnification / 1000) * 1e-5 * (PT_PER_IN / 2.54);
    }
    beginPage(page) { super.beginPage(page); this.items = []; }
    endPage() {
      const f = (x) => x.toFixed(3);
      this.pages.push('<svg xmlns="http://www.w3.org/2000/svg" version="1.1" ' +
        `width="${f(PAGE_W)}pt" height="${f(PAGE_H)}pt" ` +
        `viewBox="${f(-PT_PER_IN)} ${f(-PT_PER_IN)} ${f(PAGE_W)} ${f(PAGE_H)}">\n` +
        `<rect x="${f(-PT_PER_IN)}" y="${f(-PT_PER_IN)}" width="${f(PAGE_W)}" height="${f(PAGE_H)}" fill="white"/>\n` +
        this.items.join('\n') + '\n</svg>\n');
    }
    putRule(rule) {
      const f = (x) => x.toFixed(3);
      const h = rule.a * this.ptPerUnit, w = rule.b * this.ptPerUnit;
      const x = this.position.h * this.ptPerUnit, y = this.position.v * this.ptPerUnit - h;
      if (h > 0 && w > 0) this.items.push(`<rect x="${f(x)}" y="${f(y)}" width="${f(w)}" height="${f(h)}"/>`);
    }
    putText(text) {
      const f = (x) => x.toFixed(3);
      const font = this.font;
      const unitsPerFontUnit = font.metrics.designSize / 1048576.0 * 65536 / 1048576;
      let width = 0, chars = '';
      for (const c of text) {
        const m = font.metrics.characters[c];
        if (m) width += m.width;
        else if (c === font.metrics.largest_character_code) width += lastCharWidth(tfmData(font.name), c);
        chars += fontChar(c);
      }
      const size = (font.metrics.designSize / 1048576.0) * font.scaleFactor / font.designSize;
      this.items.push(`<text x="${f(this.position.h * this.ptPerUnit)}" y="${f(this.position.v * this.ptPerUnit)}" ` +
        `font-family="${font.name}" font-size="${f(size)}">${chars}</text>`);
      return width * unitsPerFontUnit * font.scaleFactor / font.designSize;
    }
  }

  const machine = new SvgMachine();
  async function* chunks() { yield Buffer.from(dvi); }
  await parser.execute(parser.mergeText(parser.dviParser(chunks())), machine);
  return machine.pages;
}

module.exports = { svgPages };
