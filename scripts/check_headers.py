#!/usr/bin/env python3
"""Compiles every header of the project on its own, so that each includes what it uses.

A unity build compiles several sources as one, and one source's includes then cover a header that
forgot its own; a plain build (a packager's, an IDE's) stops there. Each header is compiled alone,
syntax only, with the flags of the target it belongs to, read from the build's
compile_commands.json (the build must be configured; no build step has to have run). Warnings count
as failures. A header that passed is checked again only when it, a file it includes or its flags
changed (the build folder keeps what passed), so a rebuild pays only for what changed. With --sources every source of the project is checked the same way, one by one, as a
plain build compiles it (slower: for changes to includes).

Usage: check_headers.py BUILD_DIR [--sources] [--jobs N] [PATH...]
  PATH: only these headers or sources (files or folders of the checkout).
"""
import argparse
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
# Where a file lives -> the target whose flags compile it; the first match wins.
OWNERS = [
    ("ZelvoCore/", "ZelvoCore"),
    ("ZelvoRirEdarede/capture/", "ZelvoSelfCheck"),
    ("ZelvoRirEdarede/", "ZelvoApp"),
    ("tests/core/", "zelvo_core_tests"),
    ("tests/app/", "zelvo_app_tests"),
    ("tests/support/", "zelvo_app_tests"),
    ("bench/app/", "FilesPagesBench"),
    ("bench/App", "AppModelLatencyBench"),
    # The junk benchmark alone also reads the tests' support folder.
    ("bench/JunkScanBench", "JunkScanBench"),
    ("bench/", "DeepScanBench"),
]
HEADER_SUFFIXES = (".h", ".hpp")
SOURCE_SUFFIXES = (".cpp",)
SKIP_OPTIONS_WITH_VALUE = {"-o", "-c", "-MT", "-MF", "-MQ"}
# A unity build may turn this off for the sources it batches; a header alone keeps it.
SKIP_OPTIONS = {"-MD", "-MMD", "-Wno-subobject-linkage"}


def target_of(command: str):
    match = re.search(r"CMakeFiles/([^/\s]+)\.dir/", command)
    return match.group(1) if match else None


def flags_of(arguments):
    """The compiler and its flags without the output and the input. A target's precompiled header
    stays: every source of that target is compiled after it, so its headers may rely on it too."""
    out = [arguments[0]]
    skip = False
    for arg in arguments[1:]:
        if skip:
            skip = False
            continue
        if arg in SKIP_OPTIONS_WITH_VALUE:
            skip = True
            continue
        if arg in SKIP_OPTIONS:
            continue
        out.append(arg)
    return out


def load_commands(build: Path):
    path = build / "compile_commands.json"
    if not path.is_file():
        sys.exit(f"{path} is missing: configure the build first")
    by_target, by_file = {}, {}
    for entry in json.loads(path.read_text()):
        arguments = entry.get("arguments") or shlex.split(entry["command"])
        target = target_of(" ".join(arguments))
        flags = flags_of(arguments)
        by_file[str(Path(entry["directory"], entry["file"]).resolve())] = (entry["directory"], flags)
        if target and target not in by_target:
            by_target[target] = (entry["directory"], flags)
    return by_target, by_file


def owner(rel: str):
    for prefix, target in OWNERS:
        if rel.startswith(prefix):
            return target
    return None


def files(paths, suffixes):
    roots = [Path(p).resolve() for p in paths] or [ROOT / p.split("/")[0] for p, _ in OWNERS]
    seen = set()
    for root in roots:
        found = [root] if root.is_file() else sorted(root.rglob("*"))
        for path in found:
            if path.suffix in suffixes and path.is_file() and path not in seen:
                seen.add(path)
                yield path


def stamp(files):
    """What decides a result: each file's size and modification time."""
    digest = hashlib.sha1()
    for name in files:
        try:
            st = os.stat(name)
            digest.update(f"{name}:{st.st_size}:{st.st_mtime_ns}\n".encode())
        except OSError:
            digest.update(f"{name}:gone\n".encode())
    return digest.hexdigest()


def read_deps(text: str):
    body = text.split(":", 1)[1] if ":" in text else ""
    return [part for part in body.replace("\\\n", " ").split() if part]


def check_one(path: Path, flags, directory, header: bool, passed: dict):
    key = str(path)
    flags_key = hashlib.sha1("\0".join(flags).encode()).hexdigest()
    known = passed.get(key)
    if known and known["flags"] == flags_key and known["stamp"] == stamp(known["deps"]):
        return path, True, "", known, False
    with tempfile.TemporaryDirectory() as tmp:
        deps_file = os.path.join(tmp, "deps.d")
        deps_flags = ["-MD", "-MF", deps_file, "-MT", "checked"]
        if header:
            # Through a one-line source, so the header's `#pragma once` is not the main file's.
            cmd = flags + deps_flags + ["-fsyntax-only", "-x", "c++", "-"]
            stdin = f'#include "{path}"\n'
        else:
            cmd = flags + deps_flags + ["-fsyntax-only", str(path)]
            stdin = None
        proc = subprocess.run(cmd, cwd=directory, input=stdin, capture_output=True, text=True)
        output = (proc.stdout + proc.stderr).strip()
        ok = proc.returncode == 0 and "warning:" not in output
        record = None
        if ok and os.path.exists(deps_file):
            deps = sorted(set(read_deps(Path(deps_file).read_text())) | {str(path)})
            record = {"flags": flags_key, "deps": deps, "stamp": stamp(deps)}
    return path, ok, output, record, True


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("paths", nargs="*")
    parser.add_argument("--sources", action="store_true")
    # The processors this process may run on: a run pinned to two of many cores starts two compilers.
    parser.add_argument("--jobs", type=int, default=len(os.sched_getaffinity(0)))
    args = parser.parse_intermixed_args()

    build = Path(args.build).resolve()
    by_target, by_file = load_commands(build)
    memory = build / ("sources-checked.json" if args.sources else "headers-checked.json")
    try:
        passed = json.loads(memory.read_text())
    except (OSError, ValueError):
        passed = {}
    jobs, failures = [], []
    suffixes = SOURCE_SUFFIXES if args.sources else HEADER_SUFFIXES
    for path in files(args.paths, suffixes):
        rel = path.relative_to(ROOT).as_posix()
        target = owner(rel)
        if target is None:
            continue
        found = by_file.get(str(path)) if args.sources else None
        found = found or by_target.get(target)
        if found is None:
            # The target is not part of this build (the application or the benchmarks left out).
            continue
        directory, flags = found
        jobs.append((path, flags, directory))

    started = time.monotonic()
    with ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        results = list(pool.map(lambda j: check_one(j[0], j[1], j[2], not args.sources, passed), jobs))
    for path, ok, _, record, _ in results:
        if ok and record:
            passed[str(path)] = record
        else:
            passed.pop(str(path), None)
    memory.write_text(json.dumps(passed))
    for path, ok, output, _, _ in results:
        if not ok:
            failures.append(path)
            print(f"--- {path.relative_to(ROOT)} does not compile on its own cleanly:\n{output}\n")
    kind = "sources" if args.sources else "headers"
    anew = sum(1 for result in results if result[4])
    print(f"{len(results) - len(failures)} of {len(results)} {kind} compile on their own "
          f"({anew} checked anew, the others unchanged since they passed; {time.monotonic() - started:.0f} s, "
          f"{args.jobs} jobs)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
