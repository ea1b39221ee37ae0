"""Protocol tests: the built druxls driven over pipes on a small literate program
with an include file and a change file.

Usage: protocol_test.py DRUXLS"""
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lsp_client import Client, uri  # noqa: E402

DRUXLS = None
PROGRAM = os.path.join(os.path.dirname(os.path.abspath(__file__)), "program")


def position(line, character):
    return {"line": line, "character": character}


class Session(unittest.TestCase):
    """A scratch copy of the program and a server started in it."""

    def setUp(self):
        self.dir = tempfile.mkdtemp()
        for name in os.listdir(PROGRAM):
            shutil.copy(os.path.join(PROGRAM, name), self.dir)
        self.before = sorted(os.listdir(self.dir))
        self.client = Client(DRUXLS, cwd=self.dir)

    def tearDown(self):
        self.stop_client()
        shutil.rmtree(self.dir)

    def stop_client(self):
        self.client.kill()
        for stream in (self.client.proc.stdin, self.client.proc.stdout, self.client.proc.stderr):
            if not stream.closed:
                stream.close()

    def path(self, name):
        return os.path.join(self.dir, name)

    def open(self, name, text=None):
        if text is None:
            with open(self.path(name), encoding="utf-8") as f:
                text = f.read()
        self.client.notify("textDocument/didOpen", {"textDocument": {
            "uri": uri(self.path(name)), "languageId": "drux", "version": 1, "text": text}})

    def barrier(self):
        """Every message the server sent before this point has been read."""
        self.client.request("$/barrier", None)

    def change(self, name, changes, version=2):
        self.barrier()
        self.client.notifications.clear()
        self.client.notify("textDocument/didChange", {
            "textDocument": {"uri": uri(self.path(name)), "version": version}, "contentChanges": changes})

    def at(self, method, name, line, character, **extra):
        params = {"textDocument": {"uri": uri(self.path(name))}, "position": position(line, character)}
        params.update(extra)
        return self.client.request(method, params)

    def places(self, response):
        return sorted((os.path.basename(l["uri"]), l["range"]["start"]["line"], l["range"]["start"]["character"])
                      for l in response["result"])

    def messages(self, name):
        return sorted((d["severity"], d["message"], d["range"]["start"]["line"])
                      for d in self.client.diagnostics(uri(self.path(name))))


