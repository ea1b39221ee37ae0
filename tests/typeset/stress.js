'use strict';
// Generates the stress document of the typesetting test: a literate program
// with long code, deep indentation, every operator and control code, long
// section names, an index of hundreds of entries, 8-bit characters in the
// commentary, a change file, and groups at every depth. It need not compile;
// it must be read by druxdoc without an input error and typeset cleanly.

// Deterministic choices, so that every run writes the same document.
function chooser(seed) {
  let s = seed >>> 0;
  return (n) => { s = (s * 1103515245 + 12345) >>> 0; return (s >>> 8) % n; };
}

const WORDS = ['count', 'table', 'entry', 'value', 'buffer', 'limit', 'index', 'node', 'list', 'chain',
  'width', 'height', 'depth', 'total', 'sum', 'offset', 'cursor', 'state', 'flag', 'mask'];

function identifier(i) {
  const w = WORDS[i % WORDS.length], v = WORDS[Math.floor(i / WORDS.length) % WORDS.length];
  const n = Math.floor(i / (WORDS.length * WORDS.length));
  return `${w}_${v}${n ? '_' + n : ''}`;
}

// A statement using operators and literals of every kind, cycling by k.
function statement(k, a, b, c) {
  const forms = [
    `${a} = ${b} + ${c} - 1;`, `${a} += ${b} * ${c} / 3 % 7;`, `${a} -= ${b} << 2 >> 1;`,
    `${a} *= (${b} & 0x1fUL) | (${c} ^ 017);`, `${a} /= ${b} ? ${c} : 1.5e-3f;`,
    `${a} %= ~${b} + !${c};`, `${a} &= ${b}; ${a} |= ${c}; ${a} ^= ${b};`,
    `${a} <<= 1; ${a} >>= 2;`, `if (${a} == ${b} && ${b} != ${c} || ${a} <= ${c} && ${b} >= ${a}) ${a}++;`,
    `while (${a} < ${b} && ${c} > 0) --${c};`, `p->${a} = q.${b}; r->*${c} = s.*${a};`,
    `${a} = sizeof(struct node) + (int) ${b};`, `${a} = f(${b}, ${c}, "a string of thirty characters!!");`,
    `${a} = '\\n' + 'x' + L'y';`, `std::${a} = ns::inner::${b};`, `${a} = ${b} and ${c} or not ${a};`,
    `${a} = ${b} bitand ${c} bitor compl ${a}; ${a} and_eq ${b}; ${a} or_eq ${c}; ${a} xor_eq ${b};`,
    `${a} = ${b} xor ${c}; ${a} = ${b} not_eq ${c};`, `${a} = NULL; ${b} = this; TeX(${c});`,
    `${a} = make_pair(${b}, ${c});`, `return ${a}...;`,
  ];
  return forms[k % forms.length];
}

function nested(depth, a, b, c, ind) {
  if (depth === 0) return `${ind}${statement(depth + a.length, a, b, c)}\n`;
  const kinds = ['if (%) {', 'while (%) {', 'for (i = 0; i < %; i++) {', 'do {', 'switch (%) { case 1:'];
  const k = kinds[depth % kinds.length].replace('%', `${a} != ${depth}`);
  let s = `${ind}${k}\n`;
  s += `${ind}  ${statement(depth, a, b, c)}\n`;
  s += nested(depth - 1, b, c, a, ind + '  ');
  if (k.startsWith('do')) s += `${ind}} while (${b} > ${depth});\n`;
  else if (k.startsWith('switch')) s += `${ind}  break;\n${ind}default: ${a}--;\n${ind}}\n`;
  else s += `${ind}}\n${ind}else ${c} = ${depth};\n`;
  return s;
}

// Source lines hold at most 99 characters: long lines are broken at a blank
// that stands outside strings, control texts and short comments.
function wrap(line, limit = 90) {
  const pieces = [];
  while (line.length > limit) {
    let cut = -1, quote = '', control = false;
    for (let i = 0; i < line.length && i <= limit; i++) {
      const c = line[i];
      if (control) { if (c === '@' && line[i + 1] === '>') { control = false; i++; } continue; }
      if (quote) { if (c === '\\') i++; else if (c === quote) quote = ''; continue; }
      if (c === '@' && 't=^.:q'.includes(line[i + 1] || '')) { control = true; i++; continue; }
      if (c === '/' && line[i + 1] === '/') break;
      if ((c === '"' || c === "'") && !/[A-Za-z0-9]/.test(line[i - 1] || ' ')) { quote = c; continue; }
      if (c === ' ' && i > 20) cut = i;
    }
    if (cut < 0) break;
    pieces.push(line.slice(0, cut));
    line = '    ' + line.slice(cut + 1);
  }
  pieces.push(line);
  return pieces.join('\n');
}

