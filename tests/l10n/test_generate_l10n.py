#!/usr/bin/env python3
"""The text-table generator: the real tables pass; a missing key, a stray or foreign
placeholder, an unknown key and a broken plural are refused with a line naming them."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

GENERATOR = sys.argv[1]
TABLES = sys.argv[2]


class GeneratorTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        for name in os.listdir(TABLES):
            shutil.copy(os.path.join(TABLES, name), self.folder)

    def tearDown(self):
        shutil.rmtree(self.folder)

    def edit(self, locale, change):
        path = os.path.join(self.folder, f"app_{locale}.json")
        with open(path, encoding="utf-8") as f:
            table = json.load(f)
        change(table)
        with open(path, "w", encoding="utf-8") as f:
            json.dump(table, f, ensure_ascii=False)

    def run_generator(self, *extra):
        output = os.path.join(self.folder, "out")
        return subprocess.run([sys.executable, GENERATOR, "--tables", self.folder, "--output", output, *extra],
                              capture_output=True, text=True)

    def assertRefused(self, fragment, *extra):
        result = self.run_generator(*extra)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn(fragment, result.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.folder, "out")))

    def test_real_tables_generate(self):
        result = self.run_generator()
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(os.path.join(self.folder, "out", "applocalizationstables.cpp"), encoding="utf-8") as f:
            source = f.read()
        self.assertIn("QString AppLocalizations::nFiles(qint64 count) const", source)

    def test_real_tables_are_complete(self):
        result = self.run_generator("--complete", "all")
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_translated_tables_complete_only_when_asked(self):
        self.edit("de", lambda t: t["texts"].pop("about"))
        self.edit("fr", lambda t: t["messages"].pop("jobError"))
        self.assertEqual(self.run_generator().returncode, 0)
        shutil.rmtree(os.path.join(self.folder, "out"))
        self.assertRefused("app_de.json: missing about", "--complete", "de")
        self.assertRefused("app_fr.json: missing jobError", "--complete", "all")

    def test_traditional_chinese_counts_simplified_texts(self):
        def fill(table, source):
            table["texts"] = dict(source["texts"])
            table["messages"] = {k: (v["text"] if "text" in v else {f: v[f] for f in ("zero", "one", "other")})
                                 for k, v in source["messages"].items()}
        with open(os.path.join(self.folder, "app_en.json"), encoding="utf-8") as f:
            english = json.load(f)
        self.edit("zh", lambda table: fill(table, english))
        self.assertEqual(self.run_generator("--complete", "zh", "zh_TW").returncode, 0)

    def test_key_english_lacks(self):
        self.edit("de", lambda t: t["texts"].update({"abuot": "Über"}))
        self.assertRefused("app_de.json: key 'abuot' is not in the English table")

    def test_english_key_removed_from_a_complete_table(self):
        self.edit("en", lambda t: t["texts"].pop("about"))
        self.edit("de", lambda t: t["texts"].update({"about": "Über"}))
        self.assertRefused("key 'about' is not in the English table")

    def test_placeholder_not_a_parameter(self):
        self.edit("de", lambda t: t["messages"].update({"jobStartedMessage": "Auftrag {title} gestartet."}))
        self.assertRefused("app_de.json: jobStartedMessage: placeholder {title} is not one of {name}")

    def test_placeholder_in_plain_text(self):
        self.edit("ja", lambda t: t["texts"].update({"mount": "{count} マウント"}))
        self.assertRefused("app_ja.json: mount: placeholder {count} in a text without parameters")

    def test_stray_brace(self):
        self.edit("ko", lambda t: t["messages"].update({"historyOfJobName": "{name 의 이력"}))
        self.assertRefused("app_ko.json: historyOfJobName: a brace that is not part of a placeholder")

    def test_plural_without_its_forms(self):
        self.edit("fr", lambda t: t["messages"].update({"nFiles": "{count} fichiers"}))
        self.assertRefused("app_fr.json: nFiles: a plural message needs the forms zero, one and other")

    def test_missing_table(self):
        os.remove(os.path.join(self.folder, "app_es.json"))
        self.assertRefused("app_es.json: cannot be read")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=1)
