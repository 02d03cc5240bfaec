#!/usr/bin/env python3
"""Fails when a source of the application includes a header of a layer above its own.

The application's folders stand in layers, each using only those beneath it:

    6  main.cpp
    5  capture/      the self-check, driving everything below (its own library, ZelvoSelfCheck)
    4  shell/        process start, windows, tray, QML registration
    3  presenters/   one per page, and the window-wide state the views share
    2  model/        the view-model
    1  kit/ platform/   look and feel; the desktop's services (kit and platform never use each other)
    0  support/      coroutine tasks and other plumbing

An include is resolved as the compiler resolves it (the including file's folder, the application's
folder and each of its layer folders, then the core's folder), so a bare "AppModel.h" counts as
model/ too. The core (no Qt) must never reach the application. Each failure names the file, the
line and the layers.

Usage: check_layers.py [--self-test]
"""
import re
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
APP = "ZelvoRirEdarede"
CORE = "ZelvoCore"
LAYERS = {"support": 0, "kit": 1, "platform": 1, "model": 2, "presenters": 3, "shell": 4, "capture": 5, "": 6}
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.M)
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp"}


def app_folder(path: Path, root: Path):
    """The layer folder of a file of the application ("" for its top folder), None elsewhere."""
    try:
        rel = path.relative_to(root / APP)
    except ValueError:
        return None
    return rel.parts[0] if len(rel.parts) > 1 else ""


def resolve(include: str, including: Path, root: Path):
    app = root / APP
    dirs = [including.parent]
    if app_folder(including, root) is not None:
        dirs += [app] + [app / name for name in LAYERS if name]
    dirs.append(root / CORE)
    for d in dirs:
        candidate = d / include
        if candidate.is_file():
            return candidate.resolve()
    return None


def sources(root: Path):
    for top in (APP, CORE):
        for path in sorted((root / top).rglob("*")):
            if path.suffix in SOURCE_SUFFIXES and path.is_file():
                yield path.resolve()


def check(root: Path):
    root = root.resolve()
    failures = []
    for path in sources(root):
        text = path.read_text(encoding="utf-8", errors="replace")
        source_folder = app_folder(path, root)
        for match in INCLUDE.finditer(text):
            target = resolve(match.group(1), path, root)
            if target is None:
                continue
            line = text.count("\n", 0, match.start()) + 1
            where = f"{path.relative_to(root)}:{line}: includes {match.group(1)}"
            target_folder = app_folder(target, root)
            if source_folder is None:
                if target_folder is not None:
                    failures.append(f"{where}: the core must not use the application")
                continue
            if target_folder is None or target_folder == source_folder:
                continue
            if source_folder not in LAYERS or target_folder not in LAYERS:
                failures.append(f"{where}: folder without a layer (add it to LAYERS in {Path(__file__).name})")
                continue
            if LAYERS[target_folder] >= LAYERS[source_folder]:
                failures.append(f"{where}: {target_folder or 'the top folder'} (layer {LAYERS[target_folder]}) "
                                f"is not beneath {source_folder or 'the top folder'} (layer {LAYERS[source_folder]})")
    return failures


def self_test():
    cases = [
        ("model/A.cpp", '#include "kit/B.h"\n', "kit/B.h", False),
        ("model/A.cpp", '#include "B.h"\n', "presenters/B.h", True),
        ("kit/A.h", '#include "platform/B.h"\n', "platform/B.h", True),
        ("shell/A.cpp", '#include "capture/B.h"\n', "capture/B.h", True),
        ("main.cpp", '#include "capture/B.h"\n', "capture/B.h", False),
        ("presenters/A.cpp", '#include "B.h"\n', "presenters/B.h", False),
        ("gadgets/A.cpp", '#include "kit/B.h"\n', "kit/B.h", True),
    ]
    bad = 0
    for source, text, header, should_fail in cases:
        with tempfile.TemporaryDirectory() as tmp:
            root = Path(tmp)
            for rel, body in ((f"{APP}/{source}", text), (f"{APP}/{header}", "#pragma once\n")):
                (root / rel).parent.mkdir(parents=True, exist_ok=True)
                (root / rel).write_text(body)
            (root / CORE).mkdir()
            failed = bool(check(root))
            if failed != should_fail:
                bad += 1
                print(f"self-test: {source} including {header}: expected {'a failure' if should_fail else 'none'}")
    with tempfile.TemporaryDirectory() as tmp:
        root = Path(tmp)
        (root / APP / "model").mkdir(parents=True)
        (root / APP / "model" / "M.h").write_text("#pragma once\n")
        (root / CORE).mkdir()
        (root / CORE / "C.cpp").write_text('#include "../ZelvoRirEdarede/model/M.h"\n')
        if not check(root):
            bad += 1
            print("self-test: the core reaching the application passed")
    return 1 if bad else 0


def main():
    if "--self-test" in sys.argv[1:]:
        return self_test()
    failures = check(ROOT)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
