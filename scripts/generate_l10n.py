#!/usr/bin/env python3
"""Generates the text accessors of AppLocalizations from the text tables.

Reads one table per language (app_<locale>.json) from the tables folder and writes
  applocalizationsmembers.inc  the accessor declarations, included inside the class,
  applocalizationstables.cpp   the texts of every language and the message functions.

English (app_en.json) is the reference: it names every key, declares the parameters of each
message and holds every text. A translated table holds texts for some or all keys; a key
it lacks answers with the English text (zh_TW falls back to zh first). A table named with
--complete must answer every key.

The generator refuses (exit status 1, one line per fault on stderr):
  - a table missing or with the wrong "locale", a text that is not a string,
  - a key or message in a translated table that English does not have,
  - a placeholder that is not a parameter of its message, a placeholder in a plain text,
    a stray brace,
  - a plural message without its three forms,
  - a missing key in a table that must be complete.
"""

import argparse
import json
import os
import re
import sys

LOCALES = ["de", "en", "es", "fr", "ja", "ko", "zh", "zh_TW"]
REFERENCE = "en"
PARENT = {"zh_TW": "zh"}
PLURAL_FORMS = ("zero", "one", "other")
PARAMETER_TYPES = {"text": "const QString&", "integer": "qint64"}
CPP_KEYWORDS = {
    "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break",
    "case", "catch", "char", "char8_t", "char16_t", "char32_t", "class", "compl", "concept",
    "const", "consteval", "constexpr", "constinit", "const_cast", "continue", "co_await",
    "co_return", "co_yield", "decltype", "default", "delete", "do", "double", "dynamic_cast",
    "else", "enum", "explicit", "export", "extern", "false", "float", "for", "friend", "goto",
    "if", "import", "inline", "int", "long", "module", "mutable", "namespace", "new",
    "noexcept", "not", "not_eq", "nullptr", "operator", "or", "or_eq", "private", "protected",
    "public", "register", "reinterpret_cast", "requires", "return", "short", "signed",
    "sizeof", "static", "static_assert", "static_cast", "struct", "switch", "template", "this",
    "thread_local", "throw", "true", "try", "typedef", "typeid", "typename", "union",
    "unsigned", "using", "virtual", "void", "volatile", "wchar_t", "while", "xor", "xor_eq",
}
# Names the class itself uses.
RESERVED = {"of", "localeName", "isSupported", "supportedLocales", "text", "fill", "pluralForm"}

PLACEHOLDER = re.compile(r"\{([A-Za-z_][A-Za-z0-9_]*)\}")
IDENTIFIER = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")


class Faults:
    def __init__(self):
        self.lines = []

    def add(self, table, message):
        self.lines.append(f"{table}: {message}")


def placeholders(text):
    """The placeholder names of `text`, or None when a brace stands outside a placeholder."""
    rest = PLACEHOLDER.sub("", text)
    if "{" in rest or "}" in rest:
        return None
    return PLACEHOLDER.findall(text)


def check_text(faults, table, where, text, allowed):
    if not isinstance(text, str):
        faults.add(table, f"{where}: not a string")
        return
    names = placeholders(text)
    if names is None:
        faults.add(table, f"{where}: a brace that is not part of a placeholder")
        return
    for name in names:
        if name not in allowed:
            if allowed:
                faults.add(table, f"{where}: placeholder {{{name}}} is not one of "
                                  + ", ".join("{" + a + "}" for a in sorted(allowed)))
            else:
                faults.add(table, f"{where}: placeholder {{{name}}} in a text without parameters")


def load_table(faults, folder, locale):
    path = os.path.join(folder, f"app_{locale}.json")
    try:
        with open(path, encoding="utf-8") as f:
            table = json.load(f)
    except OSError as error:
        faults.add(f"app_{locale}.json", f"cannot be read: {error.strerror}")
        return None
    except json.JSONDecodeError as error:
        faults.add(f"app_{locale}.json", f"not valid JSON: {error}")
        return None
    name = f"app_{locale}.json"
    if not isinstance(table, dict) or table.get("locale") != locale:
        faults.add(name, f'"locale" must be "{locale}"')
        return None
    for section in ("texts", "messages"):
        if not isinstance(table.get(section, {}), dict):
            faults.add(name, f'"{section}" must be an object')
            return None
    return {"texts": table.get("texts", {}), "messages": table.get("messages", {})}


