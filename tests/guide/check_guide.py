#!/usr/bin/env python3
"""Keeps docs/guide.md true: runs its examples and checks its list of messages.

Every fenced block of the guide is named by an HTML comment on the line
before it (invisible when the guide is shown):

  <!-- file: DIR/NAME -->       the block is an input file; it is written to
                                 DIR/NAME of a scratch directory
  <!-- session: DIR -->         a terminal session run in DIR: each line that
                                 begins with "$ " is a command, the lines after
                                 it up to the next command are its output
                                 (standard output and standard error); all
                                 commands of a session run in one shell, so
                                 "echo $?" shows the previous exit status
  <!-- output: DIR/NAME -->     the block is the whole of file DIR/NAME
  <!-- excerpt: DIR/NAME -->    the block's lines stand, one after the other,
                                 in file DIR/NAME
  <!-- shell: WHY -->           shown, not run (WHY says why, e.g. it needs a
                                 TeX installation; the typesetting test
                                 typesets the tour instead)

"output" and "excerpt" may end with " from: COMMAND": the command is run in
DIR first and must exit with status 0 and print no line beginning "! ".
Blocks are handled in the order of the guide, so a later block sees the files
that earlier ones wrote. druxcode and druxdoc are on PATH; DRUXINPUTS and
DRUXCAPACITY are cleared unless a command sets them.

Messages: every diagnostic in the programs' sources must stand in the guide.
A message is a string literal (adjacent literals joined) that begins with
"! " (after newlines), or a literal given to report_error, fatal_stop or
capacity_exceeded. A literal with printf conversions is cut into its fixed
pieces, which must all stand on one line of the guide, in order (pieces
without a letter are left out). The name given to capacity_exceeded must
stand in the guide as code (in backquotes).

Links: every link to a heading of the guide must find the heading.

Help: every program's --help output stands in a session of the guide, so
that the session's check keeps it current.

Words: the guide, the README and the manual pages say "section name",
never fragment, chunk or named part; those words may stand only in the
guide's glossary, which names them.

Usage: check_guide.py --bin DIR --repo DIR [--work DIR] [--update]
With --update, sessions and outputs that differ are rewritten in the guide
with what the programs printed and wrote (check the result before
committing it); excerpts are never rewritten.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

COMMENT = re.compile(r'^<!-- (file|session|output|excerpt|shell): (.*?) -->$')
FENCE = re.compile(r'^(```+)(.*)$')
FROM = re.compile(r'^(.*?) from: (.*)$')


def parse_blocks(lines):
    """Returns the named blocks and the problems of the guide's fences."""
    blocks, problems = [], []
    i = 0
    while i < len(lines):
        m = FENCE.match(lines[i])
        if not m:
            i += 1
            continue
        fence = m.group(1)
        start = i + 1
        end = start
        while end < len(lines) and lines[end].rstrip() != fence:
            end += 1
        if end == len(lines):
            problems.append(f'line {i + 1}: the fence is not closed')
            break
        named = COMMENT.match(lines[i - 1]) if i > 0 else None
        if not named:
            problems.append(f'line {i + 1}: a fenced block without a name comment on the line before it')
        else:
            blocks.append({'kind': named.group(1), 'arg': named.group(2), 'first': start, 'end': end,
                           'text': ''.join(l + '\n' for l in lines[start:end])})
        i = end + 1
    return blocks, problems


def environment(bin_dir):
    env = dict(os.environ)
    env['PATH'] = bin_dir + os.pathsep + env.get('PATH', '')
    env.pop('DRUXINPUTS', None)
    env.pop('DRUXCAPACITY', None)
    env['LC_ALL'] = 'C'
    return env


def split_path(arg):
    d, _, name = arg.partition('/')
    if not d or not name or '..' in arg.split('/'):
        raise ValueError(f'bad example path "{arg}" (want DIR/NAME)')
    return d, name


def run_session(text, cwd, env):
    """Runs the commands of a session; returns the session as it happened."""
    commands = [l[2:] for l in text.splitlines() if l.startswith('$ ')]
    marker = '\x01drux-guide-command\x01'
    # The marker is printed without changing $?, for a command "echo $?".
    script = ''.join(f"s=$?; printf '%s\\n' '{marker}'; (exit $s)\n{c}\n" for c in commands)
    r = subprocess.run(['bash', '-c', script], cwd=cwd, env=env, stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, timeout=120)
    outputs = r.stdout.decode('latin1').split(marker + '\n')[1:]
    got = ''
    for c, out in zip(commands, outputs):
        got += '$ ' + c + '\n' + out
    return got


def run_command(command, cwd, env):
    r = subprocess.run(['bash', '-c', command], cwd=cwd, env=env, stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, timeout=120)
    out = r.stdout.decode('latin1')
    if r.returncode != 0 or re.search(r'^! ', out, re.M):
        return f'"{command}" exited with status {r.returncode}:\n{out}'
    return None


