#!/usr/bin/env python3
"""Fails when a source of the application or the core includes a header of a layer above its own.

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
model/ too. The core (no Qt) must never reach the application.

The core's folders stand in layers too, each using only those beneath it:

    6  junk/ files/ apps/ monitor/ update/   the subsystems (none uses another but through a seam)
    5  safety/     what every deletion passes
    4  store/      the program's own paths, settings and logs
    3  platform/   operating-system services, the home layout
    2  records/    the value records the subsystems share
    1  text/       Unicode, paths as text, the interface language, display formats
    0  base/       plain helpers

Every core file lies in one of these folders, and a core include names the folder from the core's
top ("safety/PathPolicy.h"), also within its own folder. A subsystem may include a header of another
only where SEAMS names it. Each failure names the file, the line and the layers.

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
CORE_LAYERS = {"base": 0, "text": 1, "records": 2, "platform": 3, "store": 4, "safety": 5,
               "junk": 6, "files": 6, "apps": 6, "monitor": 6, "update": 6}
# Headers of a subsystem that another subsystem may include (core path -> why). None so far.
SEAMS = {}
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.M)
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp"}


def folder_in(top: str, path: Path, root: Path):
    """The layer folder of a file below `top` ("" for that folder itself), None elsewhere."""
    try:
        rel = path.relative_to(root / top)
    except ValueError:
        return None
    return rel.parts[0] if len(rel.parts) > 1 else ""


def app_folder(path: Path, root: Path):
    return folder_in(APP, path, root)


def core_folder(path: Path, root: Path):
    return folder_in(CORE, path, root)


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


def check_core_include(where: str, include: str, path: Path, target: Path, root: Path, seams: dict):
    """The failure of one include of a core file of a core header, or None."""
    source_folder, target_folder = core_folder(path, root), core_folder(target, root)
    if (root / CORE / include).resolve() != target:
        return f"{where}: name the folder from the core's top ({target.relative_to(root / CORE).as_posix()})"
    if target_folder == source_folder:
        return None
    if target_folder not in CORE_LAYERS:
        return f"{where}: {target_folder or 'the top folder'} has no layer (add it to CORE_LAYERS in {Path(__file__).name})"
    if CORE_LAYERS[target_folder] < CORE_LAYERS[source_folder]:
        return None
    if CORE_LAYERS[target_folder] == CORE_LAYERS[source_folder] and include in seams:
        return None
    return (f"{where}: {target_folder}/ (layer {CORE_LAYERS[target_folder]}) is not beneath "
            f"{source_folder}/ (layer {CORE_LAYERS[source_folder]})")


def check(root: Path, seams: dict = SEAMS):
    root = root.resolve()
    failures = []
    for path in sources(root):
        text = path.read_text(encoding="utf-8", errors="replace")
        source_folder = app_folder(path, root)
        in_core = core_folder(path, root)
        if in_core is not None and in_core not in CORE_LAYERS:
            failures.append(f"{path.relative_to(root)}: "
                            + ("lies at the top of the core; put it in the folder of its layer" if in_core == ""
                               else f"{in_core}/ has no layer (add it to CORE_LAYERS in {Path(__file__).name})"))
            continue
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
                elif core_folder(target, root) is not None:
                    failure = check_core_include(where, match.group(1), path, target, root, seams)
                    if failure:
                        failures.append(failure)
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


def wrong_verdict(top: str, source: str, text: str, header: str, seams: dict, should_fail: bool):
    """1 when a tree of just `source` (with `text`) and `header` below `top` is not judged as expected."""
    with tempfile.TemporaryDirectory() as tmp:
        root = Path(tmp)
        for rel, body in ((f"{top}/{source}", text), (f"{top}/{header}", "#pragma once\n")):
            (root / rel).parent.mkdir(parents=True, exist_ok=True)
            (root / rel).write_text(body)
        for folder in (APP, CORE):
            (root / folder).mkdir(exist_ok=True)
        if bool(check(root, seams)) == should_fail:
            return 0
    print(f"self-test: {top}/{source} including {header}: expected {'a failure' if should_fail else 'none'}")
    return 1


def core_self_test():
    """Cases of the core: (source, its text, the header it includes, seams, whether it fails)."""
    cases = [
        ("safety/A.cpp", '#include "base/B.h"\n', "base/B.h", {}, False),
        ("platform/A.h", '#include "records/B.h"\n', "records/B.h", {}, False),
        ("junk/A.cpp", '#include "junk/B.h"\n', "junk/B.h", {}, False),
        ("base/A.cpp", '#include "safety/B.h"\n', "safety/B.h", {}, True),
        ("records/A.cpp", '#include "platform/B.h"\n', "platform/B.h", {}, True),
        ("text/A.cpp", '#include "base/B.h"\n', "base/B.h", {}, False),
        ("base/A.cpp", '#include "text/B.h"\n', "text/B.h", {}, True),
        ("junk/A.cpp", '#include "apps/B.h"\n', "apps/B.h", {}, True),
        ("junk/A.cpp", '#include "apps/B.h"\n', "apps/B.h", {"apps/B.h": "a seam"}, False),
        ("safety/A.cpp", '#include "apps/B.h"\n', "apps/B.h", {"apps/B.h": "a seam"}, True),
        ("junk/A.cpp", '#include "B.h"\n', "junk/B.h", {}, True),
        ("A.cpp", '#include "base/B.h"\n', "base/B.h", {}, True),
        ("gadgets/A.cpp", '#include "base/B.h"\n', "base/B.h", {}, True),
    ]
    return sum(wrong_verdict(CORE, source, text, header, seams, should_fail)
               for source, text, header, seams, should_fail in cases)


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
    bad = sum(wrong_verdict(APP, source, text, header, SEAMS, should_fail) for source, text, header, should_fail in cases)
    with tempfile.TemporaryDirectory() as tmp:
        root = Path(tmp)
        (root / APP / "model").mkdir(parents=True)
        (root / APP / "model" / "M.h").write_text("#pragma once\n")
        (root / CORE / "base").mkdir(parents=True)
        (root / CORE / "base" / "C.cpp").write_text('#include "../../ZelvoRirEdarede/model/M.h"\n')
        if not check(root):
            bad += 1
            print("self-test: the core reaching the application passed")
    bad += core_self_test()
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
