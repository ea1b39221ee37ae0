"""Protocol tests: the built druxls driven over pipes on a small literate program
with an include file and a change file.

Usage: protocol_test.py DRUXLS"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lsp_client import Client, uri  # noqa: E402

DRUXLS = None
FAKE_CLANGD = None  # a stand-in clangd that answers with places good and bad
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
        """A change, and its analysis finished."""
        self.barrier()
        self.client.notifications.clear()
        self.client.notify("textDocument/didChange", {
            "textDocument": {"uri": uri(self.path(name)), "version": version}, "contentChanges": changes})
        self.client.settle()

    def at(self, method, name, line, character, **extra):
        params = {"textDocument": {"uri": uri(self.path(name))}, "position": position(line, character)}
        params.update(extra)
        return self.client.request(method, params)

    def places(self, response):
        return sorted((os.path.basename(l["uri"]), l["range"]["start"]["line"], l["range"]["start"]["character"])
                      for l in response["result"])

    def messages(self, name):
        """The diagnostics the client has for the file once every analysis is in."""
        self.client.settle()
        published = self.client.published.get(uri(self.path(name)), {"diagnostics": []})
        return sorted((d["severity"], d["message"], d["range"]["start"]["line"]) for d in published["diagnostics"])


class Features(Session):
    def test_session_over_the_program_with_its_include_and_change_file(self):
        result = self.client.initialize()
        self.assertEqual(result["result"]["capabilities"]["positionEncoding"], "utf-16")
        self.assertEqual(result["result"]["capabilities"]["semanticTokensProvider"]["legend"]["tokenTypes"],
                         ["comment", "keyword", "variable", "string", "number", "macro", "function", "decorator"])
        self.open("prog.q")
        self.assertEqual(self.messages("prog.q"), [])
        # Both tools' passes: the code tool's "Not present" at the use of the name in the
        # include file, once (the documentation tool's "Never defined" would repeat it).
        self.assertEqual(self.messages("part.q"), [(1, "Not present: <Say goodbye>", 6)])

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
        self.assertEqual([c["name"] for c in symbols["result"][0]["children"][1]["children"]],
                         ["6. Repeating the greeting, at most MAX_GREETINGS times."])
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


    def test_a_misspelled_name_has_its_note_and_a_quick_fix(self):
        self.client.initialize(options={"clangd": False})
        text = ("@ Start.\n@c\nint main(void) {\n  @<Print the greting@>;\n  return 0; }\n"
                "@ @<Print the greeting@>=\nputs(\"hi\");\n")
        self.open("typo.q", text)
        found = [d for d in self.client.diagnostics(uri(self.path("typo.q"))) if d["message"].startswith("Not present")]
        self.assertEqual(len(found), 1, found)
        d = found[0]
        self.assertEqual(d["range"], {"start": position(3, 2), "end": position(3, 23)})
        self.assertEqual(d["relatedInformation"], [{
            "location": {"uri": uri(self.path("typo.q")), "range": {"start": position(5, 2), "end": position(5, 24)}},
            "message": "did you mean <Print the greeting>?"}])
        # Asked anywhere on the line, the quick fix writes the name meant.
        for asked in ({"start": position(3, 5), "end": position(3, 5)}, {"start": position(0, 0), "end": position(4, 0)}):
            actions = self.client.request("textDocument/codeAction", {
                "textDocument": {"uri": uri(self.path("typo.q"))}, "range": asked,
                "context": {"diagnostics": [d]}})["result"]
            self.assertEqual([(a["title"], a["kind"], a["diagnostics"][0]["message"]) for a in actions],
                             [("Change to @<Print the greeting@>", "quickfix", d["message"])])
            fixed = edited(text, actions[0]["edit"]["changes"][uri(self.path("typo.q"))])
            self.assertEqual(fixed.split("\n")[3], "  @<Print the greeting@>;")
        nowhere = self.client.request("textDocument/codeAction", {
            "textDocument": {"uri": uri(self.path("typo.q"))}, "range": {"start": position(6, 0), "end": position(6, 3)},
            "context": {"diagnostics": []}})["result"]
        self.assertEqual(nowhere, [])
        self.assertEqual(self.client.finish(), 0)

    def test_a_clangd_that_answers_nonsense_changes_nothing_but_its_own_answers(self):
        self.client.initialize(options={"clangd": FAKE_CLANGD})
        self.open("prog.q")
        self.client.settle()
        with open(self.path("prog.q")) as f:
            lines = f.read().count("\n") + 1
        methods = ["textDocument/hover", "textDocument/completion", "textDocument/definition", "textDocument/declaration",
                   "textDocument/signatureHelp", "textDocument/references", "textDocument/documentHighlight"]
        for version in (2, 3):
            for line in range(0, lines, 2):
                for character in (0, 3, 9):
                    for method in methods:
                        answer = self.at(method, "prog.q", line, character, context={"includeDeclaration": True})
                        self.assertTrue("result" in answer or "error" in answer, answer)
                    span = {"start": position(line, character), "end": position(line + 2, 0)}
                    params = {"textDocument": {"uri": uri(self.path("prog.q"))}, "range": span}
                    self.assertIn("result", self.client.request("textDocument/inlayHint", params))
                    params["context"] = {"diagnostics": []}
                    self.assertIn("result", self.client.request("textDocument/codeAction", params))
            self.change("prog.q", [{"range": {"start": position(3, 0), "end": position(3, 0)}, "text": "x"}], version=version)
        # The tools' own diagnostics are as before.
        self.assertEqual([m for m in self.messages("part.q") if "Not present" in m[1]], [(1, "Not present: <Say goodbye>", 6)])
        self.assertEqual(self.client.finish(), 0)

def edited(text, edits):
    """The text with a list of the protocol's TextEdits applied (columns in UTF-16
    units equal characters here)."""
    lines = text.split("\n")
    for edit in sorted(edits, key=lambda e: (e["range"]["start"]["line"], e["range"]["start"]["character"]), reverse=True):
        start, end = edit["range"]["start"], edit["range"]["end"]
        head = lines[start["line"]][:start["character"]]
        tail = lines[end["line"]][end["character"]:]
        lines[start["line"]:end["line"] + 1] = (head + edit["newText"] + tail).split("\n")
    return "\n".join(lines)


def decoded(data, text):
    """Semantic tokens as (line, text, type index, modifiers)."""
    lines = text.split("\n")
    line = column = 0
    found = []
    for k in range(0, len(data), 5):
        delta_line, delta_column, length, kind, modifiers = data[k:k + 5]
        line += delta_line
        column = delta_column if delta_line else column + delta_column
        found.append((line, lines[line][column:column + length], kind, modifiers))
    return found


class IdentifiersAndRenames(Session):
    """Identifiers as the index has them, renames, semantic tokens, folding, workspace
    symbols and the change file, on the program (prog.q, part.q, prog.ch)."""

    def setUp(self):
        super().setUp()
        # The index's answers: the compiler's are tested in clangd_test.py.
        self.client.initialize(options={"clangd": False})
        self.open("prog.q")
        self.text = {}
        for name in ("prog.q", "part.q", "prog.ch"):
            with open(self.path(name)) as f:
                self.text[name] = f.read()

    def rename(self, name, line, character, new_name):
        return self.at("textDocument/rename", name, line, character, newName=new_name)

    def renamed(self, response):
        """Every file the rename edits, as it reads after the edits."""
        return {os.path.basename(u): edited(self.text[os.path.basename(u)], e)
                for u, e in response["result"]["changes"].items()}

    def test_identifiers_definition_references_and_hover(self):
        # greeting: declared in section 3 by the change file's line, used in 2 and 6
        # (in C code and between the bars of a comment), named in TeX text at 12.
        for line, character in [(14, 7), (29, 50), (29, 85)]:
            self.assertEqual(self.places(self.at("textDocument/definition", "prog.q", line, character)), [("prog.ch", 3, 19)])
        refs = self.at("textDocument/references", "prog.q", 14, 7, context={"includeDeclaration": True})
        self.assertEqual(self.places(refs), [("prog.ch", 3, 19), ("prog.q", 14, 5), ("prog.q", 29, 48), ("prog.q", 29, 83)])
        self.assertEqual(refs["result"][0]["range"]["end"]["character"] - refs["result"][0]["range"]["start"]["character"], 8)
        refs = self.at("textDocument/references", "prog.q", 14, 7, context={"includeDeclaration": False})
        self.assertEqual(self.places(refs), [("prog.q", 14, 5), ("prog.q", 29, 48), ("prog.q", 29, 83)])
        hover = self.at("textDocument/hover", "prog.q", 29, 50)["result"]["contents"]["value"]
        self.assertEqual(hover, "**greeting**: defined in 3, used in 2, 6")
        # A "@d" macro: defined on its "@d" line, which the hover shows; used between bars
        # in the commentary and in the code.
        self.assertEqual(self.places(self.at("textDocument/definition", "prog.q", 23, 40)), [("prog.q", 24, 3)])
        hover = self.at("textDocument/hover", "prog.q", 29, 30)["result"]["contents"]["value"]
        self.assertIn("**MAX_GREETINGS**: defined in 6", hover)
        self.assertIn("@d MAX_GREETINGS 3 /* how often |greet_all| greets */", hover)
        # "@!" marks the definition; the counter in part.q is declared there.
        self.assertEqual(self.places(self.at("textDocument/definition", "prog.q", 29, 12)), [("prog.q", 26, 6)])
        self.assertEqual(self.places(self.at("textDocument/definition", "part.q", 5, 2)), [("part.q", 2, 4)])
        self.assertIn("a reserved word", self.at("textDocument/hover", "prog.q", 6, 1)["result"]["contents"]["value"])
        # A word of TeX text is no identifier.
        self.assertIsNone(self.at("textDocument/definition", "prog.q", 12, 10)["result"])

    def test_section_name_renames_expand_abbreviations_that_would_fail(self):
        cases = [
            # The abbreviation "Print the..." would stop matching: written in full.
            ("Print the greeting", (8, 6), "Write the greeting",
             {"prog.q": [(8, "  @<Write the greeting@>;"), (12, "@ The greeting goes through |@<Write the greeting@>|."),
                         (13, "@<Write the greeting@>=")],
              "part.q": [(4, "@ @<Write the greeting@>+=")]}),
            # "Global var..." stops matching the new name, and the other name's "Print
            # the..." would match two names: both written in full.
            ("Global variables", (18, 3), "Print the header",
             {"prog.q": [(5, "@<Print the header@>@;"), (12, "@ The greeting goes through |@<Print the greeting@>|."),
                         (18, "@<Print the header@>=")],
              "part.q": [(1, "@<Print the header@>+=")]}),
            # Still matched by "Print the...", which stays as it was; renamed from a citation.
            ("Print the greeting", (12, 33), "Print the greetings",
             {"prog.q": [(8, "  @<Print the greetings@>;"), (13, "@<Print the greetings@>=")],
              "part.q": [(4, "@ @<Print the greetings@>+=")]}),
        ]
        for old, (line, character), new, expected in cases:
            with self.subTest(new=new):
                prepared = self.at("textDocument/prepareRename", "prog.q", line, character)["result"]
                self.assertEqual(prepared["placeholder"], old)
                after = self.renamed(self.rename("prog.q", line, character, new))
                self.assertEqual(sorted(after), sorted(expected))
                for name, lines in expected.items():
                    changed = [(n, l) for n, l in enumerate(after[name].split("\n")) if l != self.text[name].split("\n")[n]]
                    self.assertEqual(changed, lines)
        # The edits made in the editor: the server sees the program renamed and whole.
        changes = self.rename("prog.q", 18, 3, "Print the header")["result"]["changes"]
        self.open("part.q", edited(self.text["part.q"], changes[uri(self.path("part.q"))]))
        self.change("prog.q", [{"text": edited(self.text["prog.q"], changes[uri(self.path("prog.q"))])}])
        self.assertEqual(self.messages("prog.q"), [])
        self.assertEqual(self.places(self.at("textDocument/definition", "prog.q", 5, 4)), [("part.q", 1, 0), ("prog.q", 18, 0)])

    def test_identifier_rename_in_code_macros_bars_and_the_change_file(self):
        after = self.renamed(self.rename("prog.q", 29, 50, "salutation"))
        self.assertEqual(sorted(after), ["prog.ch", "prog.q"])
        self.assertIn('static const char *salutation = "hello, world";', after["prog.ch"])
        # The line the change file replaces, and the TeX text, are left alone.
        self.assertIn('static const char *greeting = "hello";', after["prog.q"])
        self.assertIn("@ The greeting goes through", after["prog.q"])
        self.assertIn("puts(salutation); greetings_made++; } // |salutation| again", after["prog.q"])
        self.assertIn("puts(salutation);\n", after["prog.q"])
        after = self.renamed(self.rename("prog.q", 24, 5, "GREETINGS_MAX"))
        self.assertEqual(after["prog.q"].count("GREETINGS_MAX"), 3)
        self.assertIn("at most |GREETINGS_MAX| times.", after["prog.q"])
        # Refused: reserved words, TeX text, names that are not identifiers or are taken.
        refusals = [((6, 1), "x", "reserved word"), ((12, 10), "x", "TeX text"), ((14, 7), "two words", "not an identifier"),
                    ((14, 7), "while", "reserved word"), ((14, 7), "main", "already defined"), ((8, 6), "", "empty"),
                    ((8, 6), "Global variables", "already a section named"), ((8, 6), "Some @< code", "control code"),
                    ((8, 6), "Two\nlines", "one line"), ((8, 6), "Print the...", "cannot end in")]
        for (line, character), new, reason in refusals:
            with self.subTest(new=new, line=line):
                response = self.rename("prog.q", line, character, new)
                self.assertEqual(response["error"]["code"], -32803, response)
                self.assertIn(reason, response["error"]["message"])
        self.assertIsNone(self.at("textDocument/prepareRename", "prog.q", 2, 0)["result"])
        self.assertEqual(self.at("textDocument/prepareRename", "prog.q", 12, 10)["error"]["code"], -32803)

    def test_semantic_tokens_folding_and_workspace_symbols(self):
        full = self.client.request("textDocument/semanticTokens/full", {"textDocument": {"uri": uri(self.path("prog.q"))}})
        tokens = decoded(full["result"]["data"], self.text["prog.q"])
        types = ["comment", "keyword", "variable", "string", "number", "macro", "function", "decorator"]
        named = [(line, text, types[kind], modifiers) for line, text, kind, modifiers in tokens]
        for expected in [(1, "@*", "decorator", 0), (1, "Introduction. A program that greets.", "comment", 1),
                         (4, "#include", "macro", 0), (4, "<stdio.h>", "string", 0),
                         (5, "@<Global variables@>", "function", 0), (6, "int", "keyword", 0), (6, "main", "variable", 0),
                         (9, "0", "number", 0), (13, "@<Print the greeting@>", "function", 2),
                         (23, "MAX_GREETINGS", "variable", 0), (24, "@d", "decorator", 0), (24, "MAX_GREETINGS", "variable", 2),
                         (24, "/* how often |", "comment", 0), (24, "greet_all", "variable", 0), (26, "@!", "decorator", 0),
                         (29, "// |", "comment", 0), (29, "greeting", "variable", 0)]:
            self.assertIn(expected, named)
        self.assertNotIn("greeting", [text for line, text, kind, modifiers in named if line == 12])
        ranged = self.client.request("textDocument/semanticTokens/range", {
            "textDocument": {"uri": uri(self.path("prog.q"))}, "range": {"start": position(23, 0), "end": position(24, 0)}})
        self.assertEqual([t for t in decoded(ranged["result"]["data"], self.text["prog.q"])],
                         [t for t in tokens if 23 <= t[0] <= 24])
        # The change file's replacement, coloured in the change file.
        change = self.client.request("textDocument/semanticTokens/full", {"textDocument": {"uri": uri(self.path("prog.ch"))}})
        self.assertIn((3, '"hello, world"', 3, 0), decoded(change["result"]["data"], self.text["prog.ch"]))

        folds = self.client.request("textDocument/foldingRange", {"textDocument": {"uri": uri(self.path("prog.q"))}})["result"]
        self.assertEqual(sorted((f["startLine"], f["endLine"]) for f in folds),
                         [(1, 12), (1, 30), (12, 16), (16, 20), (16, 30), (23, 30)])

        symbols = self.client.request("workspace/symbol", {"query": "greet"})["result"]
        self.assertEqual(sorted((s["name"], os.path.basename(s["location"]["uri"]), s["location"]["range"]["start"]["line"])
                                for s in symbols),
                         [("<Print the greeting>", "prog.q", 13), ("MAX_GREETINGS", "prog.q", 24), ("greet_all", "prog.q", 27),
                          ("greeting", "prog.ch", 3), ("greetings_made", "prog.q", 26)])
        everything = [s["name"] for s in self.client.request("workspace/symbol", {"query": ""})["result"]]
        self.assertEqual(sorted(everything), ["<Global variables>", "<Print the greeting>", "MAX_GREETINGS", "counter",
                                              "greet_all", "greeting", "greetings_made", "main"])

    def test_change_file_diagnostics_and_definition_into_the_changed_section(self):
        # From the lines of the entry to the line it replaces (prog.q line 19, section 3).
        for line in (0, 1, 3, 4):
            self.assertEqual(self.places(self.at("textDocument/definition", "prog.ch", line, 0)), [("prog.q", 19, 0)])
        # An identifier of the replacement goes to its own definition.
        self.assertEqual(self.places(self.at("textDocument/definition", "prog.ch", 3, 20)), [("prog.ch", 3, 19)])
        cases = [
            ("@x\nno such line\n@y\nx\n@z\n", [(1, "Change file entry did not match", 1)]),
            ('@x\nstatic const char *greeting = "hello";\nnot the next line\n@y\n@z\n',
             [(1, "Hmm... 1 of the preceding lines failed to match", 3)]),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                self.barrier()
                self.client.notifications.clear()
                self.open("prog.ch", text)
                self.assertEqual(self.messages("prog.ch"), expected)
                self.client.notify("textDocument/didClose", {"textDocument": {"uri": uri(self.path("prog.ch"))}})
        self.assertEqual(self.client.finish(), 0)


FORMATTED = """@s octa int
@f tetra int
@s word int
@* Words. A |tetra| is four bytes, an |octa| eight.

