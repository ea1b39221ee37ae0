'use strict';
// The bundled TeX engine as the typesetting tests run it: druxtex, on the
// files of one job written into a directory of their own (druxtex looks in
// the TeX file's directory first, so a druxmac.tex put there is the one
// read).

const fs = require('fs');
const path = require('path');
const { spawnSync } = require('child_process');

class Druxtex {
  // program: the druxtex executable.
  constructor(program) {
    this.program = program;
  }

  // Typesets jobname.tex, with the files given ({name: Buffer}), in dir
  // (emptied first). Returns {log, dvi, pages, output}.
  typeset(dir, jobname, files) {
    fs.rmSync(dir, { recursive: true, force: true });
    fs.mkdirSync(dir, { recursive: true });
    for (const [name, bytes] of Object.entries(files)) fs.writeFileSync(path.join(dir, name), bytes);
    const run = spawnSync(this.program, [jobname], { cwd: dir, encoding: 'latin1', timeout: 600000 });
    if (run.error) throw new Error(`${this.program} ${jobname} in ${dir}: ${run.error.message}`);
    if (run.status !== 0 && run.status !== 1) {
      throw new Error(`${this.program} ${jobname} in ${dir}: exit status ${run.status}, signal ${run.signal}\n${run.stdout}${run.stderr}`);
    }
    const read = (name) => (fs.existsSync(path.join(dir, name)) ? fs.readFileSync(path.join(dir, name)) : null);
    const log = read(jobname + '.log');
    const logText = log ? log.toString('latin1') : '';
    const m = /Output written on .*? \((\d+) pages?,/.exec(logText.replace(/\n/g, ''));
    return { log: logText, dvi: read(jobname + '.dvi'), pages: m ? Number(m[1]) : 0, output: run.stdout };
  }
}

module.exports = { Druxtex };