def read_reference(faults, table):
    """The keys and message declarations of the English table."""
    name = f"app_{REFERENCE}.json"
    texts = table["texts"]
    for key, text in texts.items():
        if not IDENTIFIER.match(key) or key in RESERVED:
            faults.add(name, f"key {key!r} cannot be an accessor name")
        check_text(faults, name, key, text, set())
    messages = {}
    for key, declaration in table["messages"].items():
        if not IDENTIFIER.match(key) or key in RESERVED or key in texts:
            faults.add(name, f"message {key!r} cannot be an accessor name")
            continue
        if not isinstance(declaration, dict) or not isinstance(declaration.get("parameters"), dict):
            faults.add(name, f"{key}: needs \"parameters\"")
            continue
        parameters = declaration["parameters"]
        for parameter, kind in parameters.items():
            if not IDENTIFIER.match(parameter) or parameter in CPP_KEYWORDS or kind not in PARAMETER_TYPES:
                faults.add(name, f"{key}: parameter {parameter!r} of type {kind!r}")
        fixed = declaration.get("fixed", {})
        if not isinstance(fixed, dict) or any(not isinstance(v, str) or k in parameters for k, v in fixed.items()):
            faults.add(name, f"{key}: \"fixed\" must map new names to texts")
            fixed = {}
        plural = declaration.get("plural")
        if plural is not None and parameters.get(plural) != "integer":
            faults.add(name, f"{key}: the plural parameter must be an integer parameter")
        messages[key] = {"parameters": parameters, "fixed": fixed, "plural": plural}
        forms = message_forms(faults, name, key, declaration if plural else declaration.get("text"),
                              plural is not None, set(parameters) | set(fixed))
        messages[key]["english"] = forms
    return messages


def message_forms(faults, table, key, value, plural, allowed):
    """The texts of one message in one table: one text, or the three plural forms."""
    if plural:
        if not isinstance(value, dict) or any(form not in value for form in PLURAL_FORMS):
            faults.add(table, f"{key}: a plural message needs the forms zero, one and other")
            return None
        for form in PLURAL_FORMS:
            check_text(faults, table, f"{key}.{form}", value[form], allowed)
        return [value[form] for form in PLURAL_FORMS]
    check_text(faults, table, key, value, allowed)
    return [value]


def resolve(tables, reference_texts, messages, complete, faults):
    """Every table's rows, with the fallback texts filled in, and the table rows' layout."""
    own = {}
    for locale in LOCALES:
        table = tables[locale]
        name = f"app_{locale}.json"
        rows = {}
        for key, text in table["texts"].items():
            if key not in reference_texts:
                faults.add(name, f"key {key!r} is not in the English table")
                continue
            if locale != REFERENCE:
                check_text(faults, name, key, text, set())
            rows[key] = [text]
        for key, value in table["messages"].items():
            if locale == REFERENCE:
                if key in messages and messages[key]["english"] is not None:
                    rows[key] = messages[key]["english"]
                continue
            if key not in messages:
                faults.add(name, f"message {key!r} is not in the English table")
                continue
            declaration = messages[key]
            allowed = set(declaration["parameters"]) | set(declaration["fixed"])
            forms = message_forms(faults, name, key, value, declaration["plural"] is not None, allowed)
            if forms is not None:
                rows[key] = forms
        own[locale] = rows

    keys = list(reference_texts) + list(messages)
    resolved = {}
    for locale in LOCALES:
        chain = [locale]
        while chain[-1] in PARENT:
            chain.append(PARENT[chain[-1]])
        if locale in complete:
            missing = [key for key in keys if not any(key in own[c] for c in chain)]
            if missing:
                faults.add(f"app_{locale}.json", "missing " + ", ".join(missing))
        chain.append(REFERENCE)
        resolved[locale] = {}
        for key in keys:
            for c in chain:
                if key in own[c]:
                    resolved[locale][key] = own[c][key]
                    break
    return keys, resolved


def cpp_string(text):
    out = []
    for ch in text:
        code = ord(ch)
        if ch == "\\":
            out.append("\\\\")
        elif ch == '"':
            out.append('\\"')
        elif ch == "\n":
            out.append("\\n")
        elif code < 0x20 or code == 0x7F:
            out.append(f"\\x{code:02x}\"u\"")
        elif code < 0x7F:
            out.append(ch)
        elif code <= 0xFFFF:
            out.append(f"\\u{code:04x}")
        else:
            out.append(f"\\U{code:08x}")
    return 'u"' + "".join(out) + '"'