@c
typedef unsigned int tetra;
typedef unsigned long long octa;
@<Functions@>@;

@ @<Functions@>=
octa widen(tetra t) { octa x = t; word w = 0; return x + w; }
"""


class FormattedNames(Session):
    """Names that "@s" and "@f" typeset as reserved words are still the author's names."""

    def test_hover_definition_and_rename_of_formatted_names(self):
        self.client.initialize(options={"clangd": False})
        self.open("words.q", FORMATTED)
        cases = [
            # name, a use (line, column), its declaration, every place it stands
            ("octa", (11, 1), (7, 27), [(0, 3), (3, 39), (7, 27), (11, 0), (11, 22)]),
            ("tetra", (11, 12), (6, 21), [(1, 3), (3, 13), (6, 21), (11, 11)]),
            # Declared in no code: its definition is where "@s" gives its format.
            ("word", (11, 35), (2, 3), [(2, 3), (11, 34)]),
        ]
        for name, (line, character), declared, everywhere in cases:
            with self.subTest(name):
                hover = self.at("textDocument/hover", "words.q", line, character)["result"]["contents"]["value"]
                self.assertTrue(hover.startswith("**%s**: " % name), hover)
                self.assertNotIn(": a reserved word", hover)
                self.assertTrue(hover.endswith("; typeset as a reserved word"), hover)
                self.assertEqual(self.places(self.at("textDocument/definition", "words.q", line, character)),
                                 [("words.q",) + declared])
                self.assertEqual(self.at("textDocument/prepareRename", "words.q", line, character)["result"]["placeholder"], name)
                edits = self.at("textDocument/rename", "words.q", line, character, newName="hexa")["result"]["changes"]
                self.assertEqual(sorted((e["range"]["start"]["line"], e["range"]["start"]["character"])
                                        for e in edits[uri(self.path("words.q"))]), everywhere)
        # The reserved words of C stay refused, the one "@s" copies included.
        for line, character in [(6, 1), (0, 9)]:
            with self.subTest(line=line):
                self.assertIn("a reserved word", self.at("textDocument/hover", "words.q", line, character)["result"]["contents"]["value"])
                self.assertEqual(self.at("textDocument/rename", "words.q", line, character, newName="x")["error"]["code"], -32803)
        self.assertEqual(self.client.finish(), 0)


