"""The bridge to clangd: the built druxls with Debian's clangd, on small literate programs
whose C has errors in a fragment used once and in one used twice, a macro, an include file
and a change file.

Usage: clangd_test.py DRUXLS"""
import json
import os
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lsp_client import Client, uri  # noqa: E402

DRUXLS = None

PROGRAM = r"""@ Points.
@d CHECK(v) { int spare; v++; }
@c
#include <stdio.h>
@<Types@>@;
@<Functions@>@;
int main(void)
{ struct point q = {1, 2};
  struct point *p = &q;
  int n = show(p);
  CHECK(n);
  @<Check@>@;
  @<Check@>@;
  printf("%d\n", n);
  return p->x; }

@ @<Types@>=
struct point { int x, y; };

@ @<Functions@>=
int show(struct point *p)
{ struct point r = 3;
  return p->x + p->y; }

@ @<Check@>=
n = q;
@i part.w
"""

PART = """@ From the include file.
@c
int from_part = missing_name;
"""

CHANGE = """@x
{ struct point r = 3;
@y
{ struct point r = {3, FROM_FLAGS};
@z
"""


# A stand-in for clangd: answers a hover with a type of its own and inlay
# hints with none, at once, or only after a long pause when started as
# "busy"; it reports every version it is sent as diagnosed, with no
# diagnostics, at once ("ready"), a second later ("slow"), or never ("busy").
FAKE_CLANGD = r"""#!/usr/bin/env python3
import json, sys, threading, time
busy = sys.argv[0].endswith("busy-clangd")
slow = sys.argv[0].endswith("slow-clangd")
lock = threading.Lock()
def read():
    length = None
    while True:
        line = sys.stdin.buffer.readline()
        if not line:
            sys.exit(0)
        if line.strip() == b"":
            break
        if line.lower().startswith(b"content-length:"):
            length = int(line.split(b":")[1])
    return json.loads(sys.stdin.buffer.read(length))
def send(message):
    body = json.dumps(message).encode()
    with lock:
        sys.stdout.buffer.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        sys.stdout.buffer.flush()
while True:
    m = read()
    method, params = m.get("method"), m.get("params") or {}
    if method in ("textDocument/didOpen", "textDocument/didChange") and not busy:
        document = params["textDocument"]
        diagnosed = {"jsonrpc": "2.0", "method": "textDocument/publishDiagnostics",
                     "params": {"uri": document["uri"], "version": document["version"], "diagnostics": []}}
        if slow:
            threading.Timer(1.0, send, [diagnosed]).start()
        else:
            send(diagnosed)
    if method == "exit":
        sys.exit(0)
    if "id" not in m:
        continue
    result = None
    if method == "initialize":
        result = {"capabilities": {}}
    elif method == "textDocument/hover":
        if busy:
            time.sleep(20)
        result = {"contents": {"kind": "markdown", "value": "Type: `fake`"}}
    elif method == "textDocument/inlayHint":
        if busy:
            time.sleep(20)
        result = []
    send({"jsonrpc": "2.0", "id": m["id"], "result": result})
"""