def accessor(key):
    return key + "_" if key in CPP_KEYWORDS else key


HEADER = "// Generated by scripts/generate_l10n.py from resources/l10n; do not edit.\n"


def write_if_changed(path, content):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == content:
                return
    except OSError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(content)


def generate(output, reference_texts, messages, keys, resolved):
    row = {}
    index = 0
    for key in keys:
        row[key] = index
        index += 3 if key in messages and messages[key]["plural"] else 1
    row_count = index

    members = [HEADER]
    members.append(f"    static constexpr int kTextCount = {len(reference_texts)};\n")
    members.append(f"    static constexpr int kMessageCount = {len(messages)};\n\n")
    for key in reference_texts:
        members.append(f"    QString {accessor(key)}() const {{ return text({row[key]}); }}\n")
    members.append("\n")
    for key, declaration in messages.items():
        parameters = ", ".join(f"{PARAMETER_TYPES[kind]} {name}" for name, kind in declaration["parameters"].items())
        members.append(f"    QString {accessor(key)}({parameters}) const;\n")

    source = [HEADER, '#include "l10n/applocalizations.h"\n\n#include <iterator>\n\n']
    source.append("namespace {\n\n")
    for locale in LOCALES:
        source.append(f"// {locale}\nconstexpr QStringView k_{locale}[] = {{\n")
        for key in keys:
            for text in resolved[locale][key]:
                source.append(f"    {cpp_string(text)},\n")
        source.append("};\n")
        source.append(f"static_assert(std::size(k_{locale}) == {row_count});\n\n")
    source.append("} // namespace\n\n")
    source.append("const QStringView* const AppLocalizations::s_tables[] = {\n")
    for locale in LOCALES:
        source.append(f"    k_{locale},\n")
    source.append("};\n\n")
    source.append("const char* const AppLocalizations::s_localeNames[] = {\n")
    for locale in LOCALES:
        source.append(f'    "{locale}",\n')
    source.append("};\n")
    for key, declaration in messages.items():
        parameters = ", ".join(f"{PARAMETER_TYPES[kind]} {name}" for name, kind in declaration["parameters"].items())
        arguments = []
        for name, kind in declaration["parameters"].items():
            value = f"QString::number({name})" if kind == "integer" else name
            arguments.append(f'{{u"{name}", {value}}}')
        for name, text in declaration["fixed"].items():
            arguments.append(f'{{u"{name}", {cpp_string(text)}}}')
        source.append(f"\nQString AppLocalizations::{accessor(key)}({parameters}) const\n{{\n")
        if declaration["plural"]:
            target = f"{row[key]} + pluralForm({declaration['plural']})"
        else:
            target = f"{row[key]}"
        source.append(f"    return fill({target}, {{{', '.join(arguments)}}});\n}}\n")

    os.makedirs(output, exist_ok=True)
    write_if_changed(os.path.join(output, "applocalizationsmembers.inc"), "".join(members))
    write_if_changed(os.path.join(output, "applocalizationstables.cpp"), "".join(source))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tables", required=True, help="folder of the app_<locale>.json tables")
    parser.add_argument("--output", help="folder of the generated files (none: check only)")
    parser.add_argument("--complete", nargs="*", default=[], metavar="LOCALE",
                        help='translated tables that must answer every key ("all" for every table)')
    options = parser.parse_args()

    complete = set(LOCALES) if "all" in options.complete else set(options.complete)
    unknown = complete - set(LOCALES)
    if unknown:
        parser.error("unknown locale " + ", ".join(sorted(unknown)))

    faults = Faults()
    tables = {locale: load_table(faults, options.tables, locale) for locale in LOCALES}
    if any(table is None for table in tables.values()):
        sys.stderr.write("".join(f"text tables: {line}\n" for line in faults.lines))
        return 1
    messages = read_reference(faults, tables[REFERENCE])
    reference_texts = tables[REFERENCE]["texts"]
    keys, resolved = resolve(tables, reference_texts, messages, complete, faults)
    if faults.lines:
        sys.stderr.write("".join(f"text tables: {line}\n" for line in faults.lines))
        return 1
    if options.output:
        generate(options.output, reference_texts, messages, keys, resolved)
    return 0


if __name__ == "__main__":
    sys.exit(main())
