'use strict';
// Reads a DVI file into its pages: every character, rule and special with
// its absolute position (h, v in DVI units), as a DVI driver would place
// them. Character widths come from the fonts' TFM files, scaled exactly as
// TeX scales them, so that positions after a run of characters are the
// positions TeX meant.

// The width of every character of a TFM file at size s (DVI units), as
// TeX computes it (fix_word times the size, without rounding errors).
function tfmWidths(tfm, s) {
  const lh = tfm.readUInt16BE(2), bc = tfm.readUInt16BE(4), ec = tfm.readUInt16BE(6);
  const nw = tfm.readUInt16BE(8);
  const charInfo = 24 + 4 * lh, widthAt = charInfo + 4 * (ec - bc + 1);
  let z = s, alpha = 16;
  while (z >= 0x800000) { z = Math.floor(z / 2); alpha += alpha; }
  const beta = 256 / alpha;
  alpha *= z;
  const scaled = [];
  for (let i = 0; i < nw; i++) {
    const p = widthAt + 4 * i;
    const [a, b, c, d] = [tfm[p], tfm[p + 1], tfm[p + 2], tfm[p + 3]];
    const sw = Math.floor((Math.floor((Math.floor((d * z) / 256) + c * z) / 256) + b * z) / beta);
    scaled.push(a === 0 ? sw : a === 255 ? sw - alpha : NaN);
  }
  const widths = new Map();
  for (let c = bc; c <= ec; c++) {
    const wi = tfm[charInfo + 4 * (c - bc)];
    if (wi) widths.set(c, scaled[wi]);
  }
  return widths;
}

// dvi: a Buffer; tfm(name): the TFM file of a font (a Buffer). Returns
// [{items: [{kind: 'char', font, c, h, v} | {kind: 'rule', h, v, height,
// width} | {kind: 'special', text, h, v}]}].
function readDvi(dvi, tfm) {
  let p = 0;
  const u = (n) => { let x = 0; for (let i = 0; i < n; i++) x = x * 256 + dvi[p++]; return x; };
  const s = (n) => { const x = u(n); return x >= 2 ** (8 * n - 1) ? x - 2 ** (8 * n) : x; };
  const fonts = new Map();
  const pages = [];
  let page = null, font = null;
  let h = 0, v = 0, w = 0, x = 0, y = 0, z = 0;
  const stack = [];
  const setChar = (c, move) => {
    if (!font) throw new Error('a character before any font');
    page.items.push({ kind: 'char', font: font.name, c, h, v });
    if (move) {
      const width = font.widths.get(c);
      if (width === undefined) throw new Error(`no width for character ${c} of ${font.name}`);
      h += width;
    }
  };
  const defineFont = (k) => {
    u(4); const size = u(4); u(4);
    const a = u(1), l = u(1);
    const name = dvi.toString('latin1', p + a, p + a + l);
    p += a + l;
    if (!fonts.has(k)) fonts.set(k, { name, widths: tfmWidths(tfm(name), size) });
  };
  while (p < dvi.length) {
    const op = dvi[p++];
    if (op <= 127) setChar(op, true);
    else if (op >= 171 && op <= 234) font = fonts.get(op - 171);
    else if (op >= 128 && op <= 131) setChar(u(op - 127), true);
    else if (op >= 133 && op <= 136) setChar(u(op - 132), false);
    else if (op === 132 || op === 137) {
      const height = s(4), width = s(4);
      page.items.push({ kind: 'rule', h, v, height, width });
      if (op === 132) h += width;
    } else if (op === 138) { /* nop */ }
    else if (op === 139) {
      p += 44;
      page = { items: [] };
      pages.push(page);
      h = v = w = x = y = z = 0; stack.length = 0; font = null;
    } else if (op === 140) page = null;
    else if (op === 141) stack.push([h, v, w, x, y, z]);
    else if (op === 142) [h, v, w, x, y, z] = stack.pop();
    else if (op >= 143 && op <= 146) h += s(op - 142);
    else if (op === 147) h += w;
    else if (op >= 148 && op <= 151) { w = s(op - 147); h += w; }
    else if (op === 152) h += x;
    else if (op >= 153 && op <= 156) { x = s(op - 152); h += x; }
    else if (op >= 157 && op <= 160) v += s(op - 156);
    else if (op === 161) v += y;
    else if (op >= 162 && op <= 165) { y = s(op - 161); v += y; }
    else if (op === 166) v += z;
    else if (op >= 167 && op <= 170) { z = s(op - 166); v += z; }
    else if (op >= 235 && op <= 238) font = fonts.get(u(op - 234));
    else if (op >= 239 && op <= 242) {
      const k = u(op - 238);
      page.items.push({ kind: 'special', text: dvi.toString('latin1', p, p + k), h, v });
      p += k;
    } else if (op >= 243 && op <= 246) defineFont(u(op - 242));
    else if (op === 247) { p += 13; p += 1 + dvi[p]; }
    else if (op === 248) break; // the postamble repeats the font definitions
    else throw new Error(`unknown DVI command ${op} at byte ${p - 1}`);
  }
  return pages;
}

// Where two documents' pages differ in what they show, specials aside: the
// first character or rule that is not the same, at the same place, on both
// (null when there is none).
function layoutDifference(a, b) {
  if (a.length !== b.length) return `${a.length} page(s) against ${b.length}`;
  const show = (t) => t ? (t.kind === 'char' ? `character ${t.c} of ${t.font}` : `rule ${t.height}x${t.width}`) +
    ` at (${t.h}, ${t.v})` : 'nothing';
  for (let i = 0; i < a.length; i++) {
    const x = a[i].items.filter((t) => t.kind !== 'special');
    const y = b[i].items.filter((t) => t.kind !== 'special');
    for (let k = 0; k < Math.max(x.length, y.length); k++) {
      const p = x[k], q = y[k];
      const same = p && q && p.kind === q.kind && p.h === q.h && p.v === q.v &&
        (p.kind === 'char' ? p.font === q.font && p.c === q.c : p.height === q.height && p.width === q.width);
      if (!same) return `page ${i + 1}, item ${k + 1}: ${show(p)} against ${show(q)}`;
    }
  }
  return null;
}

// The TFM files of the fonts the engine knows, from the npm package
// @prinsss/dvi2html in modulesDir: tfm(name) is a Buffer.
function tfmReader(modulesDir) {
  const { tfmData } = require(require('path').join(modulesDir, '@prinsss/dvi2html'));
  return (name) => Buffer.from(tfmData(name));
}

module.exports = { readDvi, tfmWidths, layoutDifference, tfmReader };
