#!/usr/bin/env python3
"""Checks the translation tables in resources/i18n against each other and against the code.

Every table must be a flat JSON object of strings, hold the same base keys as
the others, keep exactly the placeholders of its key, and carry "#one" plural
variants only where its language uses them.

Every key the code looks up (scripts/i18n_sources.py: L, Lp, templateOf in C++,
qsTr, Tr.key, Tr.count in QML, and Chinese literals held in variables) must be
in every table. A key looked up with a count needs a "#one" variant in each
language whose rule consults one, unless that language's text reads the same
for one (recorded in scripts/i18n_one_invariant.json after review).

Usage: check_i18n.py [--keys FILE] [--no-code]
FILE lists further base keys, one per line, that every table must hold.
--no-code skips the scan of the code (tables only).
"""
import json
import re
import sys
from pathlib import Path

import i18n_sources

ROOT = Path(__file__).resolve().parent.parent
TABLE_DIR = ROOT / "resources" / "i18n"

LANGS = ["zh-Hant", "en", "fr", "de", "hi", "id", "it", "ja", "ko",
         "pt-BR", "es-419", "es-ES"]
# Languages whose lookup ever consults a "#one" variant, and for which counts.
ONE_RULE = {"en": "1", "de": "1", "it": "1", "es-419": "1", "es-ES": "1",
            "fr": "0-1", "hi": "0-1", "pt-BR": "0-1"}
HAN_ALLOWED = {"zh-Hant", "ja"}
PLACEHOLDER = re.compile(r"\{(\d+)\}")
HAN = re.compile(r"[\u4e00-\u9fff]")


def placeholders(text):
    return set(PLACEHOLDER.findall(text))


def load(path, errors):
    def no_duplicates(pairs):
        seen = {}
        for k, v in pairs:
            if k in seen:
                errors.append(f"{path.name}: duplicate key {k!r}")
            seen[k] = v
        return seen

    raw = path.read_bytes()
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError as e:
        errors.append(f"{path.name}: not valid UTF-8 ({e})")
        return None
    try:
        table = json.loads(text, object_pairs_hook=no_duplicates)
    except json.JSONDecodeError as e:
        errors.append(f"{path.name}: not valid JSON ({e})")
        return None
    if not isinstance(table, dict):
        errors.append(f"{path.name}: top level is not an object")
        return None
    for k, v in table.items():
        if not isinstance(v, str):
            errors.append(f"{path.name}: value of {k!r} is not a string")
    return table


def check_entry(lang, key, value, errors):
    base = key[:-4] if key.endswith("#one") else key
    source = base.split("#", 1)[0]
    if not value.strip():
        errors.append(f"{lang}: empty value for {key!r}")
        return
    want, got = placeholders(source), placeholders(value)
    if key.endswith("#one") and ONE_RULE.get(lang) == "1" and got == want - {"0"}:
        # Count is exactly 1 here, so the number may be written out.
        if "1" not in value:
            errors.append(f"{lang}: {key!r} drops {{0}} without writing 1")
    elif want != got:
        errors.append(f"{lang}: placeholders of {key!r} are {sorted(got)}, expected {sorted(want)}")
    if lang not in HAN_ALLOWED and HAN.search(value):
        errors.append(f"{lang}: untranslated Chinese in {key!r}: {value!r}")
    if source.startswith(" ") != value.startswith(" "):
        errors.append(f"{lang}: leading blank of {key!r} not kept")


INVARIANT_FILE = ROOT / "scripts" / "i18n_one_invariant.json"


def check_code(tables, errors):
    """Keys the code uses against the tables; returns the number of keys found in the code."""
    uses = i18n_sources.scan_sources(ROOT)
    by_key = {}
    for use in uses:
        by_key.setdefault(use.key, []).append(use)
    invariant = {}
    if INVARIANT_FILE.exists():
        invariant = {lang: set(keys) for lang, keys in
                     json.loads(INVARIANT_FILE.read_text(encoding="utf-8")).items()}
    for key, key_uses in sorted(by_key.items()):
        first = key_uses[0]
        where = f"{first.path}:{first.line}"
        lacking = [lang for lang, table in tables.items() if key not in table]
        if lacking:
            hint = "" if first.via != "literal" else \
                f" (a text held in a variable; if it is never shown, mark its line \"{i18n_sources.MARKER}\")"
            langs = "all tables" if len(lacking) == len(tables) else ", ".join(lacking)
            errors.append(f"{where}: key {key!r} used in the code is missing from {langs}{hint}")
            continue
        if not any(u.plural for u in key_uses):
            continue
        plural_use = next(u for u in key_uses if u.plural)
        for lang, table in tables.items():
            if lang in ONE_RULE and key + "#one" not in table and key not in invariant.get(lang, set()):
                errors.append(
                    f"{plural_use.path}:{plural_use.line}: {lang}: {key!r} is looked up with a count but has no "
                    f"\"#one\" variant (add one, or list the key under {lang!r} in {INVARIANT_FILE.name} when "
                    f"{table[key]!r} reads the same for one)")
    for lang, keys in invariant.items():
        if lang not in ONE_RULE:
            errors.append(f"{INVARIANT_FILE.name}: {lang} never uses \"#one\" variants")
        for key in sorted(keys):
            if key + "#one" in tables.get(lang, {}):
                errors.append(f"{INVARIANT_FILE.name}: {lang}: {key!r} has a \"#one\" variant after all")
    return len(by_key)


def main(argv):
    errors = []
    expected = None
    scan_code = True
    args = argv[1:]
    while args:
        if args[0] == "--keys" and len(args) >= 2:
            lines = Path(args[1]).read_text(encoding="utf-8").split("\n")
            expected = {line for line in lines if line}
            args = args[2:]
        elif args[0] == "--no-code":
            scan_code = False
            args = args[1:]
        else:
            print(__doc__)
            return 2

    tables = {}
    for lang in LANGS:
        path = TABLE_DIR / f"{lang}.json"
        if not path.exists():
            errors.append(f"{lang}: missing {path}")
            continue
        table = load(path, errors)
        if table is not None:
            tables[lang] = table
    extra = {p.stem for p in TABLE_DIR.glob("*.json")} - set(LANGS)
    for name in sorted(extra):
        errors.append(f"unexpected table {name}.json")

    base_sets = {}
    for lang, table in tables.items():
        base = {k for k in table if not k.endswith("#one")}
        base_sets[lang] = base
        for k, v in table.items():
            if isinstance(v, str):
                check_entry(lang, k, v, errors)
            if k.endswith("#one"):
                if lang not in ONE_RULE:
                    errors.append(f"{lang}: never uses plural variants but has {k!r}")
                if k[:-4] not in table:
                    errors.append(f"{lang}: {k!r} has no plain key")

    reference = set().union(*base_sets.values()) if base_sets else set()
    for k in sorted((expected or set()) - reference):
        errors.append(f"all tables: missing key {k!r}")
    for lang, base in base_sets.items():
        for k in sorted(reference - base):
            errors.append(f"{lang}: missing key {k!r} (present in another table)")

    code_keys = check_code(tables, errors) if scan_code and tables else 0

    for e in errors:
        print(e)
    if not errors:
        counts = ", ".join(
            f"{lang} {sum(k.endswith('#one') for k in t)}" for lang, t in tables.items())
        print(f"OK: {len(reference)} base keys in {len(tables)} tables, {code_keys} used in the code; "
              f"#one keys: {counts}")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
