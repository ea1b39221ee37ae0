#!/usr/bin/env python3
"""druxpdf against the PDF readers of Debian's qpdf and poppler-utils.

  example   the example, woven and typeset (tests/typeset/typeset_pages.sh,
            which also draws its pages): qpdf --check,
            the page count of the DVI, the text in order (commentary, code
            identifiers, the code's symbols), the size, and every page's
            picture against the test's picture route (rsvg-convert of the
            SVG pages drawn from the DVI), every link to a destination, and
            with the TeX engine in the build the one command from the woven
            files, druxpdf wordfreq, giving the same PDF
  links     tests/pdf/links.tex: the exact link annotations with their
            targets and pieces, the destinations' pages, the outline's
            titles and nesting, the title
  messages  what druxpdf says and does with a special of another kind, a
            font without outlines, a damaged DVI, a file that is no DVI, an
            output that is an input, --help and --version

Usage: check_pdf.py --build BUILD_DIR --repo REPO [case...]
"""
import argparse
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import zlib

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print('FAIL: ' + what)
    return condition


def run(cmd, cwd, env=None, status=0):
    r = subprocess.run(cmd, cwd=cwd, env=env, capture_output=True, text=True)
    if status is not None and r.returncode != status:
        print(r.stdout + r.stderr)
        raise SystemExit('%s exited with status %d' % (' '.join(cmd), r.returncode))
    return r