class TokenRefresh(Session):
    """A client that takes workspace/semanticTokens/refresh is asked to fetch the tokens of
    an open file it did not edit when an analysis classifies that file anew."""

    ROOT = "@i inc.w\n@ Main.\n@c\nint main(void) { return 0; }\n"
    INCLUDED = "@ Inc.\n@c\nocta value;\n"

    def refreshes_after(self, edits, capabilities):
        """The refresh requests the server sends as each edit of the root is analysed."""
        client = Client(DRUXLS, cwd=self.dir)
        asked = []
        read = client.read_message

        def reading(timeout=20):
            message = read(timeout)
            if "method" in message and "id" in message:
                asked.append(message["method"])
            return message
        client.read_message = reading
        try:
            client.initialize(capabilities, options={"clangd": False})
            with open(self.path("inc.w"), "w") as f:
                f.write(self.INCLUDED)
            for name, text in (("r.w", self.ROOT), ("inc.w", self.INCLUDED)):
                client.notify("textDocument/didOpen", {"textDocument": {
                    "uri": uri(self.path(name)), "languageId": "drux", "version": 1, "text": text}})
            client.settle()
            counts = []
            for version, (line, column, text) in enumerate(edits, 2):
                client.notify("textDocument/didChange", {
                    "textDocument": {"uri": uri(self.path("r.w")), "version": version},
                    "contentChanges": [{"range": {"start": position(line, column), "end": position(line, column)}, "text": text}]})
                client.settle()
                counts.append(asked.count("workspace/semanticTokens/refresh"))
            self.assertEqual(client.finish(), 0)
            return counts
        finally:
            client.kill()

    def test_refresh_when_an_include_files_tokens_change(self):
        # "@s" makes "octa" of the include file a reserved word; a word of commentary
        # changes no token there.
        edits = [(0, 0, "@s octa int\n"), (2, 5, " and more")]
        refresh = {"workspace": {"semanticTokens": {"refreshSupport": True}}}
        self.assertEqual(self.refreshes_after(edits, refresh), [1, 1])
        self.assertEqual(self.refreshes_after(edits, {}), [0, 0])