def check_examples(lines, blocks, work, env, update):
    failures, replacements = [], []
    for b in blocks:
        kind, arg, where = b['kind'], b['arg'], f"guide line {b['first']}"
        try:
            if kind == 'shell':
                continue
            if kind == 'session':
                cwd = os.path.join(work, arg)
                os.makedirs(cwd, exist_ok=True)
                got = run_session(b['text'], cwd, env)
                if got != b['text']:
                    failures.append(f'{where}: session in {arg} printed\n{got}--- the guide shows\n{b["text"]}')
                    replacements.append((b, got))
                continue
            m = FROM.match(arg)
            command = None
            if m and kind in ('output', 'excerpt'):
                arg, command = m.group(1), m.group(2)
            d, name = split_path(arg)
            cwd = os.path.join(work, d)
            os.makedirs(cwd, exist_ok=True)
            path = os.path.join(cwd, name)
            if kind == 'file':
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, 'w', encoding='latin1') as f:
                    f.write(b['text'])
                continue
            if command:
                problem = run_command(command, cwd, env)
                if problem:
                    failures.append(f'{where}: {problem}')
                    continue
            if not os.path.exists(path):
                failures.append(f'{where}: {arg} was not written')
                continue
            with open(path, encoding='latin1') as f:
                content = f.read()
            if kind == 'output' and content != b['text']:
                failures.append(f'{where}: {arg} holds\n{content}--- the guide shows\n{b["text"]}')
                replacements.append((b, content))
            if kind == 'excerpt' and not b['text'].strip():
                failures.append(f'{where}: an empty excerpt of {arg}, which holds\n{content}')
            elif kind == 'excerpt' and b['text'] not in content and not (
                    content.startswith(b['text'].rstrip('\n')) or ('\n' + b['text']) in content):
                failures.append(f'{where}: these lines are not in {arg}:\n{b["text"]}--- {arg} holds\n{content}')
        except (ValueError, OSError, subprocess.SubprocessError) as e:
            failures.append(f'{where}: {e}')
    if update and replacements:
        for b, text in sorted(replacements, key=lambda r: -r[0]['first']):
            lines[b['first']:b['end']] = text.splitlines()
    return failures


# --- Messages in the sources ------------------------------------------------

LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
CALL = re.compile(r'\b(report_error|fatal_stop|capacity_exceeded)\s*\(')
CONVERSION = re.compile(r'%[-+ #0]*\d*(?:\.\d+)?[a-zA-Z]')
ESCAPES = {'n': '\n', 't': '\t', '"': '"', '\\': '\\', "'": "'"}


def unescape(s):
    return re.sub(r'\\(.)', lambda m: ESCAPES.get(m.group(1), m.group(1)), s)


def strip_comments(code):
    # Removes comments but keeps string literals (and so line numbers).
    out, i = [], 0
    pattern = re.compile(r'"(?:[^"\\\n]|\\.)*"|\'(?:[^\'\\\n]|\\.)*\'|//[^\n]*|/\*.*?\*/', re.S)
    for m in pattern.finditer(code):
        out.append(code[i:m.start()])
        t = m.group(0)
        out.append(t if t[0] in '"\'' else re.sub(r'[^\n]', ' ', t))
        i = m.end()
    out.append(code[i:])
    return ''.join(out)


def literals(code):
    """Yields (position, text) of each string literal, adjacent ones joined."""
    pos, n = 0, len(code)
    while True:
        m = LITERAL.search(code, pos)
        if not m:
            return
        start, parts, end = m.start(), [m.group(1)], m.end()
        while True:
            k = end
            while k < n and code[k].isspace():
                k += 1
            nxt = LITERAL.match(code, k)
            if not nxt:
                break
            parts.append(nxt.group(1))
            end = nxt.end()
        yield start, unescape(''.join(parts))
        pos = end


def call_arguments(code, start):
    """The arguments, made of string literals only, of the call whose "(" is
    just before start."""
    depth, k, args, arg_start = 1, start, [], start
    while k < len(code) and depth > 0:
        m = LITERAL.match(code, k)
        if m:
            k = m.end()
            continue
        ch = code[k]
        if ch in '([{':
            depth += 1
        elif ch in ')]}':
            depth -= 1
        if (ch == ',' and depth == 1) or depth == 0:
            arg = code[arg_start:k].strip()
            if arg and re.fullmatch(r'(?:"(?:[^"\\\n]|\\.)*"\s*)+', arg):
                args.append(unescape(''.join(LITERAL.findall(arg))))
            arg_start = k + 1
        k += 1
    return args


