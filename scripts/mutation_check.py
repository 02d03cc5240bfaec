#!/usr/bin/env python3
"""Plants small faults, one at a time, in the code that deletes, moves or rewrites the user's files,
and tells which of them the core tests notice.

Each mutant of the table (scripts/mutants.py) changes one line, found by its exact text in its file:
when the code moved on and the line is no longer there (or is there twice without an anchor that
tells which), the mutant is reported as no longer applying, never planted elsewhere. A mutant is
planted in a scratch copy of the checkout (BUILD/src), the core tests are built there incrementally
(BUILD/build: a plain build with ccache, so only the mutated file compiles again) and run:
first the tests of the mutated code, then, when they all pass, the rest of the suite. A mutant is
caught when a test fails (or times out), missed when the whole suite passes. Mutants marked
equivalent (no behaviour a test could see changes; the table says why) are not run unless asked.

The mutated test binary runs only inside a sandbox: a private mount namespace in which
the whole file system is read-only but for the scratch build folder and fresh, empty /tmp, /var/tmp
(folders of BUILD/sandbox, emptied before every run, on the same file system as usual) and /dev/shm;
HOME is a folder of that /tmp. What a run leaves running there is ended after it. A planted fault in a deletion path can therefore never
reach a real file, whatever a test asks of it. This needs root (unshare); nothing runs without it.

Usage: mutation_check.py [--only ID,...] [--file PATH...] [--from ID] [--list [--at REV]] [--summary]
                         [--equivalent] [--no-baseline] [--tests-at REV] [--tree REV] [--build-dir DIR]
                         [--jobs N] [--report FILE]
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(Path(__file__).resolve().parent))
from mutants import FOCUS, MUTANTS  # noqa: E402

# A hung test counts as caught after this long (each wait inside a test scales by 4 as usual).
TEST_TIMEOUT = 240


def run(cmd, cwd=None, env=None, capture=True):
    return subprocess.run(cmd, cwd=cwd, env=env, text=True, errors="replace",
                          stdout=subprocess.PIPE if capture else None,
                          stderr=subprocess.STDOUT if capture else None)


# ---- the table -----------------------------------------------------------------------------------

def locate(mutant, lines):
    """The index of the mutant's line in `lines`, or a reason why it does not apply."""
    def exact(text):
        return [i for i, line in enumerate(lines) if line.strip() == text]

    start = 0
    if mutant.get("anchor"):
        anchors = exact(mutant["anchor"])
        if len(anchors) != 1:
            return None, "anchor line " + ("missing" if not anchors else "found %d times" % len(anchors))
        start = anchors[0] + 1
    hits = [i for i in exact(mutant["line"]) if i >= start]
    if not hits:
        return None, "line missing"
    if len(hits) > 1 and not mutant.get("anchor"):
        return None, "line found %d times and no anchor tells which" % len(hits)
    return hits[0], None


def mutated_text(mutant, text):
    lines = text.split("\n")
    index, problem = locate(mutant, lines)
    if problem:
        return None, None, problem
    original = lines[index]
    indent = original[: len(original) - len(original.lstrip())]
    lines[index] = indent + mutant["to"]
    return "\n".join(lines), index + 1, None


_CHECKOUT = []


def checkout_files():
    if not _CHECKOUT:
        out = run(["git", "ls-files", "-co", "--exclude-standard", "-z"], cwd=ROOT).stdout
        _CHECKOUT.extend(f for f in out.split("\0") if f and (ROOT / f).is_file())
    return _CHECKOUT


def find_moved(rel, under):
    """Where a file of the table is now: its path, or, when that is gone (the sources were moved
    into other folders), the one file of the checkout under `under` with its base name.
    (path or None, the reason when None)."""
    if (ROOT / rel).is_file():
        return rel, None
    name = Path(rel).name
    same = sorted(f for f in checkout_files() if f.startswith(under + "/") and Path(f).name == name)
    if len(same) == 1:
        return same[0], None
    return None, "file missing" if not same else "file missing, %d files named %s" % (len(same), name)


