#!/usr/bin/env python3
"""Compiles every header of the project on its own, so that each includes what it uses.

A unity build compiles several sources as one, and one source's includes then cover a header that
forgot its own; a plain build (a packager's, an IDE's) stops there. Each header is compiled alone,
syntax only, with the flags of the target it belongs to, read from the build's
compile_commands.json (the build must be configured; no build step has to have run). Warnings count
as failures. With --sources every source of the project is checked the same way, one by one, as a
plain build compiles it; a source the build itself compiles alone (outside a unity batch) is left to
the build. With both (--all), a header that a source of its own target includes before anything
else is left to that source's check, which compiles it alone first.

What passed is remembered by the contents of every file the compile read (its dependency list:
the file itself, each header of the project, the generated ones and the system's, and a forced
precompiled header's list, which that list leaves out) and by its flags, with the checkout's and
the build's folders left out of both, so another clone of the same code, or a later run, checks
again only what a changed file could break. The memory lives in the user's cache ($XDG_CACHE_HOME
or ~/.cache, "zelvo-check-headers"; --memory FILE names another).

Usage: check_headers.py BUILD_DIR [--sources | --all] [--jobs N] [--memory FILE] [PATH...]
  --all: the headers, then the sources.
  PATH: only these headers or sources (files or folders of the checkout).
       check_headers.py --self-test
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
    # The junk and uninstaller benchmarks alone also read the tests' support folder.
    ("bench/JunkScanBench", "JunkScanBench"),
    ("bench/UninstallScanBench", "UninstallScanBench"),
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


class Places:
    """Paths and flags with the checkout's and the build's folders written as "<root>" and
    "<build>", so a memory made in one clone serves another."""

    def __init__(self, root: Path, build: Path):
        # The longer first: the build folder usually lies inside the checkout.
        self.prefixes = sorted([(str(build), "<build>"), (str(root), "<root>")], key=lambda p: -len(p[0]))

    def portable(self, text: str) -> str:
        for real, mark in self.prefixes:
            text = text.replace(real, mark)
        return text

    def local(self, text: str) -> str:
        for real, mark in self.prefixes:
            text = text.replace(mark, real)
        return text


class Contents:
    """Each file's content digest, read once per run."""

    def __init__(self):
        self.digests = {}

    def digest(self, name: str) -> str:
        if name not in self.digests:
            try:
                self.digests[name] = hashlib.sha1(Path(name).read_bytes()).hexdigest()
            except OSError:
                self.digests[name] = "gone"
        return self.digests[name]


def stamp(deps, places: Places, contents: Contents):
    """What decides a result: the content of each file the compile read, by its portable name."""
    digest = hashlib.sha1()
    for name in deps:
        digest.update(f"{name}:{contents.digest(places.local(name))}\n".encode())
    return digest.hexdigest()


def read_deps(text: str):
    body = text.split(":", 1)[1] if ":" in text else ""
    return [part for part in body.replace("\\\n", " ").split() if part]


def forced_includes(flags):
    return [flags[i + 1] for i, flag in enumerate(flags[:-1]) if flag == "-include"]


def include_dirs(flags, directory):
    dirs = []
    for i, flag in enumerate(flags):
        if flag in ("-I", "-isystem", "-iquote") and i + 1 < len(flags):
            dirs.append(flags[i + 1])
        elif flag.startswith("-I") and len(flag) > 2:
            dirs.append(flag[2:])
    return [Path(directory, d) for d in dirs]


FIRST_DIRECTIVE = re.compile(r'\s*#\s*(\w+)\s*(?:"([^"]+)")?')


def first_include(source: Path, flags, directory):
    """The project header a source includes before anything else, if it starts with one: the
    source's own check compiles that header alone as well (the forced includes come first in both)."""
    try:
        text = source.read_text(errors="replace")
    except OSError:
        return None
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    for line in text.splitlines():
        line = line.split("//", 1)[0]
        if not line.strip():
            continue
        match = FIRST_DIRECTIVE.match(line)
        if not match or match.group(1) != "include" or not match.group(2):
            return None
        for folder in [source.parent] + include_dirs(flags, directory):
            candidate = (folder / match.group(2)).resolve()
            if candidate.is_file():
                return candidate
        return None
    return None


# Records kept per file: a few, so branches that alternate do not check each other's files anew.
RECORDS_PER_FILE = 4


def remembered(records, flags_key: str, places: Places, contents: Contents):
    for record in records or []:
        if record.get("flags") == flags_key and record.get("stamp") == stamp(record.get("deps", []), places, contents):
            return record
    return None


def check_one(path: Path, flags, directory, header: bool, passed: dict, places: Places, contents: Contents):
    key = places.portable(str(path))
    flags_key = hashlib.sha1("\0".join(places.portable(f) for f in flags).encode()).hexdigest()
    known = remembered(passed.get(key), flags_key, places, contents)
    if known:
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
            # A precompiled header stands in for the list it was made from, which the list of
            # dependencies then leaves out: the list counts as read.
            forced = {str(Path(directory, name).resolve()) for name in forced_includes(flags)}
            read = {str(Path(directory, dep).resolve()) for dep in read_deps(Path(deps_file).read_text())} | {str(path)} | forced
            deps = sorted(places.portable(dep) for dep in read)
            # Read after the compile: a file changed meanwhile makes the record miss next time.
            record = {"flags": flags_key, "deps": deps, "stamp": stamp(deps, places, Contents())}
    return path, ok, output, record, True