function stressDocument() {
  const pick = chooser(9);
  const out = [];
  const names = [];
  for (let i = 0; i < 24; i++) {
    names.push(`Handle part ${i} of the work, which is described by a section name long enough ` +
      `to run over the end of a line when it is set in a listing, with |x_${i}+1| inside and the ` +
      `word number ${i} at its end`);
  }
  out.push('% A generated stress document for the typesetting test.');
  out.push('\\def\\title{STRESS TEST} \\datethis');
  out.push('\\def\\9#1{{\\sl #1}}');
  out.push('@l e9 \\\'e');
  out.push('@s my_type int');
  out.push('This document exercises druxmac: caf\u00e9, na\u00efve, \u00c6r\u00f8, \u00fcber \u2014 bytes above 127.');
  out.push('');
  out.push('@** The whole program. Limbo is over; this group is at the top level. Its commentary cites');
  out.push(`|@<${names[0].slice(0, 40)}...@>| and holds C text |a != b && c->d| and 8-bit text: \u00e9\u00e8\u00ea.`);
  out.push('@c');
  out.push('@<Header files@>@;');
  out.push('@h');
  for (let i = 0; i < names.length; i++) out.push(`@<${names[i].slice(0, 30)}...@>@;`);
  out.push('int main(int argc, char **argv) {');
  out.push(nested(14, 'alpha_one', 'beta_two', 'gamma_three', '  ').trimEnd());
  out.push('  return 0;');
  out.push('}');
  out.push('');
  out.push('@*1 Headers and definitions. A group one level down, with \u00c5ngstr\u00f6m in it.');
  out.push('@d SQUARE(x) ((x)*(x)) /* a macro with a parameter */');
  out.push('@d STR(x) #x // a short comment with |x| and a raw_underscore in it');
  out.push('@d JOIN(a,b) a@&b');
  out.push('@d LIMIT 0x7fffffffUL');
  out.push('@d OCTAL 0777');
  out.push('@d FLOAT 6.02e23L');
  out.push('@f my_int int');
  out.push('@<Header files@>=');
  out.push('#include <stdio.h>');
  out.push('#include "local.h"');
  out.push('#if defined(LIMIT) && LIMIT > 0');
  out.push('#define HALF (LIMIT/2)');
  out.push('#endif');
  out.push('');
  // Groups at every depth, each with code, and the named parts.
  for (let d = 2; d <= 6; d++) {
    out.push(`@*${d} Depth ${d}. A group at depth ${d}: @^depth ${d}@> its code declares a C++ class.`);
    out.push('@c');
    out.push(`template <class T> class holder_${d} : public base_${d} {`);
    out.push('public:');
    out.push(`  holder_${d}() : value_${d}(0) { }`);
    out.push(`  virtual ~holder_${d}() { delete [] data_${d}; }`);
    out.push(`  T operator+(const T& x) const { return x + value_${d}; }`);
    out.push(`  static holder_${d}* make() { return new holder_${d}; }`);
    out.push('private:');
    out.push(`  T value_${d}; T* data_${d};`);
    out.push('};');
    out.push(`vector<int> numbers_${d}; map<string, int> counts_${d};`);
    out.push(`try { throw error_${d}(); } catch (const error_${d}& e) { report(e); }`);
  }
  let ident = 0;
  for (let i = 0; i < names.length; i++) {
    const starred = i % 8 === 0;
    out.push(starred ? `@* Part ${i}. The ${i}th group, @.typewriter_${i}@> @:sort${i}}{wild ${i}@> with commentary.`
      : `@ Section on part ${i}. It cites |@<${names[(i + 1) % names.length]}@>| and |@<${names[(i + 2) % names.length].slice(0, 25)}...@>|.`);
    out.push(`Text with 8-bit bytes: d\u00e9j\u00e0 vu, stra\u00dfe, \u00bfqu\u00e9?, and the character \u00a7 ${i}.`);
    out.push(`@<${names[i]}@>${i > 0 && i % 5 === 0 ? '+' : ''}=`);
    out.push('{');
    for (let j = 0; j < 12; j++) {
      const a = identifier(ident++), b = identifier(ident++), c = identifier(ident++);
      out.push(`  int @!${a} = ${j}, ${b}, ${c};`);
      out.push(`    /* declare |${a}| with a comment that mentions |${b}| and goes on for a while */`);
      out.push(`  ${statement(pick(100), a, b, c)}`);
      if (j % 4 === 0) out.push(`  ${b} = @t\\hbox{\\it tex}@> + @=verbatim text@> @, + @| ${c}; @/`);
      if (j % 4 === 1) out.push(`  ${c} = ${a} @+ + @# ${b}@; @[${a}@]`);
    }
    out.push(nested(6 + (i % 8), 'x_' + i, 'y_' + i, 'z_' + i, '  ').trimEnd());
    out.push('}');
    if (i % 5 === 0) out.push(`@ A continuation of the part: @<${names[i].slice(0, 20)}...@>+= w_${i}++;`);
  }
  out.push('@ Output files are named sections too.');
  out.push('@(stress-out.c@>=');
  out.push('int stressed = 1;');
  out.push('@* Index.');
  out.push('');
  return out.join('\n').split('\n').map((l) => wrap(l)).join('\n');
}

// A change file that changes two sections, so the document lists them.
function stressChanges() {
  return ['@x', '@** The whole program. Limbo is over; this group is at the top level. Its commentary cites',
    '@y', '@** The whole program, changed. Limbo is over; this group is at the top level. Its commentary cites',
    '@z', '@x', '@ Output files are named sections too.', '@y', '@ Output files are named sections, changed.', '@z', ''].join('\n');
}

// A small document for the options: with +e the C text in commentary is
// wrapped in \PB; with -x there is no index and the file ends with \end.
function optionsDocument() {
  return ['@ A section with |x = y + 1| in the commentary and no starred section.',
    '@c', 'int x, y;', '@ Another one, using |x|.', '@c', 'y = x;', ''].join('\n');
}

module.exports = { stressDocument, stressChanges, optionsDocument };
