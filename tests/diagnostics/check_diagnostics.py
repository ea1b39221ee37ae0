#!/usr/bin/env python3
"""The programs' messages where tools look for them.

  mistakes   a table of small literate sources with mistakes, each with the
             records expected: severity, place (file:line:column), the
             message's beginning, the notes with their places and the
             suggestion.  The records are read from DRUXDIAGNOSTICS=json
             lines, and the terminal's form must show the same places.
  quickfix   Neovim, with its default 'errorformat', loads a run with
             several mistakes into its quickfix list: the valid entries are
             exactly the records and their notes, at the same file, line and
             column.
  sarif      the SARIF log of that run has the structure SARIF 2.1.0
             requires (no package of Debian or npm ships the schema itself).

Usage: check_diagnostics.py --bin DIR {mistakes|quickfix|sarif}
"""

import argparse
import json
import os
import re
import subprocess
import sys
import tempfile

# Each case: the program, its arguments, the files, and the records
# expected in order: (severity, "file:line:column", message start,
# [notes as "file:line:column message"], suggestion or None).
CASES = [
    ('name not present, the name meant suggested', 'druxcode', ['prog'], {
        'prog.q': '@ @c\nint main(void) {\n  @<Print the top of the stak@>@;\n}\n'
                  '@ @<Print the top of the stack@>=\nputs("top");\n'},
     [('error', 'prog.q:3:3', 'Not present: <Print the top of the stak>',
       ['prog.q:5:3 did you mean <Print the top of the stack>?'], '@<Print the top of the stack@>')]),
    ('not present: one message at each use, in an include file too', 'druxcode', ['prog'], {
        'prog.q': '@ @c\n@<Missing@>@;\n@i part.q\n',
        'part.q': '@ @c\nx = 1; @<Missing@>@;\n'},
     [('error', 'prog.q:2:1', 'Not present: <Missing>', [], None),
      ('error', 'part.q:2:8', 'Not present: <Missing>', [], None)]),
    ('never defined at each use, never used at its definition', 'druxdoc', ['prog'], {
        'prog.q': '@ @c\n@<Read the inptu@>@;\n@<Write it@>@;\n@ @<Read the input@>=\nx;\n'
                  '@ @<Write it@>=\ny;\n@ Again |@<Read the inptu@>|.\n'},
     [('warning', 'prog.q:2:1', 'Never defined: <Read the inptu>',
       ['prog.q:4:3 did you mean <Read the input>?'], '@<Read the input@>'),
      ('warning', 'prog.q:8:10', 'Never defined: <Read the inptu>',
       ['prog.q:4:3 did you mean <Read the input>?'], '@<Read the input@>'),
      ('warning', 'prog.q:4:3', 'Never used: <Read the input>', [], None)]),
    ('a name that never ended, found at the next name', 'druxcode', ['prog'], {
        'prog.q': '@ @c\nint main(void) {\n  @<Functions on the stack\n  return 0;\n}\n'
                  '@ @<Functions on the stack@>=\nvoid push(void);\n'},
     [('error', 'prog.q:3:3', "Section name didn't end", ['prog.q:6:1 a section starts here'], None),
      ('error', 'prog.q:6:3', 'New name is a prefix of <Functions on the stack return 0; }>',
       ['prog.q:3:3 the longer name'], None)]),
    ('nested names, in the change file', 'druxcode', ['prog', 'prog'], {
        'prog.q': '@ @c\nint x;\n',
        'prog.ch': '@x\nint x;\n@y\nint x = @<Outer @<Inner@>@>;\n@z\n'},
     [('error', 'prog.ch:4:9', 'Nesting of section names not allowed', ['prog.ch:4:17 another name begins here'], None),
      ('error', 'prog.ch:4:9', 'Not present: <Outer>', [], None),
      ('error', 'prog.ch:4:17', 'Not present: <Inner>', [], None)]),
    ('an ambiguous abbreviation names both names', 'druxdoc', ['prog'], {
        'prog.q': '@ @c\n@<Print the top@>@;\n@<Print the bottom@>@;\n'
                  '@ @<Print the top@>=\nx;\n@ @<Print the bottom@>=\ny;\n@ @<Print...@>=\nz;\n'},
     [('error', 'prog.q:8:3', 'Ambiguous prefix: matches <Print the bottom> and <Print the top>',
       ['prog.q:3:1 the first name it matches', 'prog.q:2:1 the other name it matches'], None)]),
    ('druxdoc says each thing once, though it reads the line twice', 'druxdoc', ['prog'], {
        'prog.q': '@ @c\nchar *s = "open;\n'},
     [('error', 'prog.q:2:17', "String didn't end", [], None)]),
    ('an unclosed control text is placed at its code', 'druxdoc', ['prog'], {
        'prog.q': '@ A.\n@c\nint x; @^index entry\n'},
     [('error', 'prog.q:3:8', "Control text didn't end", [], None)]),
    ('TeX in a comment, at the character', 'druxdoc', ['prog'], {
        'prog.q': '@ @c\nint a; /* 50% and $5 */\nint b; /* 50\\%, $x^2$ and x_1 */\n'},
     [('warning', 'prog.q:2:13', '% in a comment begins a TeX comment; write \\%', [], None),
      ('warning', 'prog.q:2:19', '$ in a comment opens a formula that is never closed', [], None)]),
    ('a name used twice is reported at each use, once', 'druxcode', ['prog'], {
        'prog.q': '@ @c\n@<A@>@;\n@<A@>@;\n@ @<B@>=\n@<A@>@;\n@ @c\n@<B@>@;\n'},
     [('error', 'prog.q:2:1', 'Not present: <A>', [], None),
      ('error', 'prog.q:3:1', 'Not present: <A>', [], None),
      ('error', 'prog.q:5:1', 'Not present: <A>', [], None)]),
]

