#!/usr/bin/env python3
"""Benchmark of druxls; run by hand.

Usage: bench/run_lang_server.py DRUXLS [CHANGES]

Generates the documentation tool's capacity-filling input with gen_large.py
(499 groups of sections, 7 update lines each: 1997 sections, about 0.6 MB)
with a use of a name defined nowhere, "@<M@>", put in a function near the
middle, opens it in druxls, then makes CHANGES (default 100) one-character
edits, alternately typing and deleting an "x" before its "@>" (so that every
change changes the diagnostics), and times each from the change sent to its
diagnostics published.  Reports the median and the worst, and the server's
peak resident set size (VmHWM).
Then, on the same input with a citation of "@<Global variables@>" added
between the bars of a comment in each of the 500 definitions of
"@<Functions@>" (so that the name stands 999 times: its definitions and
use, and 500 citations), times 20 renames of that name and 20 requests for the
whole file's semantic tokens, each from the request sent to its response.
Last, on the 0.6 MB input and on one of about 5 MB (4400 groups), types 20
characters into the name, 100 ms apart, sends a hover and a definition 50 ms
after each but the last, and reports their times, the time from the last edit to its
diagnostics against the time of one full analysis (the median of four single
edits, each to its diagnostics), and the peak resident set size.
Goals: under 50 ms a change, under 64 MB; under 100 ms (median) a rename and
a request for semantic tokens; in the bursts, requests under 50 ms (median and
worst), the last diagnostics within 1.5 times one analysis, under 100 MB."""
import os
import statistics
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "lang_server"))
from lsp_client import Client, uri  # noqa: E402

MISSING = "  @<M@>;"