def default_memory(sources: bool) -> Path:
    base = os.environ.get("XDG_CACHE_HOME", "")
    if not os.path.isabs(base):
        base = os.path.join(os.path.expanduser("~"), ".cache")
    return Path(base) / "zelvo-check-headers" / ("sources.json" if sources else "headers.json")


def load_memory(path: Path) -> dict:
    try:
        memory = json.loads(path.read_text())
        return memory if isinstance(memory, dict) else {}
    except (OSError, ValueError):
        return {}


def save_memory(path: Path, results, places: Places):
    """Adds this run's results to what the file holds now (another run may have written it
    meanwhile), through a temporary file renamed over it."""
    memory = load_memory(path)
    for checked, ok, _, record, _ in results:
        key = places.portable(str(checked))
        # A record holds for exactly the contents it names: a failure now leaves the others, which
        # no longer match, in place for a return to code that passed.
        if ok and record:
            records = [r for r in memory.get(key, []) if isinstance(r, dict) and r != record]
            memory[key] = [record] + records[: RECORDS_PER_FILE - 1]
    try:
        path.parent.mkdir(parents=True, exist_ok=True)
        with tempfile.NamedTemporaryFile("w", dir=path.parent, delete=False, suffix=".tmp") as out:
            json.dump(memory, out)
        os.replace(out.name, path)
    except OSError as error:
        print(f"(the memory {path} could not be written: {error})")


def self_test():
    """The memory on a small tree: a change to any file a source reads, its own text or not, has
    the source compiled again; what did not change, here or in a copy elsewhere, is not."""
    compiler = os.environ.get("CXX", "c++")
    failures = []

    def expect(what, result, checked, ok):
        if result[4] != checked or result[1] != ok:
            failures.append(f"{what}: {'checked' if result[4] else 'remembered'}, "
                            f"{'passed' if result[1] else 'failed'} {result[2]}".strip())

    with tempfile.TemporaryDirectory() as tmp:
        memory = {}

        def tree(root: Path):
            for folder in ("src", "include", "build/generated"):
                (root / folder).mkdir(parents=True, exist_ok=True)
            write(root / "src/names.h", "#pragma once\n#include <string>\n")
            # Reached through an include folder the compile names relative to the build folder.
            write(root / "include/limits.h", "#pragma once\nconstexpr int kLimit = 3;\n")
            write(root / "src/user.cpp", '#include "names.h"\n#include "limits.h"\n'
                  'std::string name() { return std::string(kLimit, forcedChar()); }\n')
            precompiled(root, "#pragma once\nconstexpr char forcedChar() { return 'x'; }\n")

        def write(path: Path, text: str):
            path.write_text(text)

        def precompiled(root: Path, text: str):
            # Forced in as a precompiled header, as the build does: the compile's list of what it
            # read then leaves the header out.
            write(root / "build/generated/forced.h", text)
            subprocess.run([compiler, "-std=c++20", "-x", "c++-header", "generated/forced.h", "-o", "generated/forced.h.gch"],
                           cwd=root / "build", capture_output=True)

        def run(root: Path):
            source = root / "src/user.cpp"
            flags = [compiler, "-std=c++20", f"-I{root}/src", "-I../include", "-include", "generated/forced.h", "-Winvalid-pch"]
            places = Places(root, root / "build")
            result = check_one(source, flags, str(root / "build"), False, memory, places, Contents())
            if result[1] and result[3]:
                key = places.portable(str(source))
                memory[key] = [result[3]] + [r for r in memory.get(key, []) if r != result[3]][: RECORDS_PER_FILE - 1]
            return result

        one, two = Path(tmp, "one"), Path(tmp, "two")
        tree(one)
        expect("a source that includes what it uses", run(one), True, True)
        expect("the same source unchanged", run(one), False, True)
        tree(two)
        expect("the same code in another folder", run(two), False, True)
        write(one / "src/names.h", "#pragma once\n")
        expect("a header that stopped including <string>", run(one), True, False)
        expect("the same broken header again", run(one), True, False)
        write(one / "src/names.h", "#pragma once\n#include <string>\n// a comment\n")
        expect("a header changed but still whole", run(one), True, True)
        write(one / "src/names.h", "#pragma once\n#include <string>\n")
        expect("a header back to what passed before", run(one), False, True)
        write(one / "include/limits.h", "#pragma once\n")
        expect("a header of a relative include folder that lost what the source uses", run(one), True, False)
        write(one / "include/limits.h", "#pragma once\nconstexpr int kLimit = 3;\n")
        expect("that header restored", run(one), False, True)
        precompiled(one, "#pragma once\n")
        expect("a forced include that lost what the source uses", run(one), True, False)

        # A source's first include is compiled alone with it; a later one, or one after code, is not.
        write(one / "src/first.cpp", "/* about */\n// more\n#include \"names.h\"\n#include <vector>\n")
        write(one / "src/later.cpp", "#include <vector>\n#include \"names.h\"\n")
        flags = [compiler, "-I../include"]
        if first_include(one / "src/first.cpp", flags, str(one / "build")) != (one / "src/names.h").resolve():
            failures.append("the first include of a source was not found")
        if first_include(one / "src/later.cpp", flags, str(one / "build")) is not None:
            failures.append("a source that starts with a system header was taken to cover a header")
        write(one / "src/other.cpp", '#include "limits.h"\n')
        if first_include(one / "src/other.cpp", flags, str(one / "build")) != (one / "include/limits.h").resolve():
            failures.append("a first include of an include folder was not found")
    for failure in failures:
        print(failure)
    print("self-test " + ("failed" if failures else "passed"))
    return 1 if failures else 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("paths", nargs="*")
    parser.add_argument("--sources", action="store_true")
    # Headers, then sources.
    parser.add_argument("--all", action="store_true")
    parser.add_argument("--memory", type=Path)
    # The processors this process may run on: a run pinned to two of many cores starts two compilers.
    parser.add_argument("--jobs", type=int, default=len(os.sched_getaffinity(0)))
    args = parser.parse_intermixed_args()

    build = Path(args.build).resolve()
    by_target, by_file = load_commands(build)
    places = Places(ROOT, build)
    contents = Contents()
    headers, sources, by_build, covered = plan(args, by_target, by_file)
    status = 0
    for kind, wanted, jobs, note in (
        ("headers", args.all or not args.sources, headers, f"{covered} more compiled as the first include of their own source"),
        ("sources", args.all or args.sources, sources, f"{by_build} more compiled alone by the build itself"),
    ):
        if not wanted:
            continue
        memory = args.memory
        if memory and args.all:
            memory = memory.with_suffix(f".{kind}.json")
        status |= check_kind(kind, jobs, note, args.jobs, places, contents, memory or default_memory(kind == "sources"))
    return status


