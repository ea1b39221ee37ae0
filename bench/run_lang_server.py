#!/usr/bin/env python3
"""Benchmark of druxls; run by hand.

Usage: bench/run_lang_server.py DRUXLS [CHANGES]

Generates the documentation tool's capacity-filling input with gen_large.py
(499 groups of sections, 7 update lines each: 1997 sections, about 0.6 MB),
opens it in druxls, then makes CHANGES (default 100) one-character edits,
alternately typing and deleting a letter in a line of commentary, and times
each from the change sent to its diagnostics published.  Reports the median
and the worst, and the server's peak resident set size (VmHWM).
Then, on the same input with a citation of "@<Global variables@>" added
between the bars of a comment in each of the 500 definitions of
"@<Functions@>" (so that the name stands 999 times: its definitions and
use, and 500 citations), times 20 renames of that name and 20 requests for the
whole file's semantic tokens, each from the request sent to its response.
Goals: under 50 ms a change, under 64 MB; under 100 ms (median) a rename and
a request for semantic tokens."""
import os
import statistics
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "lang_server"))
from lsp_client import Client, uri  # noqa: E402


def main():
    druxls = os.path.abspath(sys.argv[1])
    changes = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    work = tempfile.mkdtemp()
    source = os.path.join(work, "large.q")
    subprocess.run([sys.executable, os.path.join(here, "gen_large.py"), "--groups", "499", "--update-lines", "7", source],
                   check=True)
    with open(source) as f:
        text = f.read()
    lines = text.split("\n")
    # A line of commentary near the middle.
    target = next(i for i in range(len(lines) // 2, len(lines)) if lines[i].startswith("@ "))
    print("large.q: %d bytes, %d lines; editing line %d" % (len(text), len(lines), target + 1))

    client = Client(druxls, cwd=work)
    client.initialize()
    start = time.perf_counter()
    client.notify("textDocument/didOpen", {"textDocument": {"uri": uri(source), "languageId": "drux", "version": 1, "text": text}})
    first = client.diagnostics(uri(source))
    print("open: %.1f ms, %d diagnostics: %s" % ((time.perf_counter() - start) * 1000, len(first),
                                                  [d["message"] for d in first][:3]))
    times = []
    for k in range(changes):
        column = 2
        if k % 2 == 0:
            change = {"range": {"start": {"line": target, "character": column}, "end": {"line": target, "character": column}}, "text": "x"}
        else:
            change = {"range": {"start": {"line": target, "character": column}, "end": {"line": target, "character": column + 1}}, "text": ""}
        client.notifications.clear()
        start = time.perf_counter()
        client.notify("textDocument/didChange", {"textDocument": {"uri": uri(source), "version": k + 2}, "contentChanges": [change]})
        client.diagnostics(uri(source))
        times.append((time.perf_counter() - start) * 1000)
    with open("/proc/%d/status" % client.proc.pid) as f:
        peak = next(line for line in f if line.startswith("VmHWM")).split()[1]
    median, worst = statistics.median(times), max(times)
    print("change to diagnostics over %d changes: median %.1f ms, worst %.1f ms" % (changes, median, worst))
    print("peak resident set size: %.1f MB" % (int(peak) / 1024))
    ok = median < 50 and int(peak) < 64 * 1024
    print("goals (median under 50 ms, under 64 MB):", "met" if ok else "missed")

    # A name that stands 1,000 times.
    cited = text.replace("@<Functions@>+=\n", "@<Functions@>+=\n/* after |@<Global variables@>| */\n")
    client.notifications.clear()
    client.notify("textDocument/didChange", {"textDocument": {"uri": uri(source), "version": changes + 2}, "contentChanges": [{"text": cited}]})
    client.diagnostics(uri(source))
    line = next(i for i, l in enumerate(cited.split("\n")) if l.startswith("@<Global variables@>"))
    renames, tokens = [], []
    edits = 0
    for k in range(20):
        start = time.perf_counter()
        response = client.request("textDocument/rename", {"textDocument": {"uri": uri(source)}, "position": {"line": line, "character": 4},
                                                          "newName": "Global variables %d" % k})
        renames.append((time.perf_counter() - start) * 1000)
        edits = sum(len(e) for e in response["result"]["changes"].values())
        start = time.perf_counter()
        response = client.request("textDocument/semanticTokens/full", {"textDocument": {"uri": uri(source)}})
        tokens.append((time.perf_counter() - start) * 1000)
        count = len(response["result"]["data"]) // 5
    client.finish()
    print("rename of a name standing %d times: median %.1f ms, worst %.1f ms" % (edits, statistics.median(renames), max(renames)))
    print("semantic tokens of the whole file (%d tokens): median %.1f ms, worst %.1f ms" % (count, statistics.median(tokens), max(tokens)))
    fast = statistics.median(renames) < 100 and statistics.median(tokens) < 100
    print("goals (median under 100 ms each):", "met" if fast else "missed")
    return 0 if ok and fast else 1


if __name__ == "__main__":
    sys.exit(main())
