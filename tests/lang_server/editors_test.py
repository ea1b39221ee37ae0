"""The editor set-ups of editors/: the VS Code extension's manifest is what its
packer and the editor require, its client script parses, and the other
configurations name druxls for the same file types.

Usage: editors_test.py"""
import json
import re
import os
import subprocess
import sys
import unittest

EDITORS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "editors")


class Editors(unittest.TestCase):
    def test_vscode_extension(self):
        folder = os.path.join(EDITORS, "vscode")
        with open(os.path.join(folder, "package.json")) as f:
            manifest = json.load(f)
        for field in ("name", "version", "publisher", "engines", "main", "license", "repository"):
            self.assertIn(field, manifest)
        self.assertRegex(manifest["version"], r"^\d+\.\d+\.\d+$")
        self.assertRegex(manifest["engines"]["vscode"], r"^\^\d+\.\d+\.\d+$")
        self.assertEqual(list(manifest["dependencies"]), ["vscode-languageclient"])
        languages = manifest["contributes"]["languages"]
        self.assertEqual([(l["id"], l["extensions"]) for l in languages], [("drux", [".q", ".qal", ".w", ".ch"])])
        for name in (manifest["main"], languages[0]["configuration"], "README.md"):
            self.assertTrue(os.path.isfile(os.path.join(folder, name)), name)
        with open(os.path.join(folder, languages[0]["configuration"])) as f:
            json.load(f)
        subprocess.run(["node", "--check", os.path.join(folder, manifest["main"])], check=True)

    def test_other_editors_start_druxls_for_the_same_files(self):
        with open(os.path.join(EDITORS, "helix", "languages.toml")) as f:
            helix = f.read()
        self.assertIn('file-types = ["q", "qal", "w", "ch"]', helix)
        self.assertIn('command = "druxls"', helix)
        if sys.version_info >= (3, 11):
            import tomllib
            parsed = tomllib.loads(helix)
            self.assertEqual(parsed["language"][0]["language-servers"], ["druxls"])
        with open(os.path.join(EDITORS, "emacs", "drux-mode.el")) as f:
            emacs = f.read()
        self.assertEqual(emacs.count("("), emacs.count(")"))
        self.assertIn("(drux-mode \"druxls\")", emacs)
        # Emacs's pattern for the sources (read from its Lisp string) as a Python one.
        lisp = re.search(r"'\(\"([^\"]*)\" \. drux-mode\)", emacs).group(1).replace("\\\\", "\\")
        pattern = lisp.replace("\\(", "(").replace("\\|", "|").replace("\\)", ")").replace("\\'", "$")
        for name, matched in [("a.q", True), ("a.qal", True), ("a.w", True), ("a.qw", False), ("a.web", False)]:
            self.assertEqual(bool(re.search(pattern, name)), matched, name)


if __name__ == "__main__":
    unittest.main(verbosity=2)