def large_program(sections):
    """A program whose analysis takes a while: many sections, each defining a name used
    in the first; line 2 is free for edits."""
    parts = ["@* Large. A program with %d sections.\n@c\n\nint main(void) {\n" % sections]
    parts += ["  @<Part %04d@>;\n" % k for k in range(sections)]
    parts.append("  return 0;\n}\n")
    parts += ["@ Part %d of the program, with |v%d|.\n@<Part %04d@>=\nint v%d = %d;\n" % (k, k, k, k, k)
              for k in range(sections)]
    return "".join(parts)


class Responsiveness(Session):
    """Analyses run in the background: edits are merged, requests are answered at once
    from the latest analysis, carried through the edits made since.  Every test sends the
    messages in one write, so that the server reads them while one analysis runs."""

    def setUp(self):
        super().setUp()
        self.client.initialize()
        self.text = large_program(3000)
        self.open("large.q", self.text)
        self.client.settle()

    def message(self, method, params, ident=None):
        body = {"jsonrpc": "2.0", "method": method, "params": params}
        if ident is not None:
            body["id"] = ident
        data = json.dumps(body).encode()
        return b"Content-Length: %d\r\n\r\n" % len(data) + data

    def edit(self, version, line, text, end=None):
        start = position(line, 0)
        return self.message("textDocument/didChange", {
            "textDocument": {"uri": uri(self.path("large.q")), "version": version},
            "contentChanges": [{"range": {"start": start, "end": end or start}, "text": text}]})

    def test_a_burst_of_edits_is_merged_and_its_last_version_published(self):
        before = self.client.status()
        # Each edit uses a name that is defined nowhere: each changes the diagnostics.
        burst = b"".join(self.edit(2 + k, 2, "@<Missing %d@>;" % k, position(2, len("@<Missing %d@>;" % (k - 1)) if k else 0))
                         for k in range(20))
        self.client.send_raw(burst)
        after = self.client.settle()
        self.assertLess(after["started"] - before["started"], 20)
        published = self.client.published[uri(self.path("large.q"))]
        self.assertEqual(published["version"], 21)
        self.assertEqual([d["message"] for d in published["diagnostics"]], ["Not present: <Missing 19>"])

    def test_requests_during_an_analysis_are_answered_from_the_last_one(self):
        # A hover on a name shows its code; shown again during the analysis below, which
        # keeps the tools busy.
        expanded = self.at("textDocument/hover", "large.q", 4, 5)["result"]["contents"]["value"]
        self.assertIn("int v0= 0;", expanded)
        before = self.client.status()
        # Two lines put before the program: requests below them are carried down; one at
        # the new text has nothing to go on.
        self.client.send_raw(self.edit(2, 0, "@q A note.@>\n@q Another.@>\n")
                             + self.message("textDocument/definition", {"textDocument": {"uri": uri(self.path("large.q"))},
                                                                        "position": position(6, 5)}, "moved")
                             + self.message("textDocument/hover", {"textDocument": {"uri": uri(self.path("large.q"))},
                                                                   "position": position(6, 5)}, "expanded")
                             + self.message("textDocument/hover", {"textDocument": {"uri": uri(self.path("large.q"))},
                                                                   "position": position(0, 4)}, "new")
                             + self.message("druxls/status", None, "status"))
        moved = self.client.response_to("moved")
        during = self.client.response_to("expanded")
        new = self.client.response_to("new")
        status = self.client.response_to("status")["result"]
        # Answered while the analysis of the edit had not finished.
        self.assertEqual(status["started"], before["started"] + 1)
        self.assertEqual(status["finished"], before["finished"])
        # The use of "Part 0000" on line 4, now 6, and its definition.
        defined = self.text.split("\n").index("@<Part 0000@>=") + 2
        self.assertEqual(self.places(moved), [("large.q", defined, 0)])
        self.assertEqual(during["result"]["contents"]["value"], expanded)
        self.assertEqual(new["error"]["code"], -32801)
        self.client.settle()
        self.assertEqual(self.places(self.at("textDocument/definition", "large.q", 6, 5)),
                         [("large.q", defined, 0)])
        self.assertIn("result", self.at("textDocument/hover", "large.q", 0, 4))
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
            ("unknown method", "textDocument/typeDefinition", {"textDocument": {"uri": uri(self.path("prog.q"))}}, -32601),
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
            ("rename without a new name", "textDocument/rename",
             {"textDocument": {"uri": uri(self.path("prog.q"))}, "position": position(8, 6)}, -32602),
            ("range not positions", "textDocument/semanticTokens/range",
             {"textDocument": {"uri": uri(self.path("prog.q"))}, "range": {"start": 1}}, -32602),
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
        # After shutdown only exit is taken.
        self.assertIsNone(c.request("shutdown", None)["result"])
        response = self.at("textDocument/definition", "prog.q", 8, 6)
        self.assertEqual((response["error"]["code"], response["error"]["message"]), (-32600, "the server has shut down"))
        c.notify("exit", None)
        self.assertEqual(c.proc.wait(timeout=20), 0)

    def test_a_bad_header_is_skipped_up_to_the_next_message(self):
        # Each bad message, with a body that holds no line break, then a request that must
        # be answered: the server drops the body and finds the next "Content-Length:".
        c = self.client
        c.initialize()
        body = b'{"jsonrpc":"2.0","id":500,"method":"shutdown"}'
        cases = [
            ("length too large to read", b"Content-Length: 99999999999999999999999\r\n\r\n" + body),
            ("length beyond the largest body", b"Content-Length: 999999999999\r\n\r\n" + body),
            ("length not a number", b"Content-Length: 1e3\r\n\r\n" + body),
            ("header line without a colon", b"Content-Length: 47\r\nnonsense\r\n\r\n" + body),
            ("no header at all", body + b"\r\n\r\n"),
        ]
        for label, data in cases:
            with self.subTest(label):
                c.send_raw(data)
                self.assertEqual(c.next_response()["error"]["code"], -32700)
                response = c.request("workspace/symbol", {"query": "nothing"})
                self.assertEqual(response["result"], [], response)
        # A header split over two writes is still one message.
        c.send_raw(b"Content-Len")
        c.send_raw(b'gth: 70\r\n\r\n{"jsonrpc":"2.0","id":"split","method":"workspace/symbol","params":{}}')
        self.assertEqual(c.next_response()["id"], "split")
        self.assertEqual(c.finish(), 0)

    def test_text_that_is_not_utf8_is_taken_with_replacement_characters(self):
        # Raw bytes that are no UTF-8, and lone surrogates escaped in the JSON, each become one
        # U+FFFD (one UTF-16 unit): the server's columns stay those of the editor.
        c = self.client
        c.initialize()
        self.open("prog.q")
        line = b'@ \xff\xc3 and \\ud800 and \\udfff and \\ud83d\\ude00 |@<Print the greeting@>|.'
        definition = b'\\n@<Print the greeting@>=\\nputs(1);'
        for label, text in [("open", line + definition), ("change", line + b" " + definition)]:
            with self.subTest(label):
                if label == "open":
                    params = b'{"textDocument":{"uri":"%s","languageId":"drux","version":1,"text":"%s\\n"}}' % (
                        uri(self.path("odd.q")).encode(), text)
                    method = b"textDocument/didOpen"
                else:
                    params = b'{"textDocument":{"uri":"%s","version":2},"contentChanges":[{"text":"%s\\n"}]}' % (
                        uri(self.path("odd.q")).encode(), text)
                    method = b"textDocument/didChange"
                message = b'{"jsonrpc":"2.0","method":"%s","params":%s}' % (method, params)
                c.send_raw(b"Content-Length: %d\r\n\r\n" % len(message) + message)
                # "@ " 2, two bytes 2, " and " 5, 1, " and " 5, 1, " and " 5, the emoji 2, " |" 2.
                column = 25
                refs = self.at("textDocument/references", "odd.q", 0, column + 3, context={"includeDeclaration": True})
                self.assertEqual(self.places(refs), [("odd.q", 0, column), ("odd.q", 1, 0)], refs)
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