def generate(work, name, groups):
    """A generated program with "@<M@>" used in a function near its middle; the text and
    the line of the use."""
    source = os.path.join(work, name)
    sizes = ["--sizes", "default"] if groups > 499 else []
    subprocess.run([sys.executable, os.path.join(here, "gen_large.py"), "--groups", str(groups), "--update-lines", "7"]
                   + sizes + [source], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(source) as f:
        lines = f.read().split("\n")
    opening = next(i for i in range(len(lines) // 2, len(lines)) if lines[i].startswith("static unsigned long compute_value"))
    lines.insert(opening + 2, MISSING)
    text = "\n".join(lines)
    with open(source, "w") as f:
        f.write(text)
    return source, text, opening + 2


def peak_mb(client):
    with open("/proc/%d/status" % client.proc.pid) as f:
        return int(next(line for line in f if line.startswith("VmHWM")).split()[1]) / 1024


def published(client, source, version, timeout=120):
    """Waits for the diagnostics of the version."""
    deadline = time.monotonic() + timeout
    while True:
        got = client.published.get(uri(source))
        if got is not None and got.get("version") == version:
            return got["diagnostics"]
        if time.monotonic() > deadline:
            raise TimeoutError("no diagnostics for version %d" % version)
        client.read_message()


def type_x(source, line, version, delete=False):
    column = len(MISSING) - 3  # before "@>"
    end = column + 1 if delete else column
    return ("textDocument/didChange", {"textDocument": {"uri": uri(source), "version": version},
                                       "contentChanges": [{"range": {"start": {"line": line, "character": column},
                                                                     "end": {"line": line, "character": end}},
                                                           "text": "" if delete else "x"}]})


def open_and_analyse(client, source, text):
    start = time.perf_counter()
    client.notify("textDocument/didOpen", {"textDocument": {"uri": uri(source), "languageId": "drux", "version": 1, "text": text}})
    published(client, source, 1)
    return (time.perf_counter() - start) * 1000


def changes_and_requests(druxls, work, changes):
    source, text, line = generate(work, "large.q", 499)
    print("large.q: %d bytes, %d lines; editing line %d" % (len(text), text.count("\n") + 1, line + 1))
    client = Client(druxls, cwd=work)
    client.initialize()
    print("open: %.1f ms" % open_and_analyse(client, source, text))
    times = []
    for k in range(changes):
        start = time.perf_counter()
        client.notify(*type_x(source, line, k + 2, delete=k % 2 == 1))
        published(client, source, k + 2)
        times.append((time.perf_counter() - start) * 1000)
    peak = peak_mb(client)
    median, worst = statistics.median(times), max(times)
    print("change to diagnostics over %d changes: median %.1f ms, worst %.1f ms" % (changes, median, worst))
    print("peak resident set size: %.1f MB" % peak)
    ok = median < 50 and peak < 64
    print("goals (median under 50 ms, under 64 MB):", "met" if ok else "missed")

    # A name that stands 1,000 times.
    cited = text.replace("@<Functions@>+=\n", "@<Functions@>+=\n/* after |@<Global variables@>| */\n")
    client.notify("textDocument/didChange", {"textDocument": {"uri": uri(source), "version": changes + 2}, "contentChanges": [{"text": cited}]})
    client.settle()
    line = next(i for i, l in enumerate(cited.split("\n")) if l.startswith("@<Global variables@>"))
    renames, tokens = [], []
    edits = count = 0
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
    return ok and fast


def burst(druxls, work, name, groups):
    source, text, line = generate(work, name, groups)
    client = Client(druxls, cwd=work)
    client.initialize()
    opened = open_and_analyse(client, source, text)
    # One full analysis: a single edit to its diagnostics, the median of four.
    single = []
    for version in range(2, 6):
        start = time.perf_counter()
        client.notify(*type_x(source, line, version, delete=version % 2 == 1))
        published(client, source, version)
        single.append((time.perf_counter() - start) * 1000)
    analysis = statistics.median(single)
    print("%s: %.1f MB; open to diagnostics %.0f ms; one full analysis (an edit to its diagnostics) %.0f ms" %
          (name, len(text) / 1e6, opened, analysis))
    # A counter of group 0, far from the edits: hover and definition there.
    counter = text.split("\n").index("unsigned long group_00000_counter_b, group_00000_counter_c;")
    at = {"textDocument": {"uri": uri(source)}, "position": {"line": counter, "character": 20}}
    requests = {"textDocument/hover": [], "textDocument/definition": []}
    answers_ok = True
    for k in range(20):
        sent = time.perf_counter()
        client.notify(*type_x(source, line, k + 6))
        if k == 19:
            # The last edit: its diagnostics are waited for at once, so that
            # the time to them is not the pause between edits.
            break
        time.sleep(0.05)
        for method, times in requests.items():
            start = time.perf_counter()
            response = client.request(method, at)
            times.append((time.perf_counter() - start) * 1000)
            answers_ok = answers_ok and bool(response.get("result"))
        time.sleep(max(0.0, 0.1 - (time.perf_counter() - sent)))
    last = sent
    diagnostics = published(client, source, 25)
    final = (time.perf_counter() - last) * 1000
    peak = peak_mb(client)
    status = client.status()
    client.finish()
    for method, times in requests.items():
        print("  %s during the burst: median %.1f ms, worst %.1f ms" % (method.split("/")[1], statistics.median(times), max(times)))
    print("  last edit to its diagnostics (%s): %.0f ms, %.2f times one analysis" %
          ([d["message"] for d in diagnostics], final, final / analysis))
    print("  analyses started %d, finished %d, abandoned %d for 20 edits; peak resident set size %.1f MB" %
          (status["started"], status["finished"], status["abandoned"], peak))
    ok = (answers_ok and all(statistics.median(t) < 50 and max(t) < 50 for t in requests.values())
          and final < 1.5 * analysis and peak < 100)
    print("  goals (requests under 50 ms, diagnostics within 1.5 analyses, under 100 MB):", "met" if ok else "missed")
    return ok


def main():
    druxls = os.path.abspath(sys.argv[1])
    changes = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    work = tempfile.mkdtemp()
    ok = changes_and_requests(druxls, work, changes)
    print("bursts of 20 edits, 100 ms apart:")
    for name, groups in [("large.q", 499), ("huge.q", 4400)]:
        ok = burst(druxls, work, name, groups) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