def messages(repo):
    """The diagnostics of the sources: {pieces tuple: 'file:line'}."""
    found = {}
    for d in ('common', 'code_tool', 'doc_tool', 'tex_engine'):
        for root, _, files in os.walk(os.path.join(repo, d)):
            for f in sorted(files):
                if not f.endswith(('.cpp', '.h')):
                    continue
                path = os.path.join(root, f)
                with open(path, encoding='latin1') as fh:
                    code = strip_comments(fh.read())
                texts = []
                for pos, text in literals(code):
                    if text.lstrip('\n').startswith('! '):
                        texts.append((pos, text))
                for m in CALL.finditer(code):
                    for text in call_arguments(code, m.end()):
                        # A capacity's name must stand in the guide as code.
                        texts.append((m.start(), f'`{text}`' if m.group(1) == 'capacity_exceeded' else text))
                for pos, text in texts:
                    pieces = (p.strip() for p in CONVERSION.split(text.replace('%%', '%')))
                    # Pieces without a letter ("<", ">", "...") say nothing.
                    pieces = tuple(p for p in pieces if re.search('[A-Za-z]', p))
                    if pieces:
                        line = code.count('\n', 0, pos) + 1
                        found.setdefault(pieces, f'{os.path.relpath(path, repo)}:{line}')
    return found


def check_messages(repo, guide_lines):
    # In a Markdown table a bar inside code is written "\|".
    lines = [l.replace('\\|', '|') for l in guide_lines]
    missing = []
    for pieces, where in sorted(messages(repo).items(), key=lambda kv: kv[1]):
        pattern = re.compile('.*'.join(re.escape(p) for p in pieces))
        if not any(pattern.search(l) for l in lines):
            missing.append(f'{where}: "{" ... ".join(pieces)}" is not in the guide')
    return missing


def check_links(lines):
    """Every link to a heading of the guide ("(#anchor)") must find it."""
    anchors, fenced = set(), False
    for l in lines:
        if l.startswith('```'):
            fenced = not fenced
        elif not fenced and l.startswith('#'):
            title = l.lstrip('#').strip().lower()
            anchors.add(re.sub(r'[^a-z0-9 _-]', '', title).replace(' ', '-'))
    return [f'guide line {n + 1}: no heading for the link #{a}'
            for n, l in enumerate(lines) for a in re.findall(r'\]\(#([^)]*)\)', l) if a not in anchors]


PROGRAMS = ('druxcode', 'druxdoc', 'druxhtml', 'druxpdf', 'druxls')


def check_help(blocks):
    shown = {l[2:].strip() for b in blocks if b['kind'] == 'session'
             for l in b['text'].splitlines() if l.startswith('$ ')}
    return [f'no session of the guide shows "{p} --help"' for p in PROGRAMS if f'{p} --help' not in shown]


BANNED = re.compile(r'\b(fragments?|chunks?|named parts?)\b', re.I)
GLOSSARY = '## Words used in this guide'


def check_words(repo, guide_lines):
    """The glossary's terms are the ones the documents use."""
    documents = [('docs/guide.md', guide_lines)]
    for name in ['README.md'] + sorted('man/' + f for f in os.listdir(os.path.join(repo, 'man'))):
        with open(os.path.join(repo, name), encoding='utf-8') as f:
            documents.append((name, f.read().split('\n')))
    found, in_glossary = [], False
    for name, lines in documents:
        for n, l in enumerate(lines):
            if name == 'docs/guide.md' and l.startswith('## '):
                in_glossary = l.strip() == GLOSSARY
            m = BANNED.search(l)
            if m and not in_glossary:
                found.append(f'{name}:{n + 1}: "{m.group(0)}" where the glossary says "section name"')
    return found


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--bin', required=True)
    ap.add_argument('--repo', required=True)
    ap.add_argument('--work')
    ap.add_argument('--update', action='store_true')
    args = ap.parse_args()
    repo = os.path.abspath(args.repo)
    guide = os.path.join(repo, 'docs', 'guide.md')
    with open(guide, encoding='utf-8') as f:
        lines = f.read().split('\n')
    blocks, problems = parse_blocks(lines)
    work = os.path.abspath(args.work) if args.work else tempfile.mkdtemp(prefix='drux-guide-')
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    failures = problems + check_examples(lines, blocks, work, environment(os.path.abspath(args.bin)),
                                         args.update)
    failures += check_messages(repo, lines)
    failures += check_links(lines)
    failures += check_help(blocks)
    failures += check_words(repo, lines)
    if args.update:
        with open(guide, 'w', encoding='utf-8') as f:
            f.write('\n'.join(lines))
    if not args.work:
        shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print('FAIL ' + f)
    kinds = {}
    for b in blocks:
        kinds[b['kind']] = kinds.get(b['kind'], 0) + 1
    print(f'{len(blocks)} named blocks ({", ".join(f"{v} {k}" for k, v in sorted(kinds.items()))}), '
          f'{len(failures)} failures')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