class LongLinesAndPaths(Session):
    """A program in a directory whose path is some 250 characters long, with lines of
    10,000 characters before the places asked about."""

    def test_positions_after_long_lines(self):
        directory = os.path.join(self.dir, "d" * 120, "e" * 120)
        os.makedirs(directory)
        words = " ".join("w%d" % i for i in range(1800))
        values = ",".join("0" for _ in range(5000))
        text = ("@ Long lines: " + words + "\n"
                "@c\n"
                "int table[] = {" + values + "};\n"
                "@i part.q\n"
                "int helper = 2;\n"
                "@<Use it@>@;\n"
                "@ @<Use it@>=\n"
                "helper++; extra++;\n"
                'char *s = "abc;\n')
        with open(os.path.join(directory, "prog.q"), "w") as f:
            f.write(text)
        with open(os.path.join(directory, "part.q"), "w") as f:
            f.write("int extra = 1; /* " + "x " * 5000 + "*/\n")
        self.dir = directory
        self.client.initialize()
        self.open("prog.q")
        self.barrier()
        self.assertEqual(self.messages("prog.q"), [(1, "String didn't end", 8)])
        self.assertEqual(self.places(self.at("textDocument/definition", "prog.q", 7, 1)), [("prog.q", 4, 4)])
        self.assertEqual(self.places(self.at("textDocument/definition", "prog.q", 7, 12)), [("part.q", 0, 4)])
        changes = self.at("textDocument/rename", "prog.q", 7, 1, newName="aid")["result"]["changes"]
        self.assertEqual(list(changes), [uri(self.path("prog.q"))])
        after = edited(text, changes[uri(self.path("prog.q"))]).split("\n")
        self.assertEqual((after[4], after[7]), ("int aid = 2;", "aid++; extra++;"))
        self.assertEqual(after[:4] + after[5:7] + after[8:], text.split("\n")[:4] + text.split("\n")[5:7] + text.split("\n")[8:])


class CommandLine(unittest.TestCase):
    def test_help_lists_every_option(self):
        done = subprocess.run([DRUXLS, "--help"], capture_output=True, text=True, timeout=20)
        self.assertEqual(done.returncode, 0)
        for option in ("--stdio", "--help", "--version"):
            self.assertIn("  " + option + " ", done.stdout)


if __name__ == "__main__":
    DRUXLS = os.path.abspath(sys.argv.pop(1))
    FAKE_CLANGD = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
