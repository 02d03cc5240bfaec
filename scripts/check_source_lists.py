#!/usr/bin/env python3
"""Fails when a source file of the checkout is missing from the build's lists.

The build names its sources one by one, so a file added without a line in a CMakeLists.txt would be
left out unseen: a test or a view that never runs. Every C++ source, every QML file and every
header of the Qt targets (their meta-object code is made from the listed headers) must be named in
the CMakeLists.txt of its folder or of a folder above it, by its path from there.

Usage: check_source_lists.py
"""
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
# Folder -> the kinds of file that must be listed there.
RULES = [
    ("ZelvoCore", {".cpp"}),
    ("ZelvoRirEdarede", {".cpp", ".h", ".qml", ".js", ".svg", ".png"}),
    ("tests/core", {".cpp"}),
    ("tests/support", {".cpp"}),
    ("tests/app", {".cpp", ".h"}),
    ("bench", {".cpp"}),
]


def listed(path: Path, cache: dict):
    folder = path.parent
    while True:
        lists = folder / "CMakeLists.txt"
        if lists.is_file():
            text = cache.setdefault(lists, lists.read_text(encoding="utf-8"))
            rel = path.relative_to(folder).as_posix()
            if re.search(r'(^|[\s"(/])' + re.escape(rel) + r'($|[\s")])', text, re.M):
                return True
        if folder == ROOT:
            return False
        folder = folder.parent


def main():
    cache, missing = {}, []
    for top, suffixes in RULES:
        for path in sorted((ROOT / top).rglob("*")):
            if path.is_file() and path.suffix in suffixes and not listed(path, cache):
                missing.append(path.relative_to(ROOT).as_posix())
    for path in missing:
        print(f"{path}: not named in a CMakeLists.txt of its folder or above")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