def place_files(mutants):
    """Sets each mutant's `path` (where its file is now) and `moved` (its file found by its base
    name), or `missing` (why its file cannot be found)."""
    for m in mutants:
        path, problem = find_moved(m["file"], m["file"].split("/")[0])
        m["path"], m["moved"], m["missing"] = path, bool(path and path != m["file"]), problem


def focus_of(mutant):
    """The test files run first for the mutant: its own, or those of its file (also found by the
    file's base name when the table's key names where it was)."""
    if mutant.get("focus"):
        return mutant["focus"]
    for key in (mutant["file"], mutant.get("path")):
        if key in FOCUS:
            return FOCUS[key]
    name = Path(mutant.get("path") or mutant["file"]).name
    keys = [k for k in FOCUS if Path(k).name == name]
    return FOCUS[keys[0]] if len(keys) == 1 else []


def mutant_text(mutant, root, rev=None):
    """The mutated text of the mutant's file below `root` (or as it is at the revision `rev`), the
    line's number, or why it does not apply."""
    if rev:
        data = file_at(rev, mutant["file"])
        if data is None:
            return None, None, "file missing at " + rev
        return mutated_text(mutant, data.decode("utf-8"))
    if not mutant.get("path"):
        return None, None, mutant.get("missing") or "file missing"
    return mutated_text(mutant, (root / mutant["path"]).read_text(encoding="utf-8"))


def status_of_problem(mutant, problem):
    """A mutant whose line is not there: pending while its code is rewritten elsewhere, else gone."""
    if mutant.get("pending") and problem.startswith(("line missing", "anchor line missing")):
        return "pending", "written against branch %s; its code is not in this checkout yet" % mutant["pending"]
    return "no longer applies", problem


def check_table():
    problems = []
    ids = set()
    for m in MUTANTS:
        for key in ("id", "file", "line", "to", "what"):
            if not m.get(key):
                problems.append("%s: no %s" % (m.get("id", "?"), key))
        if m["id"] in ids:
            problems.append("%s: id used twice" % m["id"])
        ids.add(m["id"])
        if m["line"] == m["to"]:
            problems.append("%s: changes nothing" % m["id"])
    return problems


# ---- the scratch copy ----------------------------------------------------------------------------

def file_at(rev, rel):
    result = subprocess.run(["git", "show", "%s:%s" % (rev, rel)], cwd=ROOT, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL)
    return result.stdout if result.returncode == 0 else None


def sync_copy(src, tests_at=None, tree=None):
    """Makes `src` hold exactly the checkout's files (the tests as they were at `tests_at`, a
    revision, when given; every file as it is at `tree` when given). Only files whose bytes differ
    are written (with a fresh time, so the build sees them); the others keep their times and are
    not compiled again."""
    wanted = {}
    if not tree:
        for rel in checkout_files():
            if tests_at and rel.startswith("tests/"):
                continue
            wanted[rel] = ROOT / rel
    for rev, under in ((tree, []), (tests_at, ["tests"])):
        if rev:
            listed = run(["git", "ls-tree", "-r", "-z", "--name-only", rev, "--"] + under, cwd=ROOT).stdout
            for rel in listed.split("\0"):
                if rel:
                    wanted[rel] = rev
    written = 0
    for rel in sorted(wanted):
        source, target = wanted[rel], src / rel
        data = source.read_bytes() if isinstance(source, Path) else file_at(source, rel)
        if data is None:
            continue
        if target.is_file() and not target.is_symlink() and target.read_bytes() == data:
            continue
        target.parent.mkdir(parents=True, exist_ok=True)
        if target.is_symlink() or target.exists():
            target.unlink()
        target.write_bytes(data)
        if isinstance(source, Path):
            shutil.copymode(source, target)
        written += 1
    for path in sorted(src.rglob("*"), reverse=True):
        rel = path.relative_to(src).as_posix()
        if path.is_file() and rel not in wanted:
            path.unlink()
        elif path.is_dir() and not any(path.iterdir()):
            path.rmdir()
    return written


