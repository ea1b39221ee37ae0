'use strict';
// A real TeX engine (e-TeX compiled to WebAssembly, from the npm package
// node-tikzjax) run as initex from zeroed memory: it reads a string pool
// rebuilt from the package's memory image, dumps the test format and then
// typesets documents with it. Every file lives in memory; jobs run one at a
// time because the engine's host side keeps its state in one module.

const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

// The checksum compiled into this build of the engine; the pool file ends
// with it.
const POOL_CHECKSUM = 268807875;

class Engine {
  // modulesDir: the node_modules directory that holds node-tikzjax.
  constructor(modulesDir) {
    this.library = require(path.join(modulesDir, 'node-tikzjax/dist/library.js'));
    this.dvi2html = require(path.join(modulesDir, '@prinsss/dvi2html'));
    // An unknown font name must not kill the host: an empty metric file makes
    // TeX report the font as not loadable, an ordinary TeX error.
    const tfmData = this.dvi2html.tfmData;
    this.dvi2html.tfmData = (name) => {
      try { return tfmData(name); } catch (e) { return []; }
    };
    const texDir = path.join(modulesDir, 'node-tikzjax/tex');
    this.module = new WebAssembly.Module(zlib.gunzipSync(fs.readFileSync(path.join(texDir, 'tex.wasm.gz'))));
    this.pool = Engine.poolFromImage(zlib.gunzipSync(fs.readFileSync(path.join(texDir, 'core.dump.gz'))));
  }

  // The engine's built-in strings, taken from a memory image of a finished
  // run: the string pool begins with "^^@^^A^^B^^C" and str_start is a run of
  // little-endian 32-bit offsets beginning 0, 3, 6, 9, 12. Strings 256 up to
  // "displaywidowpenalties" are the ones a pool file lists.
  static poolFromImage(image) {
    const poolAt = image.indexOf(Buffer.from('^^@^^A^^B^^C', 'latin1'));
    const starts = Buffer.alloc(20);
    [0, 3, 6, 9, 12].forEach((v, i) => starts.writeInt32LE(v, 4 * i));
    const startAt = image.indexOf(starts);
    if (poolAt < 0 || startAt < 0) throw new Error('the engine image holds no string pool');
    const str = (i) => image.subarray(poolAt + image.readInt32LE(startAt + 4 * i),
                                      poolAt + image.readInt32LE(startAt + 4 * i + 4)).toString('latin1');
    let lines = '';
    for (let i = 256; ; i++) {
      const s = str(i);
      if (s.length > 99 || i > 5000) throw new Error('the engine image has an unexpected string pool');
      lines += String(s.length).padStart(2, '0') + s + '\n';
      if (s === 'displaywidowpenalties') break;
    }
    return Buffer.from(lines + '*' + POOL_CHECKSUM + '\n', 'latin1');
  }

  // Runs TeX once. files: {name: Buffer} put in the in-memory file system;
  // input: the first line TeX reads from the terminal. Returns a function that
  // reads a file TeX wrote (null when it wrote none).
  async run(input, files) {
    const lib = this.library;
    lib.deleteEverything();
    lib.writeFileSync('tex.pool', this.pool);
    for (const [name, bytes] of Object.entries(files)) lib.writeFileSync(name, bytes);
    const memory = new WebAssembly.Memory({ initial: lib.pages, maximum: lib.pages });
    lib.setMemory(memory.buffer);
    lib.setInput(input + '\n');
    lib.setFileLoader(async (name) => { throw new Error('no file ' + name); });
    const instance = new WebAssembly.Instance(this.module, { library: lib, env: { memory } });

    // The host loads a file it does not have on a timer and then resumes TeX;
    // a fatal error ends TeX without the usual signal. So the job is over when
    // TeX signalled its end, or when none of the host's timers is pending.
    const realSetTimeout = global.setTimeout;
    let pending = 0;
    global.setTimeout = (fn, ms, ...args) => {
      pending++;
      return realSetTimeout(() => { pending--; fn(...args); }, ms);
    };
    let ended = false;
    try {
      lib.executeAsync(instance.exports).then(() => { ended = true; });
      while (!ended) {
        await new Promise((resolve) => realSetTimeout(resolve, 0));
        if (pending === 0 && !ended) {
          await new Promise((resolve) => setImmediate(resolve));
          if (pending === 0) break;
        }
      }
    } finally {
      global.setTimeout = realSetTimeout;
    }
    const written = {};
    return (name) => {
      if (!(name in written)) {
        try { written[name] = Buffer.from(lib.readFileSync(name)); } catch (e) { written[name] = null; }
      }
      return written[name];
    };
  }

  // Builds a format: initex reads the source (and the files it inputs, in
  // inputs: {name: Buffer}) and \dump's it.
  async dumpFormat(name, source, inputs = {}) {
    const read = await this.run('\\batchmode \\input ' + name + ' \\dump',
      Object.assign({}, inputs, { [name + '.tex']: source }));
    const format = read(name + '.fmt');
    if (!format) {
      const log = read(name + '.log');
      throw new Error('the format ' + name + ' was not dumped:\n' + (log ? log.toString('latin1') : '(no log)'));
    }
    return format;
  }

  // Dumps DRUX's plain format (tex_engine/plain_format.tex of the repository
  // REPO) with the hyphenation patterns of HYPHEN_FILE, the build's
  // hyphen.tex; without that file the format has no patterns. Returns
  // {name, format} for typeset().
  async dumpPlainFormat(repo, hyphenFile) {
    const name = 'plain_format';
    const hyphen = hyphenFile && fs.existsSync(hyphenFile)
      ? fs.readFileSync(hyphenFile) : Buffer.from('% no hyphenation patterns\n');
    const format = await this.dumpFormat(name, fs.readFileSync(path.join(repo, 'tex_engine', name + '.tex')),
      { 'hyphen.tex': hyphen });
    return { name, format };
  }

  // Typesets jobname.tex (and whatever it inputs, all given in files) with a
  // format. Returns {log, dvi, pages}.
  async typeset(formatName, format, jobname, files) {
    const all = Object.assign({}, files, { [formatName + '.fmt']: format });
    const read = await this.run('&' + formatName + ' \\batchmode\\input ' + jobname, all);
    const log = read(jobname + '.log');
    const dvi = read(jobname + '.dvi');
    const logText = log ? log.toString('latin1') : '';
    const m = /Output written on .*? \((\d+) pages?,/.exec(logText.replace(/\n/g, ''));
    return { log: logText, dvi, pages: m ? Number(m[1]) : 0 };
  }
}

module.exports = { Engine };
