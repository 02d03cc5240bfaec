#!/usr/bin/env python3
"""Adds or replaces texts in every translation table.

Usage: add_i18n.py FILE
FILE is a JSON object: source key -> {language code -> translation}. A key must name all 12
languages; "#one" variants are separate keys naming only the languages that use them. New keys
are appended in the order of FILE, existing keys keep their place. Run check_i18n.py afterwards.
"""
import json
import sys
from pathlib import Path

TABLE_DIR = Path(__file__).resolve().parent.parent / "resources" / "i18n"


def main(path):
    entries = json.loads(Path(path).read_text(encoding="utf-8"))
    tables = {}
    for key, translations in entries.items():
        for lang, text in translations.items():
            if lang not in tables:
                table_path = TABLE_DIR / f"{lang}.json"
                if not table_path.exists():
                    sys.exit(f"no table {table_path.name}")
                tables[lang] = json.loads(table_path.read_text(encoding="utf-8"))
            tables[lang][key] = text
    for lang, table in tables.items():
        (TABLE_DIR / f"{lang}.json").write_text(
            json.dumps(table, ensure_ascii=False, indent=2) + "\n", encoding="utf-8")
    print(f"{len(entries)} keys written to {len(tables)} tables")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