def configure(src, build, jobs):
    if (build / "build.ninja").is_file():
        return True
    cmd = ["cmake", "-S", str(src), "-B", str(build), "-G", "Ninja",
           "-DCMAKE_CXX_COMPILER_LAUNCHER=ccache", "-DCMAKE_UNITY_BUILD=OFF",
           "-DZELVO_BUILD_APP=OFF", "-DZELVO_BUILD_BENCH=OFF", "-DZELVO_SANITIZE=OFF",
           "-DZELVO_TEST_TIMEOUT=%d" % TEST_TIMEOUT,
           # The test list is read when the tests run, inside the sandbox, not at build time.
           "-DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST"]
    result = run(cmd, env=build_env())
    if result.returncode != 0:
        print(result.stdout[-4000:])
    return result.returncode == 0


def build_env():
    # Sources are compiled under their absolute names: a test that finds its fixtures beside its
    # own source (__FILE__) would look in the wrong place where ccache made the paths relative.
    return dict(os.environ, CCACHE_BASEDIR="")


def build_tests(build, jobs):
    result = run(["nice", "cmake", "--build", str(build), "-j", str(jobs), "--target", "zelvo_core_tests"],
                 env=build_env())
    return result.returncode == 0, result.stdout


# ---- running the tests in the sandbox ------------------------------------------------------------

SANDBOX = r'''
set -e
rm -rf "$MUT_SANDBOX"
mkdir -p "$MUT_SANDBOX/tmp" "$MUT_SANDBOX/var-tmp"
chmod 1777 "$MUT_SANDBOX/tmp" "$MUT_SANDBOX/var-tmp"
mount --bind "$MUT_BUILD" "$MUT_BUILD"
mount --bind "$MUT_SANDBOX/tmp" /tmp
mount --bind "$MUT_SANDBOX/var-tmp" /var/tmp
mount -t tmpfs -o mode=1777 tmpfs /dev/shm
mount -o remount,bind,ro /
mkdir -p /tmp/home
readlink /proc/self/ns/mnt > "$MUT_BUILD/sandbox.ns"
cd "$MUT_BUILD"
exec "$@"
'''


def sandbox_env(build):
    env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "ZELVO_"))}
    env.update({"HOME": "/tmp/home", "TMPDIR": "/tmp", "MUT_BUILD": str(build),
                "MUT_SANDBOX": str(build.parent / "sandbox"), "LANGUAGE": "zh_CN"})
    return env


def in_sandbox(build, argv):
    return ["unshare", "--mount", "--propagation", "private", "sh", "-c", SANDBOX, "sandbox"] + argv


def end_stragglers(build):
    """Kills what a run left behind in the sandbox (a child a test started and never ended): the
    processes whose mount namespace is the sandbox's, which only the run's own processes have."""
    marker = build / "sandbox.ns"
    try:
        ns = marker.read_text().strip()
        marker.unlink()
    except OSError:
        return
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            if os.readlink(entry / "ns" / "mnt") == ns:
                os.kill(int(entry.name), 9)
        except OSError:
            pass


RESULT_LINE = re.compile(r"Test\s+#\d+: (\S+) \.*\s*(\*\*\*)?(.*?)\s+([\d.]+) sec")
# Tests that take longer than this run after the quick tests of the mutated code.
SLOW_SECONDS = 15


def ctest(build, jobs, names=None):
    """Runs CTest in the sandbox (only `names` when given), stopping at the first failure.
    (failed tests, {passed test: seconds}, output)."""
    argv = ["ctest", "-j", str(jobs), "--stop-on-failure", "--output-on-failure"]
    if names is not None:
        argv += ["-R", "^(%s)$" % "|".join(re.escape(n) for n in sorted(names))]
    result = run(in_sandbox(build, argv), env=sandbox_env(build))
    end_stragglers(build)
    failed, passed = [], {}
    for match in RESULT_LINE.finditer(result.stdout):
        name, verdict = match.group(1), match.group(3).strip()
        if verdict == "Passed":
            passed[name] = float(match.group(4))
        elif verdict and verdict != "Not Run" and "Disabled" not in verdict:
            failed.append(name + ("" if verdict == "Failed" else " (%s)" % verdict))
    if result.returncode != 0 and not failed:
        failed.append("ctest exited with %d" % result.returncode)
    return failed, passed, result.stdout