def plan(args, by_target, by_file):
    """What this run compiles: (headers, sources, how many sources the build itself compiles alone,
    how many headers a source's check covers), each job (path, flags, directory).

    A source the build compiles alone (outside a unity batch) needs no check of its own. A header
    that a source of the same target includes before anything else is compiled alone by that
    source's compile, with the same flags; one named on the command line is checked all the same."""
    check_sources = args.all or args.sources
    sources, alone_in_build = [], []
    for path in files(args.paths, SOURCE_SUFFIXES) if check_sources else []:
        target = owner(path.relative_to(ROOT).as_posix())
        if target is None:
            continue
        if str(path) in by_file:
            alone_in_build.append(path)
        elif target in by_target:
            directory, flags = by_target[target]
            sources.append((path, flags, directory))

    # Every source that compiles a header alone this run or in the build, by the header.
    covering = {}
    everyone = [(path, flags, directory) for path, flags, directory in sources]
    for path in files([], SOURCE_SUFFIXES):
        if str(path) in by_file:
            directory, flags = by_file[str(path)]
            everyone.append((path, flags, directory))
    for path, flags, directory in everyone:
        header = first_include(path, flags, directory)
        target = owner(path.relative_to(ROOT).as_posix())
        if header and header.is_relative_to(ROOT) and owner(header.relative_to(ROOT).as_posix()) == target:
            covering[header] = path

    named = {Path(p).resolve() for p in args.paths if Path(p).is_file()}
    headers, covered = [], 0
    for path in files(args.paths, HEADER_SUFFIXES) if (args.all or not args.sources) else []:
        target = owner(path.relative_to(ROOT).as_posix())
        if target is None or target not in by_target:
            # The target is not part of this build (the application or the benchmarks left out).
            continue
        if path in covering and path not in named:
            covered += 1
            continue
        directory, flags = by_target[target]
        headers.append((path, flags, directory))
    return headers, sources, len(alone_in_build), covered


def check_kind(kind: str, jobs, note: str, workers: int, places: Places, contents: Contents, memory_path: Path):
    passed = load_memory(memory_path)
    failures = []
    started = time.monotonic()
    with ThreadPoolExecutor(max_workers=max(1, workers)) as pool:
        results = list(pool.map(lambda j: check_one(j[0], j[1], j[2], kind == "headers", passed, places, contents), jobs))
    save_memory(memory_path, results, places)
    for path, ok, output, _, _ in results:
        if not ok:
            failures.append(path)
            print(f"--- {path.relative_to(ROOT)} does not compile on its own cleanly:\n{output}\n")
    anew = sum(1 for result in results if result[4])
    print(f"{len(results) - len(failures)} of {len(results)} {kind} compile on their own "
          f"({anew} checked anew, the others unchanged since they passed, every file they read included; "
          f"{note}; {time.monotonic() - started:.0f} s, {workers} jobs)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