class Features(Session):
    def test_session_over_the_program_with_its_include_and_change_file(self):
        result = self.client.initialize()
        self.assertEqual(result["result"]["capabilities"]["positionEncoding"], "utf-16")
        self.open("prog.q")
        # Both tools' passes: the code tool's "Not present" and the documentation tool's
        # "Never defined", at the use of the name in the include file.
        self.assertEqual(self.messages("prog.q"), [])
        self.assertEqual(self.messages("part.q"), [(1, "Not present: <Say goodbye>", 6),
                                                   (2, "Never defined: <Say goodbye>", 6)])

        # Definition from a use, from an abbreviation cited between bars, and from a
        # definition under an abbreviated name: every defining section, across the include.
        print_defs = [("part.q", 4, 2), ("prog.q", 13, 0)]
        for line, character in [(8, 6), (12, 35), (13, 3)]:
            self.assertEqual(self.places(self.at("textDocument/definition", "prog.q", line, character)), print_defs)
        self.assertEqual(self.places(self.at("textDocument/definition", "prog.q", 18, 5)),
                         [("part.q", 1, 0), ("prog.q", 18, 0)])
        # Not on a name: no answer.
        self.assertIsNone(self.at("textDocument/definition", "prog.q", 1, 5)["result"])

        refs = self.at("textDocument/references", "prog.q", 8, 6, context={"includeDeclaration": True})
        self.assertEqual(self.places(refs), [("part.q", 4, 2), ("prog.q", 8, 2), ("prog.q", 12, 29), ("prog.q", 13, 0)])
        refs = self.at("textDocument/references", "prog.q", 8, 6, context={"includeDeclaration": False})
        self.assertEqual(self.places(refs), [("prog.q", 8, 2), ("prog.q", 12, 29)])

        # Hover: the full name behind the abbreviation, the sections, and the code with
        # the change file applied.
        hover = self.at("textDocument/hover", "prog.q", 18, 3)["result"]["contents"]["value"]
        self.assertIn("**@<Global variables@>**", hover)
        self.assertIn("defined in sections 3, 4; used in section 1", hover)
        self.assertIn('"hello, world"', hover)
        self.assertIn("int counter;", hover)
        self.assertNotIn("#line", hover)

        symbols = self.client.request("textDocument/documentSymbol", {"textDocument": {"uri": uri(self.path("prog.q"))}})
        outline = [(s["name"], [c["name"] for c in s.get("children", [])]) for s in symbols["result"]]
        self.assertEqual(outline, [("1. Introduction", ["2. <Print the greeting>", "3. Storage"])])
        # The include file's outline, from the analysis of the document that includes it.
        self.open("part.q")
        symbols = self.client.request("textDocument/documentSymbol", {"textDocument": {"uri": uri(self.path("part.q"))}})
        self.assertEqual([s["name"] for s in symbols["result"]], ["4. <Global variables>", "5. <Print the greeting>"])

        # An incremental change: "@<Pr" typed at the start of line 15, then completion.
        self.change("prog.q", [{"range": {"start": position(15, 0), "end": position(15, 0)}, "text": "@<Pr"}])
        items = self.at("textDocument/completion", "prog.q", 15, 4)["result"]["items"]
        self.assertEqual([i["label"] for i in items], ["Print the greeting"])
        self.assertEqual(items[0]["textEdit"]["newText"], "Print the greeting@>")
        self.change("prog.q", [{"range": {"start": position(15, 0), "end": position(15, 4)}, "text": ""}], version=3)

        # A change in the included file re-analyses the document that includes it.
        self.change("part.q", [{"range": {"start": position(7, 0), "end": position(7, 0)},
                                "text": "@ @<Say goodbye@>=\nputs(\"bye\");\n"}])
        self.assertEqual(self.messages("part.q"), [])
        self.assertEqual(self.places(self.at("textDocument/definition", "part.q", 6, 4)), [("part.q", 7, 2)])

        self.assertEqual(self.client.finish(), 0)
        self.assertEqual(sorted(os.listdir(self.dir)), self.before, "the server wrote a file")

    def test_change_file_named_by_an_option_or_none(self):
        with open(self.path("other.ch"), "w") as f:
            f.write('@x\nstatic const char *greeting = "hello";\n@y\nstatic const char *greeting = "hi";\n@z\n')
        for option, expected in [("other.ch", '"hi"'), (None, '"hello"'), ("", '"hello"')]:
            with self.subTest(option=option):
                client = Client(DRUXLS, cwd=self.dir)
                try:
                    self.client, saved = client, self.client
                    client.initialize(options={"changeFile": option})
                    self.open("prog.q")
                    hover = self.at("textDocument/hover", "prog.q", 18, 3)["result"]["contents"]["value"]
                    self.assertIn("static const char*greeting= %s;" % expected, hover)
                    self.assertEqual(client.finish(), 0)
                finally:
                    self.client = saved
                    client.kill()

    def test_columns_in_utf16_units_or_utf8_bytes(self):
        # "é" is one UTF-16 unit and two bytes, the emoji two units and four bytes, the
        # invalid byte one of each; the name starts after them.
        prefix = "@ Caf\u00e9 \U0001F600 \udcff |"
        text = prefix + "@<Print the greeting@>|.\n@<Print the greeting@>=\nputs(\"x\");\n"
        raw = text.encode("utf-8", "surrogateescape")
        units = len(prefix.encode("utf-16-le", "surrogatepass")) // 2
        for encodings, expect, column in [(None, "utf-16", units + 2),
                                          (["utf-8"], "utf-8", len(prefix.encode("utf-8", "surrogateescape")) + 2)]:
            with self.subTest(encoding=expect):
                client = Client(DRUXLS, cwd=self.dir)
                try:
                    self.client, saved = client, self.client
                    capabilities = {"general": {"positionEncodings": encodings}} if encodings else {}
                    result = client.initialize(capabilities)
                    self.assertEqual(result["result"]["capabilities"]["positionEncoding"], expect)
                    with open(self.path("wide.q"), "wb") as f:
                        f.write(raw)
                    self.open("wide.q", raw.decode("utf-8", "surrogateescape").encode("utf-8", "surrogateescape").decode("utf-8", "replace"))
                    self.client.notify("textDocument/didClose", {"textDocument": {"uri": uri(self.path("wide.q"))}})
                    # Opened from disk through an including document, so the invalid byte stays.
                    with open(self.path("main.q"), "w") as f:
                        f.write("@i wide.q\n")
                    self.open("main.q")
                    refs = self.at("textDocument/references", "wide.q", 0, column, context={"includeDeclaration": True})
                    self.assertEqual(self.places(refs), [("wide.q", 0, column - 2), ("wide.q", 1, 0)])
                    end = refs["result"][0]["range"]["end"]["character"] if refs["result"][0]["range"]["start"]["line"] == 0 \
                        else refs["result"][1]["range"]["end"]["character"]
                    self.assertEqual(end, column - 2 + len("@<Print the greeting@>"))
                    self.assertEqual(client.finish(), 0)
                finally:
                    self.client = saved
                    client.kill()

    def test_a_fatal_stop_is_one_diagnostic_and_the_server_carries_on(self):
        # More sections than the classic sizes number.
        self.stop_client()
        self.client = Client(DRUXLS, cwd=self.dir, env=dict(os.environ, DRUXCAPACITY="classic"))
        self.client.initialize()
        text = "@c int main(void) { return 0; }\n" + "@ x.\n" * 2100
        self.open("big.q", text)
        fatal = [d for d in self.client.diagnostics(uri(self.path("big.q"))) if "capacity" in d["message"]]
        self.assertEqual([d["message"] for d in fatal], ["Sorry, section number capacity exceeded"])
        self.assertEqual(fatal[0]["severity"], 1)
        symbols = self.client.request("textDocument/documentSymbol", {"textDocument": {"uri": uri(self.path("big.q"))}})
        self.assertEqual(len(symbols["result"]), 2100)
        self.assertEqual(self.client.finish(), 0)