def png_gray(path):
    """The pixels of an 8-bit PNG (gray, RGB or RGBA) as gray levels, by rows."""
    data = open(path, 'rb').read()
    at, idat, width = 8, b'', 0
    while at < len(data):
        length, kind = struct.unpack('>I4s', data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b'IHDR':
            width, height, depth, color = struct.unpack('>IIBB', body[:10])
            assert depth == 8 and body[12] == 0, 'only 8-bit, non-interlaced PNG'
            channels = {0: 1, 2: 3, 4: 2, 6: 4}[color]
        elif kind == b'IDAT':
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        prev = line
        if channels == 1: rows.append(bytes(line))
        else:
            # Transparent pixels are white, as on paper.
            g = bytearray(width)
            for x in range(width):
                px = line[x * channels:(x + 1) * channels]
                v = (px[0] * 299 + px[1] * 587 + px[2] * 114) // 1000 if channels >= 3 else px[0]
                alpha = px[-1] if channels in (2, 4) else 255
                g[x] = (v * alpha + 255 * (255 - alpha)) // 255
            rows.append(bytes(g))
    return width, height, rows


def pgm(path):
    data = open(path, 'rb').read()
    fields = data.split(maxsplit=4)
    width, height = int(fields[1]), int(fields[2])
    pixels = fields[4] if len(fields) > 4 else b''
    pixels = data[len(data) - width * height:]
    return width, height, [pixels[y * width:(y + 1) * width] for y in range(height)]


def ink_difference(a, b):
    """The share of the inked pixels of either picture that the other does not
    ink nearby (within one pixel): 0 for the same drawing."""
    wa, ha, ra = a
    wb, hb, rb = b
    w, h = min(wa, wb), min(ha, hb)
    def inked(rows, x, y):
        return rows[y][x] < 128
    def near(rows, x, y):
        for dy in (-1, 0, 1):
            for dx in (-1, 0, 1):
                xx, yy = x + dx, y + dy
                if 0 <= xx < w and 0 <= yy < h and rows[yy][xx] < 160:
                    return True
        return False
    total = missing = 0
    for y in range(h):
        for x in range(w):
            ia, ib = inked(ra, x, y), inked(rb, x, y)
            if ia or ib:
                total += 1
                if (ia and not near(rb, x, y)) or (ib and not near(ra, x, y)):
                    missing += 1
    return missing / max(total, 1)


def typeset(build, repo, work, job):
    run(['bash', os.path.join(repo, 'tests/typeset/typeset_pages.sh'), build, work, job], work)
    log = open(os.path.join(work, job + '.log'), encoding='latin-1').read().replace('\n', '')
    m = re.search(r'Output written on .*? \((\d+) pages?,', log)
    return int(m.group(1))


def qpdf_objects(pdf):
    out = subprocess.run(['qpdf', '--json=2', '--json-key=qpdf', pdf], capture_output=True, text=True, check=True)
    objects = json.loads(out.stdout)['qpdf'][1]
    return {k[4:]: v['value'] for k, v in objects.items() if k.startswith('obj:') and 'value' in v}


def case_example(build, repo, work, env):
    for f in ('wordfreq.q', 'wordfreq-sort.q', 'wordfreq.ch'):
        shutil.copy(os.path.join(repo, 'examples', f), work)
    run([os.path.join(build, 'bin/druxdoc'), 'wordfreq', 'wordfreq.ch'], work)
    pages = typeset(build, repo, work, 'wordfreq')
    r = run([os.path.join(build, 'bin/druxpdf'), 'wordfreq.dvi'], work, env)
    check('(No errors were found.)' in r.stdout, 'example: druxpdf warned:\n' + r.stdout)
    pdf = os.path.join(work, 'wordfreq.pdf')
    check(subprocess.run(['qpdf', '--check', pdf], capture_output=True).returncode == 0, 'example: qpdf --check')
    info = run(['pdfinfo', pdf], work).stdout
    check(re.search(r'^Pages:\s+%d$' % pages, info, re.M), 'example: pdfinfo gives %d pages:\n%s' % (pages, info))
    size = os.path.getsize(pdf)
    check(size <= 400 * 1024, 'example: the PDF has %d bytes' % size)
    text = run(['pdftotext', '-enc', 'UTF-8', pdf, '-'], work).stdout
    # In the order of the document: commentary, identifiers, the symbols
    # of code, section names between their brackets, the index.
    expected = ['This little program reads a text', "don't and o'clock", 'int main(int argc, char ∗argv',
                '⟨ Global variables 2∗ ⟩ ≡', 'static const char ∗program_name ← "wordfreq"', 'size_t min_length', 'Used in section 1.',
                'fprintf (stderr', 'Used in sections 7, 11, 13, 17, 18, and 20.', 'Index', 'Names of the sections']
    at = 0
    for piece in expected:
        found = text.find(piece, at)
        if not check(found >= 0, 'example: "%s" not found in order in the text' % piece):
            continue
        at = found + len(piece)
    for symbol in ('≠', '≤', '∧', '∨', '¬', '≥', '≡', 'fi', 'ff'):
        check(symbol in text, 'example: %s not in the text' % symbol)
    # Every page's picture against the test's own picture of the DVI.
    run(['pdftoppm', '-r', '150', '-gray', pdf, os.path.join(work, 'pdf')], work)
    worst = 0
    for n in range(1, pages + 1):
        ours = pgm(os.path.join(work, 'pdf-%0*d.pgm' % (len(str(pages)), n)))
        theirs = png_gray(os.path.join(work, 'pages', 'wordfreq-%d.png' % n))
        worst = max(worst, ink_difference(ours, theirs))
    check(worst < 0.03, 'example: a page picture differs in %.1f%% of its ink' % (100 * worst))
    # Every link goes to a destination of the document.
    objects = qpdf_objects(pdf)
    targets = [v['/A']['/D'][2:] for v in objects.values() if isinstance(v, dict) and v.get('/Subtype') == '/Link']
    dests = set(re.findall(r'"(.*)"$', run(['pdfinfo', '-dests', pdf], work).stdout, re.M))
    dangling = sorted(set(targets) - dests)
    check(not dangling, 'example: links to no destination: %s' % dangling[:10])
    # The outline: the starred sections (\N{depth}{number}{title.} in the
    # TeX file), nested by depth, each to its section, then the list of
    # section names.
    if targets:
        tex = open(os.path.join(work, 'wordfreq.tex'), encoding='utf-8').read()
        starred = [(int(d), n.replace('\\*', ''), t.split('.')[0])
                   for d, n, t in re.findall(r'^\\N\{(\d+)\}\{([^}]*)\}(.*)$', tex, re.M)]
        outline = json.loads(subprocess.run(['qpdf', '--json=2', '--json-key=outlines', pdf], capture_output=True,
                                            text=True, check=True).stdout)['outlines']
        flat = []
        def walk(items, depth):
            for i in items:
                flat.append((depth, i['title']))
                walk(i['kids'], depth + 1)
        walk(outline, 1)
        want = [(d - min(s[0] for s in starred) + 1, t) for d, _, t in starred] + [(1, 'Names of the sections')]
        check(flat == want, 'example: the outline is %s, not %s' % (flat, want))
    print('example: %d pages, %d bytes, %d links, pictures differ in at most %.2f%% of their ink'
          % (pages, size, len(targets), 100 * worst))
    # With the TeX engine in the build: the one command from the woven
    # document to the PDF gives the same pages.
    if os.path.isdir(os.path.join(build, 'share/drux/tex')):
        one = os.path.join(work, 'one')
        os.makedirs(one)
        for f in ('wordfreq.tex', 'wordfreq.idx', 'wordfreq.scn'):
            shutil.copy(os.path.join(work, f), one)
        r = run([os.path.join(build, 'bin/druxpdf'), 'wordfreq'], one, env)
        check('(No errors were found.)' in r.stdout, 'example: druxpdf wordfreq:\n' + r.stdout)
        for f in ('wordfreq.dvi', 'wordfreq.log', 'wordfreq.pdf'):
            check(os.path.exists(os.path.join(one, f)), 'example: druxpdf wordfreq wrote no ' + f)
        check(open(os.path.join(one, 'wordfreq.pdf'), 'rb').read() == open(pdf, 'rb').read(),
              'example: druxpdf wordfreq and druxpdf wordfreq.dvi give different PDFs')


def case_links(build, repo, work, env):
    shutil.copy(os.path.join(repo, 'tests/pdf/links.tex'), work)
    typeset(build, repo, work, 'links')
    r = run([os.path.join(build, 'bin/druxpdf'), 'links.dvi'], work, env)
    check(r.stdout.count('!') == 1 and '! Specials of this kind are not shown: color' in r.stdout,
          'links: the color specials are warned about once:\n' + r.stdout)
    pdf = os.path.join(work, 'links.pdf')
    check(subprocess.run(['qpdf', '--check', pdf], capture_output=True).returncode == 0, 'links: qpdf --check')
    objects = qpdf_objects(pdf)
    page_objects = [k for k, v in sorted(objects.items(), key=lambda kv: int(kv[0].split()[0]))
                    if isinstance(v, dict) and v.get('/Type') == '/Page']
    # Per page: the target of each link annotation, and none with a border.
    links = []
    for p in page_objects:
        targets = []
        for a in objects[p].get('/Annots', []):
            annot = objects[a]
            check(annot.get('/Border') == [0, 0, 0], 'links: an annotation has a border')
            targets.append(annot['/A']['/D'][2:])
        links.append(targets)
    check(links == [['s3'], ['s1', 's1'], ['s2'], ['s2']], 'links: the annotations are %s' % links)
    dests = run(['pdfinfo', '-dests', pdf], work).stdout
    found = dict((m.group(2), int(m.group(1))) for m in re.finditer(r'^\s*(\d+) \[.*\] "(.*)"$', dests, re.M))
    check(found == {'s1': 1, 's2': 2, 's3': 3, 'index': 4}, 'links: the destinations are %s' % found)
    outline = json.loads(subprocess.run(['qpdf', '--json=2', '--json-key=outlines', pdf], capture_output=True,
                                        text=True, check=True).stdout)['outlines']
    def shape(items):
        return [(i['title'], i['destpageposfrom1'], i['open'], shape(i['kids'])) for i in items]
    want = [('Introduction', 1, True, [('The details', 2, True, [('A deeper part', 2, True, [])])]),
            ('Output', 3, False, [('Part of the output', 3, True, [])]), ('Index', 4, True, [])]
    check(shape(outline) == want, 'links: the outline is %s' % shape(outline))
    info = run(['pdfinfo', pdf], work).stdout
    check(re.search(r'^Title:\s+Links and outline$', info, re.M), 'links: the title:\n' + info)


def case_messages(build, repo, work, env):
    druxpdf = os.path.join(build, 'bin/druxpdf')
    shutil.copy(os.path.join(repo, 'tests/pdf/links.tex'), work)
    typeset(build, repo, work, 'links')
    dvi = open(os.path.join(work, 'links.dvi'), 'rb').read()
    # A DVI broken off in its third page: the pages before it, a warning.
    open(os.path.join(work, 'broken.dvi'), 'wb').write(dvi[:dvi.find(b'Third')] if b'Third' in dvi else dvi[:len(dvi) // 2])
    r = run([druxpdf, 'broken.dvi'], work, env)
    check(re.search(r'^! The DVI file is damaged \(.*\): the PDF shows the 3 pages read before that$', r.stdout, re.M),
          'messages: a damaged DVI:\n' + r.stdout)
    check(subprocess.run(['qpdf', '--check', os.path.join(work, 'broken.pdf')], capture_output=True).returncode == 0,
          'messages: qpdf --check of a damaged DVI\'s PDF')
    # A file that is no DVI: a fatal error, no PDF.
    open(os.path.join(work, 'text.dvi'), 'w').write('not a DVI file\n')
    r = run([druxpdf, 'text.dvi'], work, env, status=1)
    check('! Not a DVI file: text.dvi (it does not begin with a DVI preamble)\n(That was a fatal error, my friend.)' in r.stdout, 'messages: no DVI:\n' + r.stdout)
    check(not os.path.exists(os.path.join(work, 'text.pdf')), 'messages: a PDF was written for no DVI')
    # The output is never an input.
    r = run([druxpdf, 'links.dvi', 'links.dvi'], work, env, status=1)
    check('! Output file is also an input: links.dvi' in r.stdout, 'messages: output over input:\n' + r.stdout)
    check(open(os.path.join(work, 'links.dvi'), 'rb').read() == dvi, 'messages: the DVI was written over')
    # A font without outlines: warned once, the rest shown.
    fonts = os.path.join(work, 'fonts')
    shutil.copytree(env['DRUXFONTS'], fonts, symlinks=True)
    os.remove(os.path.join(fonts, 'ttf', 'cmbx10.ttf'))
    r = run([druxpdf, '-b', 'links.dvi', 'nobold.pdf'], work, dict(env, DRUXFONTS=fonts))
    check(r.stdout.count('cmbx10') == 1 and '! Font cmbx10 has no outlines: its characters are not shown' in r.stdout,
          'messages: a font without outlines:\n' + r.stdout)
    text = run(['pdftotext', 'nobold.pdf', '-'], work).stdout
    check('First words' in text and 'Introduction.' not in text, 'messages: the text without bold:\n' + text)
    # No fonts at all: a fatal error that names where they were looked for.
    r = run([druxpdf, 'links.dvi'], work, dict(env, DRUXFONTS=os.path.join(work, 'none')), status=1)
    check('! Cannot find the fonts\' metrics in ' in r.stdout, 'messages: no fonts:\n' + r.stdout)
    # --help and --version wherever they stand, status 0, nothing written.
    for args in (['--help'], ['x.dvi', '--version'], ['--version', '--help']):
        r = run([druxpdf] + args, work, env)
        check(r.stdout.startswith('Usage: druxpdf' if args[-1] == '--help' and args[0] != '--version' else 'This is DRUXPDF'),
              'messages: %s:\n%s' % (args, r.stdout))
    r = run([druxpdf], work, env, status=1)
    check('! Usage: druxpdf [options] texfile[.tex] [outfile[.pdf]]' in r.stdout, 'messages: no file:\n' + r.stdout)


def main():
    p = argparse.ArgumentParser()
    p.add_argument('--build', required=True)
    p.add_argument('--repo', required=True)
    p.add_argument('cases', nargs='*', default=['example', 'links', 'messages'])
    a = p.parse_args()
    build, repo = os.path.abspath(a.build), os.path.abspath(a.repo)
    setup = subprocess.run(['bash', os.path.join(repo, 'tests/pdf/fonts_setup.sh'), build], capture_output=True, text=True)
    if setup.returncode == 77:
        print(setup.stderr)
        return 77
    if setup.returncode != 0:
        print(setup.stdout + setup.stderr)
        return 1
    env = dict(os.environ, DRUXFONTS=setup.stdout.strip())
    for case in a.cases:
        work = os.path.join(build, 'pdf-test', case)
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        globals()['case_' + case](build, repo, work, env)
    if failures:
        print('%d failure(s)' % len(failures))
        return 1
    print('all PDF checks passed')
    return 0


if __name__ == '__main__':
    sys.exit(main())