def list_tests(build):
    result = run(in_sandbox(build, ["ctest", "-N"]), env=sandbox_env(build))
    end_stragglers(build)
    return re.findall(r"^\s*Test\s+#\d+: (\S+)\s*$", result.stdout, re.M)


def suites_of(test_files):
    names = set()
    for rel in test_files:
        found, _ = find_moved("tests/core/" + rel, "tests")
        path = ROOT / found if found else None
        if path:
            text = path.read_text(encoding="utf-8", errors="replace")
            names.update(re.findall(r"^\s*(?:TEST|TEST_F|TEST_P|TYPED_TEST)\(\s*(\w+)\s*,", text, re.M))
    return names


def in_suites(name, suites):
    # "Suite.Test", or "Prefix/Suite.Test/Param" for a parameterised test.
    core = name.split("/")[1] if name.count("/") >= 1 and "." not in name.split("/")[0] else name
    return core.split(".")[0] in suites


def stages(mutant, timings):
    """The tests to run, in three groups: the quick tests of the mutated code, its slow ones, the rest."""
    suites = suites_of(focus_of(mutant))
    focus = {n for n in timings if in_suites(n, suites)}
    quick = {n for n in focus if timings[n] <= SLOW_SECONDS}
    return [("focus", quick), ("focus, slow", focus - quick), ("suite", set(timings) - focus)]


# ---- one mutant ----------------------------------------------------------------------------------

def try_mutant(mutant, src, build, jobs, timings):
    if not mutant.get("path"):
        return {"status": "no longer applies", "detail": mutant.get("missing") or "file missing"}
    path = src / mutant["path"]
    original = path.read_bytes()
    text, line, problem = mutated_text(mutant, original.decode("utf-8"))
    if problem:
        status, detail = status_of_problem(mutant, problem)
        return {"status": status, "detail": detail}
    path.write_text(text, encoding="utf-8")
    started = time.time()
    try:
        ok, log = build_tests(build, jobs)
        if not ok:
            errors = [l for l in log.splitlines() if "error" in l][:3]
            return {"status": "does not build", "line": line, "detail": " | ".join(errors)}
        failed, passed, stage, flaky = [], 0, "", []
        for stage, names in stages(mutant, timings):
            while names and not failed:
                failed, ran, _ = ctest(build, jobs, names)
                passed += len(ran)
                names = names - set(ran)
                # A failure counts when it comes again: a test that fails at times on a loaded
                # machine is noted and the rest of the group runs without it.
                for test in list(failed):
                    name = test.split(" (")[0]
                    if name in timings and not ctest(build, jobs, {name})[0]:
                        failed.remove(test)
                        flaky.append(name)
                        names.discard(name)
                if not failed and not ran:
                    break
            if failed:
                break
        status = "caught" if failed else "missed"
        return {"status": status, "line": line, "failed": failed, "stage": stage, "passed": passed,
                "flaky": flaky, "seconds": round(time.time() - started)}
    finally:
        # Written back with a fresh time: the build compiles the file again (ccache has it).
        path.write_bytes(original)


def summary(latest_file, rev=None):
    latest = json.loads(latest_file.read_text()) if latest_file.is_file() else {}
    counts = {}
    print("| mutant | file:line | the fault | result |")
    print("|---|---|---|---|")
    for m in MUTANTS:
        r = latest.get(m["id"])
        _, line, problem = mutant_text(m, ROOT, rev)
        if problem:
            status, how = status_of_problem(m, problem)
        elif m.get("equivalent"):
            status, how = "equivalent", m["equivalent"]
        elif not r or r["status"] not in ("caught", "missed"):
            status, how = "not run", r and r.get("detail", r["status"]) or ""
        else:
            status = r["status"]
            how = ", ".join(r.get("failed", [])) if status == "caught" else ""
        counts[status] = counts.get(status, 0) + 1
        short = (m["path"] or m["file"]).replace("ZelvoCore/", "")
        print("| %s | %s:%s | %s | %s%s |" % (m["id"], short, line or "?", m["what"], status,
                                           how and ": " + how.replace("|", "/") or ""))
    caught, missed = counts.get("caught", 0), counts.get("missed", 0)
    print()
    print(", ".join("%d %s" % (n, st) for st, n in sorted(counts.items())))
    if caught + missed:
        print("caught %d of %d non-equivalent mutants: %.1f %%" % (caught, caught + missed,
                                                                 100.0 * caught / (caught + missed)))
    return 0


