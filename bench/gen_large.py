#!/usr/bin/env python3
"""Generate a large literate program for the druxcode benchmark.

The program is built from groups of four sections. Each group declares a few
global counters (with a macro for the first one's start value), a function
that updates them, and a named fragment with the update itself; the functions
call each other in a chain, and main calls the last one. The default sizes
bring druxcode close to its capacities (replacement texts, token memory, name
table entries and byte memory) without exceeding any of them; the tangled C
compiles.

Usage: gen_large.py [--groups N] [--update-lines N] [--sizes classic|default] [OUTPUT]
(default: stdout; --sizes chooses the capacities the program must fit, the
classic ones by default)
"""
import argparse
import sys

# Classic capacities of druxcode; the default ones (DRUXCAPACITY unset) are
# DEFAULT_FACTOR times larger.
TEXTS = 2500          # replacement-text records; records 1 to 2499 hold texts
TOKEN_BYTES = 270000  # token memory
NAMES = 4000          # name-table entries; new names take entries 1 to 3998
BYTE_MEMORY = 90000   # characters of all names
DEFAULT_FACTOR = 64

COUNTERS = 3  # global counters per group


def words(k):
    """A few words of commentary that vary from group to group."""
    adjectives = ["small", "careful", "plain", "second", "quiet", "steady", "even", "late"]
    nouns = ["counter", "total", "tally", "sum", "measure", "record", "score", "mark"]
    return adjectives[k % 8], nouns[(k // 8) % 8]


def generate(groups, update_lines, out, factor=1):
    idents = set()
    sections = set()
    texts = 0  # texts stored: one per macro and one per C part

    def ident(name):
        idents.add(name)
        return name

    def section(name):
        sections.add(name)
        return name

    def w(text):
        # druxcode reads lines of at most 99 characters.
        assert all(len(line) <= 99 for line in text.split("\n")), text
        out.write(text)
    w("% A generated literate program for measuring druxcode on a large input.\n")
    w("%% It has %d groups of four sections each.\n\n" % groups)
    w("\\centerline{\\bf A LARGE GENERATED PROGRAM}\n\n")
    w("@* Introduction. The program declares many counters, updates them in a chain of\n")
    w("functions and prints the result of the last one.\n\n@c\n")
    w("#include <stdio.h>\n")
    w("@<Global variables@>@;\n@<Functions@>@;\n")
    w("int main(void)\n{\n")
    w('  printf("%%lu\\n", compute_value_%05d(1UL));\n' % (groups - 1))
    w("  return 0;\n}\n\n")
    for word in ("include", "stdio", "h", "int", "main", "void", "printf", "return",
                 "unsigned", "long", "static", "x"):
        ident(word)
    section("Global variables")
    section("Functions")
    texts += 1

    for g in range(groups):
        adj, noun = words(g)
        counters = [ident("group_%05d_counter_%s" % (g, c)) for c in "abcdefgh"[:COUNTERS]]
        limit = ident("START_VALUE_%05d" % g)
        func = ident("compute_value_%05d" % g)
        # Names in scrambled order, as in a real program: names entered in sorted
        # order would make the section-name tree a list.
        key = (g * 4099) % 10007
        update = section("Group %05d: update the %s %s" % (key, adj, noun))
        if g % 100 == 0:
            w("@* Group %d and the ones after it.\n" % g)
        else:
            w("@ Group %d.\n" % g)
        w("The %s %s of this group starts at |%s|.\n\n" % (adj, noun, limit))
        w("@d %s %d /* the first counter's start value */\n\n" % (limit, 1000 + g))
        w("@<Global variables@>+=\n")
        w("unsigned long %s = %s;\n" % (counters[0], limit))
        w("unsigned long %s;\n" % ", ".join(counters[1:]))
        texts += 2

        w("\n@ The function of group %d updates its counters and hands its result on.\n\n" % g)
        w("@<Functions@>+=\n")
        w("static unsigned long %s(unsigned long x)\n{\n" % func)
        w("  @<%s@>@;\n" % update)
        if g == 0:
            w("  return x + %s;\n}\n\n" % counters[0])
        else:
            w("  return compute_value_%05d(x + %s);\n}\n\n" % (g - 1, counters[0]))
        texts += 1

        # The full name has been used above, so the definition may abbreviate it.
        w("@ The update itself.\n\n@<%s...@>=\n" % update[:len("Group 00000:")])
        for i in range(update_lines):
            a, b, c = (counters[(i + k) % COUNTERS] for k in range(3))
            w("%s += (x ^ %s) * %d - (%s >> %d);\n" % (a, b, 3 + i % 7, c, 1 + i % 5))
        w("\n")
        texts += 1

    w("@* Index.\n")

    name_count = 1 + len(idents) + len(sections) + 1  # null entry, ..., the file name
    byte_count = sum(len(n) for n in idents) + sum(2 + len(s) for s in sections) + 16
    problems = []
    if texts > factor * TEXTS - 1:
        problems.append("%d texts (out of %d)" % (texts, factor * TEXTS))
    if name_count > factor * NAMES - 2:
        problems.append("%d names (out of %d)" % (name_count, factor * NAMES))
    if byte_count > factor * BYTE_MEMORY - 1:
        problems.append("%d bytes (out of %d)" % (byte_count, factor * BYTE_MEMORY))
    sys.stderr.write("gen_large: %d sections, %d texts, about %d names, %d name bytes\n"
                     % (4 * groups + 1, texts, name_count, byte_count))
    if problems:
        sys.stderr.write("gen_large: too large for druxcode: %s\n" % ", ".join(problems))
        return 1
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--groups", type=int, default=620)
    parser.add_argument("--update-lines", type=int, default=12)
    parser.add_argument("--sizes", choices=["classic", "default"], default="classic")
    parser.add_argument("output", nargs="?")
    args = parser.parse_args()
    factor = DEFAULT_FACTOR if args.sizes == "default" else 1
    if args.output:
        with open(args.output, "w") as out:
            return generate(args.groups, args.update_lines, out, factor)
    return generate(args.groups, args.update_lines, sys.stdout, factor)


if __name__ == "__main__":
    sys.exit(main())