HUMAN = re.compile(r'^(\S+?):(\d+):(\d+): (error|warning|fatal error|note): (.*)$')


def run(bin_dir, program, args, files, env_extra):
    work = tempfile.mkdtemp()
    for name, text in files.items():
        with open(os.path.join(work, name), 'w', encoding='latin1') as f:
            f.write(text)
    env = dict(os.environ)
    env.pop('DRUXCAPACITY', None)
    env.pop('DRUXDIAGNOSTICS', None)
    env.update(env_extra)
    r = subprocess.run([os.path.join(bin_dir, program)] + args, cwd=work, env=env,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    return work, r.stdout.decode('latin1'), r.stderr.decode('latin1')


def place(obj):
    return f"{obj['file']}:{obj['line']}:{obj['column']}"


def json_records(text):
    return [json.loads(l) for l in text.splitlines() if l.startswith('{')]


def check_mistakes(bin_dir):
    failures = []
    for name, program, args, files, wanted in CASES:
        _, out, err = run(bin_dir, program, args, files, {'DRUXDIAGNOSTICS': 'json'})
        records = json_records(out)
        got = [(r['severity'], place(r), r['message'],
                [f"{place(n)} {n['message']}" for n in r['notes']], r['suggestion']) for r in records]
        ok = len(got) == len(wanted) and err == ''
        for g, w in zip(got, wanted):
            ok = ok and g[0] == w[0] and g[1] == w[1] and g[2].startswith(w[2]) and g[3] == w[3] and g[4] == w[4]
        # The terminal shows the same places, notes after their message.
        _, human, _ = run(bin_dir, program, args, files, {})
        shown = [f"{m.group(1)}:{m.group(2)}:{m.group(3)}" for m in map(HUMAN.match, human.splitlines()) if m]
        expected = [p for g in got for p in [g[1]] + [n.split(' ')[0] for n in g[3]]]
        if shown != expected:
            ok = False
            failures.append(f'{name}: the terminal shows the places {shown}, the records {expected}')
        if not ok:
            failures.append(f'{name}:\n  got    {got}\n  wanted {wanted}\n{err}'[:3000])
    return failures


# One run with mistakes of several kinds, in the source, an include file and
# the change file, for the editor and the log.
SEVERAL = ('druxdoc', ['prog', 'prog'], {
    'prog.q': '@ @c\nint main(void) {\n  @<Print the top of the stak@>@;\n  char *s = "open;\n}\n@i part.q\n'
              '@ @<Print the top of the stack@>=\nputs("top");\n@ @<Unused@>=\nz;\n',
    'part.q': '@ @c\n\tint y = "x;\n',
    'prog.ch': '@x\n}\n@y\n} @<Outer @<Inner@>@>\n@z\n'})


def check_quickfix(bin_dir):
    program, args, files = SEVERAL
    work, human, _ = run(bin_dir, program, args, files, {})
    _, machine, _ = run(bin_dir, program, args, files, {'DRUXDIAGNOSTICS': 'json'})
    records = json_records(machine)
    expected = []
    for r in records:
        expected.append([r['file'], r['line'], r['column']])
        expected += [[n['file'], n['line'], n['column']] for n in r['notes']]
    with open(os.path.join(work, 'messages.txt'), 'w', encoding='latin1') as f:
        f.write(human)
    script = ('cgetfile messages.txt\n'
              'let out = []\n'
              'for e in getqflist()\n'
              '  if e.valid\n'
              '    call add(out, json_encode([bufname(e.bufnr), e.lnum, e.col]))\n'
              '  endif\n'
              'endfor\n'
              'call writefile(out, "quickfix.txt")\n'
              'qall!\n')
    with open(os.path.join(work, 'load.vim'), 'w') as f:
        f.write(script)
    subprocess.run(['nvim', '--headless', '--clean', '-S', 'load.vim'], cwd=work, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    try:
        with open(os.path.join(work, 'quickfix.txt')) as f:
            loaded = [json.loads(l) for l in f]
    except OSError:
        return ['Neovim wrote no quickfix list']
    failures = []
    if len(records) < 6 or len({e[0] for e in expected}) < 3:
        failures.append(f'the run should have mistakes in three files: {records}')
    if loaded != expected:
        failures.append(f'quickfix list {loaded}\n  records   {expected}\n{human}')
    return failures


def check_sarif(bin_dir):
    program, args, files = SEVERAL
    work, _, _ = run(bin_dir, program, args, files, {'DRUXDIAGNOSTICS': 'sarif:log.sarif'})
    _, machine, _ = run(bin_dir, program, args, files, {'DRUXDIAGNOSTICS': 'json'})
    records = json_records(machine)
    with open(os.path.join(work, 'log.sarif'), encoding='utf-8') as f:
        log = json.load(f)
    failures = []

    def need(cond, what):
        if not cond:
            failures.append(what)
        return cond

    def region_ok(region):
        return (isinstance(region.get('startLine'), int) and region['startLine'] >= 1 and
                region.get('startColumn', 1) >= 1 and region.get('endColumn', 1) >= region.get('startColumn', 1))

    def location_ok(loc):
        phys = loc.get('physicalLocation', {})
        return isinstance(phys.get('artifactLocation', {}).get('uri'), str) and region_ok(phys.get('region', {}))

    need(log.get('version') == '2.1.0', 'version 2.1.0')
    need(isinstance(log.get('runs'), list) and len(log['runs']) == 1, 'one run')
    run0 = log['runs'][0]
    need(isinstance(run0.get('tool', {}).get('driver', {}).get('name'), str), 'run.tool.driver.name')
    results = run0.get('results', [])
    need(len(results) == len(records), f'{len(results)} results for {len(records)} records')
    for res, rec in zip(results, records):
        need(res.get('level') in ('error', 'warning', 'note', 'none'), f'level of {res}')
        need(isinstance(res.get('message', {}).get('text'), str) and res['message']['text'] == rec['message'],
             f'message of {res}')
        locs = res.get('locations', [])
        need(len(locs) == 1 and location_ok(locs[0]), f'locations of {res}')
        if locs:
            r = locs[0]['physicalLocation']
            need([r['artifactLocation']['uri'], r['region']['startLine'], r['region']['startColumn']] ==
                 [rec['file'], rec['line'], rec['column']], f'place of {res}')
        related = res.get('relatedLocations', [])
        need(len(related) == len(rec['notes']), f'related locations of {res}')
        for i, loc in enumerate(related):
            need(location_ok(loc) and loc.get('id') == i and isinstance(loc.get('message', {}).get('text'), str),
                 f'related location {loc}')
        for fix in res.get('fixes', []):
            changes = fix.get('artifactChanges', [])
            need(len(changes) >= 1, 'a fix changes an artifact')
            for ch in changes:
                need(isinstance(ch.get('artifactLocation', {}).get('uri'), str), 'artifactChange.artifactLocation')
                reps = ch.get('replacements', [])
                need(len(reps) >= 1 and all(region_ok(r.get('deletedRegion', {})) for r in reps),
                     'replacements with their deleted regions')
    need(any(r.get('fixes') for r in results), 'the name meant is offered as a fix')
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--bin', required=True)
    parser.add_argument('check', choices=['mistakes', 'quickfix', 'sarif'])
    a = parser.parse_args()
    a.bin = os.path.abspath(a.bin)
    failures = {'mistakes': check_mistakes, 'quickfix': check_quickfix, 'sarif': check_sarif}[a.check](a.bin)
    for f in failures:
        print(f)
    sys.exit(1 if failures else 0)


if __name__ == '__main__':
    main()