# ---- main ----------------------------------------------------------------------------------------

def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--only", help="comma-separated mutant ids")
    parser.add_argument("--file", nargs="*", default=[], help="only the mutants of these files")
    parser.add_argument("--from", dest="start", metavar="ID", help="start at this mutant of the table")
    parser.add_argument("--list", action="store_true", help="list the mutants and whether each applies")
    parser.add_argument("--at", metavar="REV", help="with --list: whether each applies to the files as they are at REV")
    parser.add_argument("--summary", action="store_true",
                        help="print the latest result of every mutant of the table as a Markdown table")
    parser.add_argument("--equivalent", action="store_true", help="run the mutants marked equivalent too")
    parser.add_argument("--no-baseline", action="store_true", help="skip the run of the unmutated suite")
    parser.add_argument("--tests-at", metavar="REV",
                        help="run the tests as they were at this revision (what they caught before)")
    parser.add_argument("--tree", metavar="REV",
                        help="plant the mutants in the files as they are at this revision (a branch whose "
                             "rewrite the pending mutants were written against), not in the checkout")
    parser.add_argument("--build-dir", help="the scratch copy and its build (default build-mutation, "
                                             "or build-mutation-REV with --tree)")
    parser.add_argument("--jobs", type=int, default=2, help="build and test jobs (default 2: the machine is shared)")
    parser.add_argument("--report", help="where to write the results as JSON (default BUILD/report.json)")
    args = parser.parse_args()

    problems = check_table()
    place_files(MUTANTS)
    if problems:
        print("\n".join(problems))
        return 2
    chosen = MUTANTS
    if args.only:
        wanted = set(args.only.split(","))
        unknown = wanted - {m["id"] for m in MUTANTS}
        if unknown:
            print("unknown mutants: " + ", ".join(sorted(unknown)))
            return 2
        chosen = [m for m in chosen if m["id"] in wanted]
    if args.start:
        ids = [m["id"] for m in chosen]
        if args.start not in ids:
            print("unknown mutant: " + args.start)
            return 2
        chosen = chosen[ids.index(args.start):]
    if args.file:
        chosen = [m for m in chosen if any(m["file"] == f or m["path"] == f or m["file"].endswith("/" + f) or
                                           Path(m["file"]).name == f for f in args.file)]
    moves = sorted({(m["file"], m["path"]) for m in MUTANTS if m["moved"]})
    for old, new in moves:
        print("moved: %s is now %s (update the table's path)" % (old, new))

    if not args.build_dir:
        args.build_dir = str(ROOT / ("build-mutation" + ("-" + re.sub(r"[^\w.-]", "_", args.tree) if args.tree else "")))
    if args.summary:
        return summary(Path(args.build_dir).resolve() / "latest.json", args.tree)
    if args.list:
        for m in chosen:
            _, line, problem = mutant_text(m, ROOT, args.at)
            where = "%s:%s" % (m["path"] or m["file"], line) if line else m["path"] or m["file"]
            state = problem and "%s (%s)" % status_of_problem(m, problem) or (
                "equivalent" if m.get("equivalent") else "")
            print("%-10s %-44s %s %s" % (m["id"], where, m["what"], state and "[%s]" % state))
        return 0

    if os.geteuid() != 0:
        print("the sandbox needs root (unshare); not run")
        return 2
    base = Path(args.build_dir).resolve()
    src, build = base / "src", base / "build"
    src.mkdir(parents=True, exist_ok=True)
    written = sync_copy(src, args.tests_at, args.tree)
    print("scratch copy: %s (%d files written)" % (src, written), flush=True)
    if not configure(src, build, args.jobs):
        print("configure failed")
        return 2
    ok, log = build_tests(build, args.jobs)
    if not ok:
        print(log[-4000:])
        print("the unmutated tests do not build")
        return 2
    timings_file = base / "timings.json"
    if not args.no_baseline or not timings_file.is_file():
        failed, passed, out = ctest(build, args.jobs)
        print("baseline: %d tests passed%s" % (len(passed), failed and ", FAILED: " + ", ".join(failed) or ""),
              flush=True)
        if failed:
            print(out[-6000:])
            return 2
        timings_file.write_text(json.dumps(passed, indent=0, sort_keys=True))
    # Every test there is now; one the last baseline did not time counts as quick.
    known = json.loads(timings_file.read_text())
    timings = {name: known.get(name, 0.0) for name in list_tests(build)}

    # The latest result of every mutant, kept across runs (a run of some mutants updates theirs).
    latest_file = base / ("latest.json" if not args.tests_at else "latest-%s.json" % args.tests_at)
    latest = json.loads(latest_file.read_text()) if latest_file.is_file() else {}
    results = []
    for m in chosen:
        if m.get("equivalent") and not args.equivalent:
            result = {"status": "equivalent", "detail": m["equivalent"]}
            _, line, problem = mutant_text(m, src)
            if problem:
                status, detail = status_of_problem(m, problem)
                result = {"status": status, "detail": detail}
            else:
                result["line"] = line
        else:
            result = try_mutant(m, src, build, args.jobs, timings)
        result.update({"id": m["id"], "file": m["path"] or m["file"], "what": m["what"], "from": m["line"], "to": m["to"]})
        results.append(result)
        latest[m["id"]] = dict(result, when=time.strftime("%Y-%m-%d %H:%M"))
        latest_file.write_text(json.dumps(latest, indent=1, ensure_ascii=False))
        caught_by = ", ".join(result.get("failed", [])[:3])
        if result.get("flaky"):
            caught_by += " (failed once, not again: %s)" % ", ".join(result["flaky"])
        print("%-10s %-18s %s:%s  %s%s" % (m["id"], result["status"], result["file"], result.get("line", "?"),
                                             m["what"], caught_by and "  <- " + caught_by or
                                             result.get("detail") and "  (%s)" % result["detail"] or ""),
              flush=True)
    ok, _ = build_tests(build, args.jobs)  # leaves the scratch build unmutated

    counts = {}
    for r in results:
        counts[r["status"]] = counts.get(r["status"], 0) + 1
    caught, missed = counts.get("caught", 0), counts.get("missed", 0)
    rate = 100.0 * caught / (caught + missed) if caught + missed else 0.0
    print("\n" + ", ".join("%d %s" % (n, s) for s, n in sorted(counts.items())))
    print("caught %d of %d non-equivalent mutants run: %.1f %%" % (caught, caught + missed, rate))
    for r in results:
        if r["status"] == "missed":
            print("MISSED %s %s:%s: %s" % (r["id"], r["file"], r.get("line"), r["what"]))
    pending = [r for r in results if r["status"] == "pending"]
    if pending:
        print("PENDING %d mutants written against a rewrite not in this checkout: %s" % (
            len(pending), ", ".join(r["id"] for r in pending)))
    for r in results:
        if r["status"] == "no longer applies":
            print("NO LONGER APPLIES %s %s: %s" % (r["id"], r["file"], r.get("detail")))
    for old, new in moves:
        print("MOVED %s -> %s: its mutants were planted there; update the table's path" % (old, new))
    report = Path(args.report) if args.report else base / "report.json"
    report.write_text(json.dumps({"when": time.strftime("%Y-%m-%d %H:%M"), "counts": counts,
                                  "moved": dict(moves),
                                  "rate": round(rate, 1), "results": results}, indent=1, ensure_ascii=False))
    print("report: %s" % report)
    return 1 if missed or counts.get("does not build") or counts.get("no longer applies") else 0


if __name__ == "__main__":
    sys.exit(main())
