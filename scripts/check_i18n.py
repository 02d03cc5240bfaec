#!/usr/bin/env python3
"""Checks the translation tables in resources/i18n.

Every table must be a flat JSON object of strings, hold the same base keys as
the others, keep exactly the placeholders of its key, and carry "#one" plural
variants only where its language uses them.

Usage: check_i18n.py [--keys FILE]
FILE lists base keys, one per line, that every table must hold
(scripts/i18n_core_keys.txt holds those of the core library).
"""
import json
import re
import sys
from pathlib import Path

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


def main(argv):
    errors = []
    expected = None
    if len(argv) == 3 and argv[1] == "--keys":
        lines = Path(argv[2]).read_text(encoding="utf-8").split("\n")
        expected = {line for line in lines if line}
    elif len(argv) != 1:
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

    for e in errors:
        print(e)
    if not errors:
        counts = ", ".join(
            f"{lang} {sum(k.endswith('#one') for k in t)}" for lang, t in tables.items())
        print(f"OK: {len(reference)} base keys in {len(tables)} tables; #one keys: {counts}")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
