#!/usr/bin/env python3
"""Cuts the program's wiring one point at a time and reports the cuts no test notices.

A wiring point is a statement of production code that binds one part to another:
  connect    every connect(...) / QObject::connect(...) statement
  function   every statement that assigns a std::function member (x.f = ..., x->f = ...)
  virtual    every statement that calls a pure virtual function of a slice (*Slice.h): the work
             one folder asks of another, wherever the call stands

The script copies the sources into its own folder (default build-cuts/), wraps each point there
in `{ if (vtWired(ID)) <statement> }` (platform/os/WireCut.h, included by the changed files of
that copy only), builds once, and runs the tests with the environment variable VT_WIRE_CUTS naming
the cut ids. Group testing keeps the number of runs small: a group of cuts is run against the
tests that failed for its parent group; a group under which they all pass is unnoticed as a
whole, a failing group is split in two, and a single cut that fails is noticed. Tests that fail
without any cut are left out, and a test that fails for a single cut is run once more without
cuts before it counts.

The figures so far are kept in <build>/state.json after every test run: a run cut short resumes
where it stopped when started again with the same points (--fresh starts over), and --report
prints the figures kept.

Examples:
  python3 scripts/cut-wiring.py --list                       # the points, no build
  python3 scripts/cut-wiring.py --report                     # the figures so far
  python3 scripts/cut-wiring.py --folders transfer --targets transfer_tests --tests-of transfer_tests
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET
from dataclasses import dataclass

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PRODUCTION = ["app", "store", "orderlist", "download", "waybill", "ewaybill", "transfer", "printing",
              "editing", "printlib", "platform", "update"]
HELPER = "platform/os/WireCut.h"


@dataclass
class Point:
    id: int
    kind: str
    file: str  # relative to the source root
    line: int
    start: int  # offsets of the statement in the file
    end: int    # one past its ';'
    text: str
    returns: str = ""  # for "return call;": the call, whose type's default value a cut returns


# ---------------------------------------------------------------- scanning C++ text

def code_mask(src):
    """The text with comments and string/char literals blanked (same length), so that
    brackets and semicolons inside them are not seen."""
    out = list(src)
    i, n = 0, len(src)
    while i < n:
        c = src[i]
        if src.startswith("//", i):
            j = src.find("\n", i)
            j = n if j < 0 else j
            for k in range(i, j):
                out[k] = " "
            i = j
        elif src.startswith("/*", i):
            j = src.find("*/", i + 2)
            j = n if j < 0 else j + 2
            for k in range(i, j):
                if out[k] != "\n":
                    out[k] = " "
            i = j
        elif c == "R" and src.startswith('R"', i) and (i == 0 or not (src[i - 1].isalnum() or src[i - 1] == "_")):
            m = re.match(r'R"([^(\s]*)\(', src[i:])
            if not m:
                i += 1
                continue
            close = ")" + m.group(1) + '"'
            j = src.find(close, i + m.end())
            j = n if j < 0 else j + len(close)
            for k in range(i + 1, j):
                if out[k] != "\n":
                    out[k] = " "
            i = j
        elif c in "\"'":
            if c == "'" and i > 0 and src[i - 1].isalnum():
                i += 1  # digit separator 1'000
                continue
            j = i + 1
            while j < n and src[j] != c:
                j += 2 if src[j] == "\\" else 1
            for k in range(i + 1, min(j, n)):
                out[k] = " "
            i = j + 1
        else:
            i += 1
    return "".join(out)


def statement_end(mask, i):
    """Offset one past the ';' that ends the statement starting at i (brackets balanced)."""
    depth = 0
    n = len(mask)
    while i < n:
        c = mask[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth < 0:
                return -1
        elif c == ";" and depth == 0:
            return i + 1
        i += 1
    return -1


def matching_close(mask, i):
    """Offset of the bracket closing the one at i."""
    depth = 0
    for j in range(i, len(mask)):
        if mask[j] in "([{":
            depth += 1
        elif mask[j] in ")]}":
            depth -= 1
            if depth == 0:
                return j
    return -1


def matching_open(mask, j):
    depth = 0
    for i in range(j, -1, -1):
        if mask[i] in ")]}":
            depth += 1
        elif mask[i] in "([{":
            depth -= 1
            if depth == 0:
                return i
    return -1


CONTROL = re.compile(r"\b(if|for|while|switch)\s*$")


def starts_statement(mask, i):
    """True when a statement may start at i: after ';', '{', '}', 'else', 'do', a label, or the
    closing parenthesis of if/for/while."""
    j = i - 1
    while j >= 0 and mask[j].isspace():
        j -= 1
    if j < 0:
        return True
    c = mask[j]
    if c in ";{}":
        return True
    if c == ":" and j > 0 and mask[j - 1] != ":":
        line = mask[mask.rfind("\n", 0, j) + 1:j]
        return bool(re.match(r"\s*(case\b.*|default|public|private|protected)\s*$", line))
    if c == ")":
        o = matching_open(mask, j)
        return o >= 0 and bool(CONTROL.search(mask[:o]))
    return bool(re.search(r"\b(else|do)$", mask[:j + 1]))


def postfix_start(mask, i):
    """Start of the postfix chain (a->b().c::d) that ends just before i."""
    j = i
    while True:
        k = j - 1
        while k >= 0 and mask[k].isspace():
            k -= 1
        if k >= 1 and mask[k - 1:k + 1] in ("->", "::"):
            k -= 2
        elif k >= 0 and mask[k] == ".":
            k -= 1
        else:
            return j
        while k >= 0 and mask[k].isspace():
            k -= 1
        if k >= 0 and mask[k] in ")]":
            o = matching_open(mask, k)
            if o < 0:
                return j
            k = o - 1
            while k >= 0 and mask[k].isspace():
                k -= 1
        m = re.search(r"[A-Za-z_]\w*$", mask[:k + 1])
        if not m:
            return j
        j = m.start()


def line_of(src, offset):
    return src.count("\n", 0, offset) + 1


def one_line(text):
    return re.sub(r"\s+", " ", text).strip()[:140]


# ---------------------------------------------------------------- finding the points

def source_files(root, folders, exts):
    for folder in folders:
        base = os.path.join(root, folder)
        for dirpath, dirnames, files in os.walk(base):
            dirnames[:] = [d for d in dirnames if not d.startswith(".")]
            for f in sorted(files):
                if f.endswith(exts):
                    yield os.path.relpath(os.path.join(dirpath, f), root)


def function_members(root):
    """Names of std::function members declared in production headers."""
    aliases = set()
    decls = []
    for rel in source_files(root, PRODUCTION, (".h",)):
        mask = code_mask(open(os.path.join(root, rel), encoding="utf-8").read())
        for m in re.finditer(r"\busing\s+(\w+)\s*=\s*std::function\s*<", mask):
            aliases.add(m.group(1))
        decls.append(mask)
    names = set()
    for mask in decls:
        for m in re.finditer(r"std::function\s*<", mask):
            close = matching_angle(mask, m.end() - 1)
            if close < 0:
                continue
            after = re.match(r"\s*([A-Za-z_]\w*)\s*(=[^;]*)?;", mask[close + 1:])
            if after:
                names.add(after.group(1))
        for a in aliases:
            for m in re.finditer(r"(?<![\w:])%s\s+([A-Za-z_]\w*)\s*(=[^;]*)?;" % re.escape(a), mask):
                names.add(m.group(1))
    return names


def matching_angle(mask, i):
    depth = 0
    for j in range(i, len(mask)):
        if mask[j] == "<":
            depth += 1
        elif mask[j] == ">":
            depth -= 1
            if depth == 0:
                return j
        elif mask[j] in ";{}":
            return -1
    return -1


def pure_virtuals(root):
    """{name: folder} of the pure virtual functions the slices declare (headers *Slice.h)."""
    found = {}
    for rel in source_files(root, PRODUCTION, ("Slice.h",)):
        mask = code_mask(open(os.path.join(root, rel), encoding="utf-8").read())
        for m in re.finditer(r"\bvirtual\b[^;{}]*?\b([A-Za-z_]\w*)\s*\([^;{}]*\)[^;{}]*=\s*0\s*;", mask):
            found.setdefault(m.group(1), rel.split("/")[0])
    return found


def find_points(root, folders, kinds):
    members = function_members(root) if "function" in kinds else set()
    virtuals = pure_virtuals(root) if "virtual" in kinds else {}
    points = []
    skipped = []
    for rel in source_files(root, folders, (".cpp", ".h")):
        src = open(os.path.join(root, rel), encoding="utf-8").read()
        mask = code_mask(src)
        folder = rel.split("/")[0]
        taken = []

        def add(kind, start, at, returns=""):
            end = statement_end(mask, start)
            if end < 0 or not starts_statement(mask, start):
                skipped.append((kind, rel, line_of(src, at), one_line(src[start:start + 120])))
                return
            if any(s <= start < e for s, e in taken):
                return  # inside a point already wrapped (a connect inside a bound lambda)
            taken.append((start, end))
            points.append(Point(0, kind, rel, line_of(src, at), start, end, one_line(src[start:end]), returns))

        if "connect" in kinds:
            for m in re.finditer(r"(?<![\w.>:])(?:QObject::)?connect\s*\(", mask):
                add("connect", m.start(), m.start())
        if members:
            pattern = r"(?:\.|->)\s*(%s)\s*=(?!=)" % "|".join(sorted(map(re.escape, members)))
            for m in re.finditer(pattern, mask):
                add("function", postfix_start(mask, m.start(1)), m.start(1))
        if virtuals:
            pattern = r"(?<![\w~])(%s)\s*\(" % "|".join(sorted(map(re.escape, virtuals)))
            for m in re.finditer(pattern, mask):
                close = matching_close(mask, m.end() - 1)
                if close < 0:
                    continue
                rest = mask[close + 1:].lstrip()
                start = postfix_start(mask, m.start(1))
                before = mask[:start].rstrip()
                if before.endswith("::") or re.search(r"\b(void|bool|int|QString|override)\s*$", before):
                    continue  # a declaration or definition
                if re.search(r"\.\s*$", mask[:m.start(1)]):
                    continue  # slices are reached through pointers: x.name() is some other class
                if start == m.start(1) and not rest.startswith(";"):
                    continue  # a bare name that is not a call statement: a declaration
                if not rest.startswith(";"):
                    skipped.append(("virtual", rel, line_of(src, m.start(1)), one_line(src[start:close + 1])))
                    continue
                ret = re.search(r"\breturn\s*$", mask[:start])
                if ret:
                    add("virtual", ret.start(), m.start(1), returns=src[start:close + 1])
                else:
                    add("virtual", start, m.start(1))
    points.sort(key=lambda p: (p.file, p.start))
    for i, p in enumerate(points, 1):
        p.id = i
    return points, skipped


# ---------------------------------------------------------------- the cut build

def prepare_copy(points, build):
    """The sources copied to build/src with the points wrapped. Only files whose text changed are
    written, so a second run rebuilds only what changed."""
    src = os.path.join(os.path.abspath(build), "src")
    wanted = {}
    for dirpath, dirnames, files in os.walk(ROOT):
        rel_dir = os.path.relpath(dirpath, ROOT)
        if rel_dir == ".":
            dirnames[:] = [d for d in dirnames if not (d.startswith(".") or d.startswith("build"))]
        dirnames[:] = [d for d in dirnames if d != "__pycache__"]
        for f in files:
            rel = os.path.normpath(os.path.join(rel_dir, f))
            wanted[rel] = open(os.path.join(dirpath, f), "rb").read()
    by_file = {}
    for p in points:
        by_file.setdefault(p.file, []).append(p)
    for rel, ps in by_file.items():
        text = wanted[rel].decode("utf-8")
        for p in sorted(ps, key=lambda p: p.start, reverse=True):
            if p.returns:
                cut = "if (!vtWired(%d)) return decltype(%s)(); " % (p.id, p.returns)
            else:
                cut = "if (vtWired(%d)) " % p.id
            text = text[:p.start] + "{ " + cut + text[p.start:p.end] + " }" + text[p.end:]
        # Only the changed files get the switch, so every other file is the normal build's (and
        # comes from its compiler cache).
        text = '#define VT_WIRE_CUTS\n#include "%s"\n' % os.path.join(src, HELPER) + text
        wanted[rel] = text.encode("utf-8")
    for rel, data in wanted.items():
        path = os.path.join(src, rel)
        try:
            if open(path, "rb").read() == data:
                continue
        except OSError:
            os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        shutil.copymode(os.path.join(ROOT, rel), path)
    with open(os.path.join(build, "points.json"), "w", encoding="utf-8") as f:
        json.dump([p.__dict__ for p in points], f, ensure_ascii=False, indent=1)
    return src


def build_copy(src, targets, jobs):
    # Built as the normal build is, inside the copy: same options, same relative paths.
    out = os.path.join(src, "build")
    subprocess.run(["cmake", "-S", src, "-B", out, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                    "-DCMAKE_C_COMPILER_LAUNCHER=ccache", "-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"],
                   check=True, stdout=subprocess.DEVNULL)
    cmd = ["cmake", "--build", out, "-j%d" % jobs]
    for t in targets:
        cmd += ["--target", t]
    subprocess.run(cmd, check=True)
    return out


# ---------------------------------------------------------------- running tests

class Suite:
    def __init__(self, out, jobs, timeout, binaries, pattern):
        self.out, self.jobs, self.timeout = out, jobs, timeout
        listing = json.loads(subprocess.run(["ctest", "--show-only=json-v1"], cwd=out, check=True,
                                            capture_output=True, text=True).stdout)
        self.number = {}
        for n, t in enumerate(listing["tests"], 1):
            exe = (t.get("command") or [""])[0]
            if not exe or not os.path.exists(exe):
                continue
            if binaries and os.path.basename(exe) not in binaries:
                continue
            if pattern and not re.search(pattern, t["name"]):
                continue
            self.number[t["name"]] = n
        self.runs = 0

    def failing(self, tests, cuts):
        """The tests of `tests` that fail with the given cuts."""
        if not tests:
            return set()
        self.runs += 1
        env = dict(os.environ)
        env["VT_WIRE_CUTS"] = ",".join(map(str, sorted(cuts)))
        nums = ",".join(str(self.number[t]) for t in sorted(tests))
        with tempfile.NamedTemporaryFile(suffix=".xml", delete=False) as junit:
            report = junit.name
        subprocess.run(["ctest", "-I", "0,0,0," + nums, "-j%d" % self.jobs, "--timeout", str(self.timeout),
                        "--output-junit", report], cwd=self.out, env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        failed = set()
        try:
            for case in ET.parse(report).getroot().iter("testcase"):
                if case.get("status") not in ("run", "passed") or case.find("failure") is not None:
                    failed.add(case.get("name"))
        finally:
            os.unlink(report)
        return failed & set(tests)


def group_test(suite, state, log, save):
    """Splits the pending groups of state until none is left: a group under which no test fails is
    unnoticed, a single cut that fails is noticed (after the rerun without cuts). The state is
    saved after every run, so a run cut short keeps its figures and resumes where it stopped."""
    pending, noticed, unnoticed = state["pending"], state["noticed"], state["unnoticed"]
    while pending:
        group, candidates = pending[-1]
        failed = suite.failing(set(candidates), group)
        log("  %4d cuts against %4d tests: %d fail" % (len(group), len(candidates), len(failed)))
        children = []
        if not failed:
            unnoticed += group
        elif len(group) == 1:
            flaky = suite.failing(failed, [])
            suite.excluded |= flaky
            if failed - flaky:
                noticed[str(group[0])] = sorted(failed - flaky)
            else:
                unnoticed += group
        else:
            half = len(group) // 2
            children = [(group[:half], sorted(failed)), (group[half:], sorted(failed))]
        pending.pop()
        pending += children
        save()


def signature(points):
    return [[p.id, p.kind, p.file, p.line, p.text] for p in points]


def print_figures(state, kinds):
    points = [Point(i, kind, rel, line, 0, 0, text) for i, kind, rel, line, text in state["points"]]
    byid = {p.id: p for p in points}
    noticed = {int(i) for i in state["noticed"]}
    unnoticed = set(state["unnoticed"])
    print("%-9s %6s %6s %8s %10s %8s" % ("kind", "points", "cut", "noticed", "unnoticed", "pending"))
    for kind in kinds + ["all"]:
        ids = {p.id for p in points if kind in ("all", p.kind)}
        n, u = len(ids & noticed), len(ids & unnoticed)
        print("%-9s %6d %6d %8d %10d %8d" % (kind, len(ids), len(ids), n, u, len(ids) - n - u))
    print("test runs %d, seconds %d" % (state["runs"], state["seconds"]))
    flaky = set(state["excluded"]) - set(state["base"])
    if state["base"]:
        print("failing without cuts, left out: " + " ".join(sorted(state["base"])))
    if flaky:
        print("flaky tests met (failed again without cuts): " + " ".join(sorted(flaky)))
    print("unnoticed cuts:")
    for i in sorted(unnoticed):
        p = byid[i]
        print("  %s:%d  %s  %s" % (p.file, p.line, p.kind, p.text))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--folders", default=",".join(PRODUCTION), help="production folders whose points are cut")
    ap.add_argument("--kinds", default="connect,function,virtual",
                    help="kinds cut, one first group each in this order; kinds joined by + share one")
    ap.add_argument("--list", action="store_true", help="print the points found and stop")
    ap.add_argument("--build", default=os.path.join(ROOT, "build-cuts"), help="the script's own folder")
    ap.add_argument("--targets", default="", help="build targets (default: all)")
    ap.add_argument("--tests-of", default="", help="test binaries whose tests run (default: all built)")
    ap.add_argument("--tests", default="", help="regular expression of test names to run")
    ap.add_argument("--jobs", type=int, default=3, help="tests run at once; the build uses at most 4")
    ap.add_argument("--timeout", type=int, default=600, help="seconds one test may take")
    ap.add_argument("--state", default="", help="where the figures so far are kept (default: <build>/state.json)")
    ap.add_argument("--fresh", action="store_true", help="start over instead of resuming the saved state")
    ap.add_argument("--report", action="store_true", help="print the figures of the saved state and stop")
    args = ap.parse_args()

    folders = [f for f in args.folders.split(",") if f]
    kinds = set(re.split("[,+]", args.kinds))
    points, skipped = find_points(ROOT, folders, kinds)
    counts = {k: sum(1 for p in points if p.kind == k) for k in sorted(kinds)}
    if args.report:
        skipped = []  # the figures are those of the saved points
    print("wiring points found: %d (%s)" % (len(points), ", ".join("%s %d" % kv for kv in counts.items())))
    if skipped:
        print("not cut (no statement of its own), %d:" % len(skipped))
        for kind, rel, line, text in skipped:
            print("  %s:%d  %s  %s" % (rel, line, kind, text))
    if args.list:
        for p in points:
            print("%4d  %s:%d  %s  %s" % (p.id, p.file, p.line, p.kind, p.text))
        return 0

    groups = [k for k in args.kinds.split(",") if k]
    state_path = args.state or os.path.join(args.build, "state.json")
    state = None
    if os.path.exists(state_path) and not args.fresh:
        state = json.load(open(state_path, encoding="utf-8"))
        if args.report:
            print_figures(state, sorted(kinds))
            return 0
        if state.get("points") != signature(points):
            sys.exit("%s is the state of other points (other sources, folders or kinds); --fresh starts over"
                     % state_path)
        print("resuming %s: %d groups pending" % (state_path, len(state["pending"])))
    if args.report:
        sys.exit("no state at " + state_path)

    os.makedirs(args.build, exist_ok=True)
    src = prepare_copy(points, args.build)
    out = build_copy(src, [t for t in args.targets.split(",") if t], min(args.jobs, 4))
    suite = Suite(out, args.jobs, args.timeout, set(filter(None, args.tests_of.split(","))), args.tests)
    print("tests: %d" % len(suite.number))
    log = lambda s: print(time.strftime("%H:%M:%S") + s, flush=True)
    started = time.time()
    if state is None:
        base = suite.failing(set(suite.number), [])
        if base:
            print("failing without cuts, left out: " + " ".join(sorted(base)))
        tests = sorted(set(suite.number) - base)
        # One group per kind, the first kind first, so each kind's figures are whole as soon as
        # its groups are done.
        pending = [([p.id for p in points if p.kind in k.split("+")], tests) for k in reversed(groups)]
        state = {"points": signature(points), "base": sorted(base), "excluded": sorted(base),
                 "noticed": {}, "unnoticed": [], "pending": [g for g in pending if g[0]],
                 "runs": suite.runs, "seconds": int(time.time() - started)}
    suite.excluded = set(state["excluded"])
    runs0, seconds0 = state["runs"] - suite.runs, state["seconds"]

    def save():
        state["excluded"] = sorted(suite.excluded)
        state["runs"] = runs0 + suite.runs
        state["seconds"] = seconds0 + int(time.time() - started)
        with open(state_path + ".new", "w", encoding="utf-8") as f:
            json.dump(state, f, ensure_ascii=False)
        os.replace(state_path + ".new", state_path)

    save()
    group_test(suite, state, log, save)
    print()
    print_figures(state, sorted(kinds))
    return 0


if __name__ == "__main__":
    sys.exit(main())
