#!/usr/bin/env python3
"""Benchmark of druxls's C features through clangd; run by hand.

Usage: bench/run_clangd.py DRUXLS [CHANGES]

Generates the 0.6 MB program of gen_large.py (499 groups of sections, 7
update lines each), puts a type error into a function near its middle, and
opens it in druxls with clangd.  Once the compiler's diagnostic is in, makes
CHANGES (default 10) edits that put a declaration before the error and take
it away again (so that the tangled C changes and the error moves), and times
each from the change sent to the compiler's diagnostic at its new place (and to
the end of the server's own analysis, which comes first).  Then
times 20 completions and 20 hovers in C code (a counter's name in the same
function), each from the request sent to its answer.
Goals: completion and hover under 150 ms (median), the compiler's
diagnostics within 1 s of a change (median)."""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "lang_server"))
from lsp_client import Client, uri  # noqa: E402

ERROR = "  struct { int a; } bench_error = 3;"


def compiler_diagnostic(client, source, column, timeout=60):
    """Waits until the compiler's diagnostic stands at the column."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            message = client.read_message(0.02)
            if "method" in message and "id" not in message:
                client.notifications.append(message)
        except TimeoutError:
            pass
        for d in client.published.get(uri(source), {}).get("diagnostics", []):
            if d.get("source") == "clangd" and d["range"]["start"]["character"] == column:
                return
    raise TimeoutError("no compiler diagnostic at column %d" % column)


def main():
    druxls = os.path.abspath(sys.argv[1])
    changes = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    work = tempfile.mkdtemp()
    try:
        source = os.path.join(work, "big.q")
        subprocess.run([sys.executable, os.path.join(here, "gen_large.py"), "--groups", "499", "--update-lines", "7", source],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(source) as f:
            lines = f.read().split("\n")
        opening = next(i for i in range(len(lines) // 2, len(lines)) if lines[i].startswith("static unsigned long compute_value"))
        line = opening + 2
        lines.insert(line, ERROR)
        text = "\n".join(lines)
        column = ERROR.index("bench_error")
        client = Client(druxls, cwd=work)
        client.initialize({"general": {"positionEncodings": ["utf-8"]}})
        start = time.perf_counter()
        client.notify("textDocument/didOpen", {"textDocument": {"uri": uri(source), "languageId": "drux", "version": 1, "text": text}})
        compiler_diagnostic(client, source, column, 120)
        print("open to the compiler's diagnostic: %.0f ms (%.1f MB)" % ((time.perf_counter() - start) * 1000, len(text) / 1e6))
        times, analysed = [], []
        inserted = "int k; "
        for k in range(changes):
            shift = k % 2 == 0
            edit = {"range": {"start": {"line": line, "character": 2}, "end": {"line": line, "character": 2 if shift else 2 + len(inserted)}},
                    "text": inserted if shift else ""}
            start = time.perf_counter()
            client.notify("textDocument/didChange", {"textDocument": {"uri": uri(source), "version": k + 2}, "contentChanges": [edit]})
            client.settle()
            analysed.append((time.perf_counter() - start) * 1000)
            compiler_diagnostic(client, source, column + (len(inserted) if shift else 0))
            times.append((time.perf_counter() - start) * 1000)
        print("change of the C to the compiler's diagnostic over %d changes: median %.0f ms, worst %.0f ms "
              "(of which the server's own analysis: median %.0f ms)" %
              (changes, statistics.median(times), max(times), statistics.median(analysed)))
        # A counter's name in the function's next line: completion and hover.
        use = next(i for i in range(line + 1, len(lines)) if "group_" in lines[i] and not lines[i].startswith("@"))
        at = {"textDocument": {"uri": uri(source)}, "position": {"line": use, "character": lines[use].index("group_") + 8}}
        answers = {"textDocument/completion": [], "textDocument/hover": []}
        for k in range(20):
            for method, spent in answers.items():
                start = time.perf_counter()
                response = client.request(method, at)
                spent.append((time.perf_counter() - start) * 1000)
                assert response.get("result"), response
        for method, spent in answers.items():
            print("%s in C code: median %.0f ms, worst %.0f ms" % (method.split("/")[1], statistics.median(spent), max(spent)))
        client.finish()
        ok = statistics.median(times) < 1000 and all(statistics.median(t) < 150 for t in answers.values())
        print("goals (requests under 150 ms, diagnostics within 1 s):", "met" if ok else "missed")
        return 0 if ok else 1
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    sys.exit(main())