class MalformedInput(Session):
    def test_errors_are_answered_and_the_server_keeps_running(self):
        c = self.client
        # Before initialize.
        response = c.request("textDocument/hover", {"textDocument": {"uri": uri(self.path("prog.q"))}, "position": position(0, 0)})
        self.assertEqual(response["error"]["code"], -32002)
        c.initialize()
        self.open("prog.q")
        self.client.diagnostics(uri(self.path("prog.q")))
        cases = [
            ("bad header", b"Content-Type: x\r\n\r\n", -32700),
            ("bad length", b"Content-Length: ten\r\n\r\n", -32700),
            ("bad JSON", b"Content-Length: 9\r\n\r\n{\"id\": 1,", -32700),
            ("not an object", b"Content-Length: 2\r\n\r\n[]", -32600),
            ("no method", b'Content-Length: 25\r\n\r\n{"jsonrpc":"2.0","id":77}', -32600),
        ]
        for label, data, code in cases:
            with self.subTest(label):
                c.send_raw(data)
                response = c.next_response()
                self.assertEqual(response["error"]["code"], code, response)
        requests = [
            ("unknown method", "textDocument/rename", {"textDocument": {"uri": uri(self.path("prog.q"))}}, -32601),
            ("line past the end", "textDocument/definition",
             {"textDocument": {"uri": uri(self.path("prog.q"))}, "position": position(500, 0)}, -32602),
            ("column past the end", "textDocument/hover",
             {"textDocument": {"uri": uri(self.path("prog.q"))}, "position": position(0, 200)}, -32602),
            ("negative line", "textDocument/references",
             {"textDocument": {"uri": uri(self.path("prog.q"))}, "position": position(-1, 0)}, -32602),
            ("position not numbers", "textDocument/hover",
             {"textDocument": {"uri": uri(self.path("prog.q"))}, "position": {"line": "a", "character": []}}, -32602),
            ("document not open", "textDocument/definition",
             {"textDocument": {"uri": uri(self.path("none.q"))}, "position": position(0, 0)}, -32602),
            ("not a file URI", "textDocument/documentSymbol", {"textDocument": {"uri": "http://x/y.q"}}, -32602),
            ("no parameters", "textDocument/hover", None, -32602),
        ]
        for label, method, params, code in requests:
            with self.subTest(label):
                self.assertEqual(c.request(method, params)["error"]["code"], code)
        # Notifications that make no sense are ignored; a change outside the text is dropped.
        c.notify("textDocument/didChange", {"textDocument": {"uri": uri(self.path("prog.q"))},
                                            "contentChanges": [{"range": {"start": position(900, 0), "end": position(901, 0)}, "text": "x"}]})
        c.notify("textDocument/didOpen", {"textDocument": 5})
        c.notify("no/such/notification", {})
        # Still running, and still right.
        self.assertEqual(self.places(self.at("textDocument/definition", "prog.q", 8, 6)), [("part.q", 4, 2), ("prog.q", 13, 0)])
        self.assertEqual(c.finish(), 0)

    def test_exit_without_shutdown_and_end_of_input(self):
        self.client.initialize()
        self.client.notify("exit", None)
        self.assertEqual(self.client.proc.wait(timeout=20), 1)
        other = Client(DRUXLS, cwd=self.dir)
        other.proc.stdin.close()
        self.assertEqual(other.proc.wait(timeout=20), 1)
        other.proc.stdout.close()
        other.proc.stderr.close()


if __name__ == "__main__":
    DRUXLS = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
