#!/usr/bin/env python3
"""The conventions every translated text table keeps, checked over every text of every table:
the same placeholders as English, the product and tool names untouched, patterns and flags
kept, the menu-bar line breaks, French spacing, full-width punctuation in Japanese and
Chinese, and exactly the texts that read as in English."""

import json
import os
import re
import sys
import unittest

TABLES = sys.argv[1]
TRANSLATED = ["de", "es", "fr", "ja", "ko", "zh", "zh_TW"]
PARENT = {"zh_TW": "zh"}
PLACEHOLDER = re.compile(r"\{([A-Za-z_][A-Za-z0-9_]*)\}")

# The keys whose text is the English text, besides "bisync" in every language.
SAME_AS_ENGLISH = {
    "de": {"status"},
    "es": {"error", "general", "manual", "bytes"},
    "fr": {"version", "performance", "diagnostics", "minutes", "type", "message",
           "interfacesAndNotifications", "schedulingMinute", "actions", "destination", "source"},
    "ja": {"ok"},
    "ko": set(),
    "zh": set(),
    "zh_TW": set(),
}

# The nine texts that name the product; the Chinese start-minimized subtitle leaves it out.
PRODUCT_KEYS = ["databaseFolderSubtitle", "resetAppMessage", "resetAppTitle", "stopRcloneOnAppExitSubtitle",
                "startMinimizedSubtitle", "launchAtLoginSubtitle", "autoMountDescriptionTooltipMsg",
                "duplicateNamesFoundMessage", "duplicateNamesAskToRename"]

# Texts given with half-width punctuation in the Japanese and Chinese tables. The job name's
# hint lists the characters a name may hold, "(" and ")" among them, as they are typed.
HALF_WIDTH_GIVEN = {
    "ja": {"apiCallError", "differIdenticalFiles", "sureToDelete", "allowedCharacters"},
    "zh": {"sureToDelete", "allowedCharacters"},
    "zh_TW": {"sureToDelete", "allowedCharacters"},
}

# Japanese confirms the deletion of a job without naming it.
OMITTED_PLACEHOLDERS = {("ja", "confirmDeleteThisJob"): {"name"}}

# File names, patterns and command-line flags that stay as they are in English.
LITERAL = re.compile(r"--[a-z][a-z-]*|\*\.[a-z]+|/?\.git/\*?|\b[\w-]+\.(?:txt|db|conf)\b|\b\d+y\d+d\d+h\d+m\d+s\b"
                     r"|a-z A-Z 0-9 - _ \( \)|MacFUSE/FUSE-T|WinFSP|AppData")
LATIN_NAMES = ["CLI", "API", "Synology", "NAS"]
SIMPLIFIED_ONLY = set("这个们为发网连线开关数据项传输时间选择删载远务录设动运启认确请读写径夹户码锁级试检测态帮")
CJK = "\u3040-\u30ff\u3400-\u9fff"


def load(locale):
    with open(os.path.join(TABLES, f"app_{locale}.json"), encoding="utf-8") as f:
        return json.load(f)


def forms(value):
    """The texts of one message: one text, or its plural forms by name."""
    if isinstance(value, dict):
        return {form: value[form] for form in ("zero", "one", "other")}
    return {"": value}


class TranslationsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.english = load("en")
        cls.english_messages = {key: forms(decl if "plural" in decl else decl["text"])
                                for key, decl in cls.english["messages"].items()}
        cls.own = {locale: load(locale) for locale in TRANSLATED}
        cls.texts = {}
        cls.messages = {}
        for locale in TRANSLATED:
            chain = [locale] + ([PARENT[locale]] if locale in PARENT else [])
            cls.texts[locale] = {key: next(cls.own[c]["texts"][key] for c in chain if key in cls.own[c]["texts"])
                                 for key in cls.english["texts"]}
            cls.messages[locale] = {key: forms(next(cls.own[c]["messages"][key] for c in chain
                                                    if key in cls.own[c]["messages"]))
                                    for key in cls.english["messages"]}

    def all_texts(self, locale):
        """(key, text) of every plain text and every message form, as the locale answers them."""
        rows = list(self.texts[locale].items())
        for key, texts in self.messages[locale].items():
            rows += [(key, text) for text in texts.values()]
        return rows

    def test_placeholders_as_in_english(self):
        for locale in TRANSLATED:
            for key, english in self.english_messages.items():
                for form, text in self.messages[locale][key].items():
                    with self.subTest(locale=locale, key=key, form=form):
                        expected = set(PLACEHOLDER.findall(english[form]))
                        expected -= OMITTED_PLACEHOLDERS.get((locale, key), set())
                        self.assertEqual(set(PLACEHOLDER.findall(text)), expected)

    def test_only_the_named_texts_read_as_in_english(self):
        for locale in TRANSLATED:
            same = {key for key, text in self.texts[locale].items() if text == self.english["texts"][key]}
            self.assertEqual(same, SAME_AS_ENGLISH[locale] | {"bisync"}, locale)

    def test_product_name_kept(self):
        for locale in TRANSLATED:
            for key in PRODUCT_KEYS:
                with self.subTest(locale=locale, key=key):
                    left_out = locale in ("zh", "zh_TW") and key == "startMinimizedSubtitle"
                    # The database subtitle names the product through its file, nimbara.db.
                    self.assertEqual("nimbara" in self.texts[locale][key].lower(), not left_out)
            self.assertIn("nimbara.db", self.texts[locale]["databaseFolderSubtitle"])

    def test_tool_names_in_latin_script(self):
        for locale in TRANSLATED:
            for key, english in self.english["texts"].items():
                text = self.texts[locale][key]
                with self.subTest(locale=locale, key=key):
                    if "rclone" in english.lower():
                        self.assertIn("rclone", text.lower())
                    for name in LATIN_NAMES:
                        if re.search(rf"\b{name}\b", english):
                            self.assertRegex(text, rf"\b{name}\b")
                    if re.search(r"\bAlias\b", english):
                        alias = {"zh": "别名", "zh_TW": "別名"}.get(locale, "Alias")
                        self.assertIn(alias, text)
                        if locale in ("zh", "zh_TW"):
                            self.assertNotIn("Alias", text)

    def test_patterns_and_flags_kept(self):
        for locale in TRANSLATED:
            for key, text in self.all_texts(locale):
                english = self.english["texts"].get(key)
                sources = [english] if english is not None else list(self.english_messages[key].values())
                for literal in {m.group(0) for source in sources for m in LITERAL.finditer(source)}:
                    with self.subTest(locale=locale, key=key, literal=literal):
                        self.assertIn(literal, text)
            self.assertEqual(self.texts[locale]["fileNameOrFileExtensionTooltip"].count("\n"), 3, locale)

    def test_menu_bar_line_breaks(self):
        given = {"de": "Neues\nRemote", "es": "Nuevo\nremoto", "fr": "Nouveau\ndistant"}
        for locale in TRANSLATED:
            for key in (k for k in self.english["texts"] if k.endswith("MenuBar")):
                with self.subTest(locale=locale, key=key):
                    if key == "newRemoteMenuBar" and locale in given:
                        self.assertEqual(self.texts[locale][key], given[locale])
                    else:
                        self.assertNotIn("\n", self.texts[locale][key])

    def test_french_blank_before_colon_and_question_mark(self):
        for key, text in self.all_texts("fr"):
            with self.subTest(key=key, text=text):
                self.assertIsNone(re.search(r"\S[?!;]|[^\s\d]:", text))

    def test_full_width_punctuation_in_japanese_and_chinese(self):
        for locale in ("ja", "zh", "zh_TW"):
            for key, text in self.all_texts(locale):
                if key in HALF_WIDTH_GIVEN[locale]:
                    continue
                with self.subTest(locale=locale, key=key, text=text):
                    self.assertNotRegex(text, r"[?!()]")
                    self.assertNotRegex(text, r"(?<!\d):|:(?!\d)")
                    self.assertNotRegex(text, rf"[{CJK}][.,;]")

    def test_japanese_counters_follow_the_number(self):
        for key, text in self.all_texts("ja"):
            with self.subTest(key=key, text=text):
                self.assertNotRegex(text, r"\d[ \u3000](?:つ|個|件|回|か月|ファイル|フォルダー)")

    def test_traditional_chinese(self):
        zh = self.texts["zh"]
        for key in ("add", "cancel", "save", "stop", "warning", "version", "yesterday"):
            self.assertNotIn(key, self.own["zh_TW"]["texts"])
            self.assertEqual(self.texts["zh_TW"][key], zh[key])
        self.assertNotIn("completedSyncFromTo", self.own["zh_TW"]["messages"])
        for key, text in self.all_texts("zh_TW"):
            with self.subTest(key=key, text=text):
                self.assertFalse(SIMPLIFIED_ONLY & set(text))
        # A traditional text of its own is a text that differs from the simplified one
        # ("Bi-sync" reads the same in every language).
        for key, text in self.own["zh_TW"]["texts"].items():
            if key != "bisync":
                self.assertNotEqual(text, zh[key], key)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=1)