class Bridge(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        for name, text in (("prog.q", PROGRAM), ("part.w", PART)):
            with open(os.path.join(self.dir, name), "w") as f:
                f.write(text)
        self.client = None

    def tearDown(self):
        self.stop()
        shutil.rmtree(self.dir)

    def stop(self):
        if self.client is not None:
            self.client.kill()
            for stream in (self.client.proc.stdin, self.client.proc.stdout, self.client.proc.stderr):
                if not stream.closed:
                    stream.close()
            self.client = None

    def start(self, options, capabilities=None):
        self.client = Client(DRUXLS, cwd=self.dir)
        self.client.initialize(dict({"general": {"positionEncodings": ["utf-8"]}}, **(capabilities or {})), options)
        self.client.notify("textDocument/didOpen", {"textDocument": {
            "uri": uri(self.path("prog.q")), "languageId": "q", "version": 1, "text": PROGRAM}})

    def fake_clangd(self, name):
        """The stand-in clangd, as `name` (which says how it behaves)."""
        fake = self.path(name)
        with open(fake, "w") as f:
            f.write(FAKE_CLANGD)
        os.chmod(fake, 0o755)
        return fake

    def path(self, name):
        return os.path.join(self.dir, name)

    def compiler_diagnostics(self, name, count=1, timeout=30):
        """The compiler's diagnostics of a file, once at least `count` have been published."""
        deadline = time.monotonic() + timeout
        found = []
        while time.monotonic() < deadline:
            self.client.settle()
            published = self.client.published.get(uri(self.path(name)), {}).get("diagnostics", [])
            found = [(d["range"]["start"]["line"], d["range"]["start"]["character"],
                      d["range"]["end"]["character"], d["severity"], d["message"])
                     for d in published if d.get("source") == "clangd"]
            if len(found) >= count:
                return sorted(found)
            time.sleep(0.05)
        return sorted(found)

    def at(self, method, line, character, **extra):
        params = {"textDocument": {"uri": uri(self.path("prog.q"))}, "position": {"line": line, "character": character}}
        params.update(extra)
        return self.client.request(method, params)["result"]

    def logs(self):
        return [n["params"]["message"] for n in self.client.notifications if n["method"] == "window/logMessage"]

    def test_diagnostics_hover_completion_and_definition(self):
        self.start({"compileFlags": ["-Wall"]})
        found = self.compiler_diagnostics("prog.q", 3)
        self.assertEqual(len(found), 3, found)
        # A warning of -Wall in a macro: clangd places it where the macro is used.
        self.assertIn((10, 2, 7, 2, "Unused variable 'spare'"), found)
        self.assertIn((21, 15, 16, 1, "Initializing 'struct point' with an expression of incompatible type 'int'"), found)
        self.assertEqual([d for d in found if d[0] == 25], [(25, 2, 3, 1, "Assigning to 'int' from incompatible type 'struct point'")])
        # The include file's error stands in the include file.
        self.assertEqual([d[:3] for d in self.compiler_diagnostics("part.w")], [(2, 16, 28)])
        # Hover on a variable: its type, after the index's sections.
        hover = self.at("textDocument/hover", 9, 6)
        self.assertIn("Type: `int`", hover["contents"]["value"])
        self.assertEqual(hover["range"], {"start": {"line": 9, "character": 6}, "end": {"line": 9, "character": 7}})
        # Completion after "p->" in a section whose struct is defined in another.
        items = self.at("textDocument/completion", 22, 12)
        items = items["items"] if isinstance(items, dict) else items
        self.assertEqual(sorted(i["label"].strip() for i in items), ["x", "y"])
        # Definition: of printf, the C library's header; of show, its place in the .q.
        printf = self.at("textDocument/definition", 13, 4)
        self.assertEqual(len(printf), 1)
        self.assertTrue(printf[0]["uri"].endswith("/stdio.h"), printf)
        self.assertEqual(self.at("textDocument/definition", 9, 11),
                         [{"uri": uri(self.path("prog.q")),
                           "range": {"start": {"line": 20, "character": 4}, "end": {"line": 20, "character": 8}}}])
        # Signature help inside a call; highlights of n, the fragment used twice once;
        # the parameter name of printf's first argument as an inlay hint.
        self.assertEqual(self.at("textDocument/signatureHelp", 9, 15)["signatures"][0]["label"], "show(struct point *p) -> int")
        self.assertEqual(sorted((h["range"]["start"]["line"], h["range"]["start"]["character"])
                                for h in self.at("textDocument/documentHighlight", 9, 6)), [(9, 6), (10, 8), (13, 17), (25, 0)])
        hints = self.client.request("textDocument/inlayHint", {"textDocument": {"uri": uri(self.path("prog.q"))}, "range": {
            "start": {"line": 0, "character": 0}, "end": {"line": 30, "character": 0}}})["result"]
        self.assertEqual(hints, [{"position": {"line": 13, "character": 9}, "label": "format: ", "kind": 2, "paddingRight": False}])
        # At a place that is not C code, the index answers as before.
        self.assertIsNone(self.at("textDocument/hover", 0, 3))
        # The tangled program is kept elsewhere: nothing is written beside the source.
        self.assertEqual(sorted(os.listdir(self.dir)), ["part.w", "prog.q"])
        self.assertEqual(self.client.finish(), 0)

    def test_fixes_of_the_compiler_as_quick_fixes(self):
        self.start({})
        fix = ("@ Fixes.\n@c\nint main(void)\n{ int count = 0;\n  @<Count@>@;\n  @<Count@>@;\n"
               "  int total = count\n  return total; }\n@ @<Count@>=\ncount += cuont;\n")
        name = "fix.q"
        self.client.notify("textDocument/didOpen", {"textDocument": {
            "uri": uri(self.path(name)), "languageId": "q", "version": 1, "text": fix}})
        found = self.compiler_diagnostics(name, 2)
        # clangd puts the missing ";" at the token that follows, and its fix after "count".
        self.assertEqual([d[:3] for d in found], [(7, 2, 8), (9, 9, 14)], found)
        # The compiler's note is the diagnostic's related information, at its place in the source.
        published = self.client.published[uri(self.path(name))]["diagnostics"]
        typo = [d for d in published if "cuont" in d["message"]]
        self.assertEqual([(r["location"]["uri"], r["location"]["range"]["start"], r["message"]) for r in typo[0]["relatedInformation"]],
                         [(uri(self.path(name)), {"line": 3, "character": 6}, "'count' declared here")])

        def fixed(line, character):
            actions = self.client.request("textDocument/codeAction", {
                "textDocument": {"uri": uri(self.path(name))},
                "range": {"start": {"line": line, "character": character}, "end": {"line": line, "character": character}},
                "context": {"diagnostics": []}})["result"]
            self.assertEqual([a["kind"] for a in actions], ["quickfix"], actions)
            edits = actions[0]["edit"]["changes"]
            self.assertEqual(list(edits), [uri(self.path(name))])
            lines = fix.split("\n")
            for e in edits[uri(self.path(name))]:
                start, end = e["range"]["start"], e["range"]["end"]
                self.assertEqual(start["line"], end["line"])
                row = lines[start["line"]]
                lines[start["line"]] = row[:start["character"]] + e["newText"] + row[end["character"]:]
            return lines
        # A word replaced in a fragment used twice: in the one place it is written.
        self.assertEqual(fixed(9, 11)[9], "count += count;")
        # A missing semicolon inserted after the last token before it.
        self.assertEqual(fixed(7, 3)[6], "  int total = count;")
        self.assertEqual(self.client.finish(), 0)

    def test_an_output_file_is_compiled_too(self):
        # The header of "@(" is a file of clangd's own: its error stands in the .q, and
        # a request in it is answered there even where the main file includes it.
        self.start({})
        text = ("@ A header.\n@(point.h@>=\nstruct point { int x, y; };\nstatic int origin = \"zero\";\n"
                "@ The program.\n@c\n#include \"point.h\"\nint main(void) { struct point p = {1, 2}; return p.x + origin; }\n")
        self.client.notify("textDocument/didOpen", {"textDocument": {
            "uri": uri(self.path("head.q")), "languageId": "q", "version": 1, "text": text}})
        found = self.compiler_diagnostics("head.q", 2)
        self.assertEqual([d[:2] for d in found], [(3, 11), (3, 20)], found)
        hover = self.client.request("textDocument/hover", {"textDocument": {"uri": uri(self.path("head.q"))},
                                                            "position": {"line": 3, "character": 12}})["result"]
        self.assertIn("int", hover["contents"]["value"])
        self.assertEqual(self.client.finish(), 0)

    def test_an_edit_is_compiled_again(self):
        self.start({})
        self.assertEqual(len(self.compiler_diagnostics("prog.q", 2)), 2)
        # Blanks before a statement: the C is written the same, the error moves with its line.
        moved = PROGRAM.replace("\nn = q;", "\n   n = q;")
        self.client.notify("textDocument/didChange", {"textDocument": {"uri": uri(self.path("prog.q")), "version": 2},
                                                      "contentChanges": [{"text": moved}]})
        deadline = time.monotonic() + 30
        while (25, 5) not in [d[:2] for d in self.compiler_diagnostics("prog.q", 0)] and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual([d[:3] for d in self.compiler_diagnostics("prog.q", 2)], [(21, 15, 16), (25, 5, 6)])
        fixed = PROGRAM.replace("{ struct point r = 3;", "{ struct point r = {3, 4};").replace("n = q;", "n = q.x;")
        self.client.notify("textDocument/didChange", {"textDocument": {"uri": uri(self.path("prog.q")), "version": 3},
                                                      "contentChanges": [{"text": fixed}]})
        deadline = time.monotonic() + 30
        while self.compiler_diagnostics("prog.q", 0) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(self.compiler_diagnostics("prog.q", 0), [])
        self.assertEqual(self.client.finish(), 0)

    def test_change_file_and_compile_commands(self):
        with open(self.path("prog.ch"), "w") as f:
            f.write(CHANGE)
        # Without flags, FROM_FLAGS is unknown: the error stands in the change file.
        self.start({})
        found = self.compiler_diagnostics("prog.ch")
        self.assertEqual([d[:3] for d in found], [(3, 23, 33)])
        self.assertEqual(self.client.finish(), 0)
        # The project's compile_commands.json defines it.
        entry = {"directory": self.dir, "file": self.path("prog.c"),
                 "command": "cc -DFROM_FLAGS=4 -c prog.c -o prog.o"}
        with open(self.path("compile_commands.json"), "w") as f:
            json.dump([entry], f)
        self.start({})
        self.compiler_diagnostics("prog.q", 2)
        self.assertEqual(self.compiler_diagnostics("prog.ch", 0), [])
        self.assertEqual(self.client.finish(), 0)

    def test_clangd_is_asked_only_once_it_has_compiled_the_program(self):
        for name, asked in (("ready-clangd", True), ("busy-clangd", False)):
            with self.subTest(name):
                self.start({"clangd": self.fake_clangd(name)})
                self.client.settle()
                # The index's hover always; clangd's only from one that has diagnosed
                # its program (once the server has heard so), and a busy one keeps no
                # request waiting.
                deadline = time.monotonic() + (10 if asked else 1)
                while True:
                    start = time.monotonic()
                    hover = self.at("textDocument/hover", 9, 6)["contents"]["value"]
                    self.assertLess(time.monotonic() - start, 2)
                    self.assertTrue(hover.startswith("**n**"), hover)
                    if "Type: `fake`" in hover or time.monotonic() > deadline:
                        break
                    time.sleep(0.05)
                self.assertEqual("Type: `fake`" in hover, asked, hover)
                self.stop()

    def test_inlay_hints_wait_for_no_compiling_clangd(self):
        for name in ("busy-clangd", "slow-clangd"):
            with self.subTest(name):
                self.start({"clangd": self.fake_clangd(name)}, {"workspace": {"inlayHint": {"refreshSupport": True}}})
                self.client.settle()
                start = time.monotonic()
                hints = self.client.request("textDocument/inlayHint", {
                    "textDocument": {"uri": uri(self.path("prog.q"))},
                    "range": {"start": {"line": 0, "character": 0}, "end": {"line": 40, "character": 0}}})["result"]
                self.assertEqual(hints, [])
                self.assertLess(time.monotonic() - start, 2)
                if name == "slow-clangd":
                    # Once clangd has compiled the program, the client is asked to ask again.
                    deadline = time.monotonic() + 20
                    message = {}
                    while time.monotonic() < deadline and message.get("method") != "workspace/inlayHint/refresh":
                        message = self.client.read_message()
                    self.assertEqual(message.get("method"), "workspace/inlayHint/refresh")
                self.stop()

    def test_without_clangd_the_server_works_as_before(self):
        self.start({"clangd": os.path.join(self.dir, "no-such-clangd")})
        self.client.settle()
        published = self.client.published.get(uri(self.path("prog.q")), {}).get("diagnostics", [])
        self.assertEqual([d for d in published if d.get("source") == "clangd"], [])
        logs = [m for m in self.logs() if "C features are off" in m]
        self.assertEqual(len(logs), 1, self.logs())
        self.assertTrue(self.at("textDocument/hover", 9, 6)["contents"]["value"].startswith("**n**"))
        self.assertEqual(self.client.finish(), 0)


if __name__ == "__main__":
    DRUXLS = os.path.abspath(sys.argv.pop(1))
    unittest.main()
