#!/usr/bin/env python3
"""Cuts the program's wiring one point at a time and reports the cuts no test notices.

A wiring point is a statement of production code that binds one part to another:
  connect    every connect(...) / QObject::connect(...) statement
  function   every statement that assigns a std::function member (x.f = ..., x->f = ...)
  virtual    every statement that calls a pure virtual function of a slice (*Slice.h): the work
             one folder asks of another, wherever the call stands

An effect point is a statement a seller would see the outcome of, standing in a handler or
command (a function ending in Click, Change(d), Command, Execute or Timer, a member function of a
window or worker class other than its constructor and destructor, or a lambda handed to connect,
runOnGuiThread, postToGuiThread or QTimer::singleShot):
  write      writes the database (exec, execNative, execScript, applyUpdates, commit, post(), remove(),
             the program's own save.../write.../store.../mark... and TaskKeys)
  send       sends to a peer (send..., HTTP post/get/download with arguments)
  file       writes a file (write..., eraseSection, deleteKey, saveToFile, QFile::remove/copy/rename)
  message    shows a message (vt::ui::showMessage / messageBox / showError, QMessageBox)
  error      the same, on an error path (in a catch block, or in an if (!...) branch)
  status     sets a status text (setText of a label, status, progress, caption, hint or panel)

The script copies the sources into its own folder (default build-cuts/), wraps each point there
in `{ if (vtWired(ID)) <statement> }` (platform/os/WireCut.h, included by the changed files of
that copy only) and builds once. It runs the tests itself, as ctest would (command, working
folder, environment), with VT_WIRE_CUTS naming the cut ids and VT_WIRE_TRACE a folder of the
test's own, where each process the test starts writes the ids it evaluates.

A first run without cuts, traced, tells which tests reach each point: a point no test reaches is
unreached (unnoticed without any further run). Tests that fail in it twice are left out. Then
groups of cuts run against the tests that reach some cut of the group, suspects first, stopping
at the first failure. A test that passes clears the cuts of the group it evaluated; a test that
fails names the cuts it evaluated as suspects, which are split until one is left (or, when that
test has noticed most of the cuts it met so far, are tried with it one by one). A single cut
is noticed by a test that fails with it, passes without cuts and fails with it again; when every
test that reached it has passed with it cut, it is unnoticed. A test that runs past its bound
with a cut is run again with the long bound (--timeout): a failure within it counts, a second
overrun does not (a hang can't be told from a busy machine). A point whose other tests are left
out (failing without cuts, flaky, still running with the cut) is undecided. Several groups are
worked on at once; --jobs bounds the tests running together.

The state (what reaches each point, how each point was decided, the groups pending) is kept in
<build>/state.json after every step: a run cut short (or stopped by --until) resumes where it
stopped when started again with the same points (--fresh starts over), and --report prints the
figures kept with every unreached, unnoticed and undecided point. A run resumes on changed
sources too, as long as no point is new: points removed are dropped (and listed), points moved
keep their figures, and tests added since are traced and tried on the points no test had
noticed.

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
import threading
import time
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


EFFECTS = ("write", "send", "file", "message", "error", "status")
HANDLER_NAME = re.compile(r"(Click|Change|Changed|Command|Execute|Timer)$")
WINDOW_NAME = re.compile(r"^(TForm\w*|\w*(Page|Dialog|Window|Thread\w?|Slice|Worker|Panel))$")
WINDOW_BASES = re.compile(r"\b(QWidget|QDialog|QMainWindow|QThread|QFrame|TForm\w*|\w*Window)\b")
ASYNC_CALL = re.compile(r"(?<![\w.>])(?:QObject::)?(connect|runOnGuiThread|postToGuiThread|singleShot)\s*\(")
EFFECT_CALLS = [
    ("message", re.compile(r"(?<![\w])(?:vt::ui::)?(showMessage|messageBox|showError)\s*\(|QMessageBox::\w+\s*\(")),
    ("write", re.compile(r"(?:->|\.)\s*(exec|execNative|execScript|execNativeScript|applyUpdates|commit)\s*\(|"
                         r"(?:->|\.)\s*(post|remove)\s*\(\s*\)")),
    ("send", re.compile(r"(?:->|\.)\s*(send\w*)\s*\(|(?:->|\.)\s*(post|get|download)\s*\(\s*[^\s)]")),
    ("file", re.compile(r"(?:->|\.)\s*(write|writeString|writeInteger|writeBool|eraseSection|deleteKey|saveToFile|"
                        r"saveFile)\s*\(|QFile::(remove|copy|rename)\s*\(")),
    ("status", re.compile(r"(?:->|\.)\s*(setText)\s*\(")),
    # the program's own writers (save..., write..., store..., mark..., the printing library's TaskKeys)
    ("write", re.compile(r"(?<![\w~])(TaskKeys|(?:save|Save|write|Write|store|Store|mark|Mark)[A-Z]\w*)\s*\(")),
]
STATUS_RECEIVER = re.compile(r"(label|status|progress|caption|hint|panel|tip)\w*\s*(->|\.)\s*setText\s*\($", re.I)
DECLARATION = re.compile(r"^(return|auto|const|int|bool|double|qint64|QString|QByteArray|QVariant)\b|"
                         r"^[A-Za-z_][\w:]*(<[^;{}()]*>)?\s*[&*]?\s+[A-Za-z_]\w*\s*(=|\(|\{|;)")


def window_classes(root):
    """Names of the window and worker classes the production headers declare."""
    names = set()
    for rel in source_files(root, PRODUCTION, (".h",)):
        mask = code_mask(open(os.path.join(root, rel), encoding="utf-8").read())
        for m in re.finditer(r"\bclass\s+(\w+)\s*(?:final\s*)?:([^{;]*)\{", mask):
            if WINDOW_BASES.search(m.group(2)) or WINDOW_NAME.match(m.group(1)):
                names.add(m.group(1))
    return names


def handler_bodies(mask, windows):
    """(start, end) of the bodies of handlers and commands, and of the lambdas handed to connect and
    the calls that run code later on the GUI thread."""
    bodies = []
    for m in re.finditer(r"(?<![\w:])(?:(\w+)::)?(~?[A-Za-z_]\w*)\s*\(", mask):
        cls, name = m.group(1), m.group(2)
        if name in ("if", "for", "while", "switch", "return", "catch", "sizeof"):
            continue
        if not (HANDLER_NAME.search(name) or (cls and cls in windows and name != cls and not name.startswith("~"))):
            continue
        close = matching_close(mask, m.end() - 1)
        if close < 0:
            continue
        after = re.match(r"\s*(?:const\s*)?(?:noexcept\s*)?(?:override\s*)?(?:final\s*)?\{", mask[close + 1:])
        if not after:
            continue
        before = mask[:m.start()].rstrip()
        if not cls and not re.search(r"\b(void|bool|int)$", before):
            continue  # a call followed by a block, not a definition
        if re.search(r"[=(,]$", before):
            continue
        brace = close + after.end()
        end = matching_close(mask, brace)
        if end > 0:
            bodies.append((brace, end))
    for m in ASYNC_CALL.finditer(mask):
        close = matching_close(mask, m.end() - 1)
        if close > 0:
            for lam in re.finditer(r"\[[^\[\]]*\]\s*(\([^()]*\))?\s*(mutable\s*)?\{", mask[m.end():close]):
                brace = m.end() + lam.end() - 1
                end = matching_close(mask, brace)
                if end > 0:
                    bodies.append((brace, end))
    return bodies


def enclosing_open(mask, i):
    """Offset of the '{' of the block around i."""
    depth = 0
    for j in range(i - 1, -1, -1):
        if mask[j] == "}":
            depth += 1
        elif mask[j] == "{":
            if depth == 0:
                return j
            depth -= 1
    return -1


def on_error_path(mask, start):
    """True when the statement stands in a catch block or in the branch of an if (!...)."""
    o = enclosing_open(mask, start)
    head = mask[:o].rstrip() if o >= 0 else ""
    if head.endswith(")"):
        po = matching_open(mask, len(head) - 1)
        before = mask[:po].rstrip()
        return before.endswith("catch") or (before.endswith("if") and mask[po + 1:].lstrip().startswith("!"))
    # an if without braces
    prev = mask[:start].rstrip()
    if prev.endswith(")"):
        po = matching_open(mask, len(prev) - 1)
        return mask[:po].rstrip().endswith("if") and mask[po + 1:].lstrip().startswith("!")
    return False


def effect_points(mask, kinds, windows):
    """[(kind, start, at)] of the effect statements of a file."""
    bodies = handler_bodies(mask, windows)
    found = []
    for kind, pattern in EFFECT_CALLS:
        if kind not in kinds and not (kind == "message" and "error" in kinds):
            continue
        for m in pattern.finditer(mask):
            at = m.start()
            if not any(s < at < e for s, e in bodies):
                continue
            if kind == "status" and not STATUS_RECEIVER.search(mask[max(0, m.start() - 80):m.end()]):
                continue
            name = next(g for g in m.groups() if g)
            at = m.start() + m.group(0).find(name)
            close = matching_close(mask, mask.find("(", at))
            if close < 0 or not mask[close + 1:].lstrip().startswith(";"):
                continue  # not the call the statement ends with (storeSlice()->x(), call().y)
            start = postfix_start(mask, at)
            if not starts_statement(mask, start):
                a = re.search(r"([A-Za-z_][\w.\[\]]*(?:->\w+)*)\s*[-+]?=\s*$", mask[:start])
                if not (a and starts_statement(mask, a.start())):
                    continue  # part of a condition or an argument: not a statement of its own
                start = a.start()
            if DECLARATION.match(mask[start:start + 200]):
                continue
            k = kind
            if kind == "message" and on_error_path(mask, start):
                k = "error"
            if k in kinds:
                found.append((k, start, at))
    return found


def find_points(root, folders, kinds):
    members = function_members(root) if "function" in kinds else set()
    virtuals = pure_virtuals(root) if "virtual" in kinds else {}
    windows = window_classes(root) if kinds & set(EFFECTS) else set()
    points = []
    skipped = []
    for rel in source_files(root, folders, (".cpp", ".h")):
        src = open(os.path.join(root, rel), encoding="utf-8").read()
        mask = code_mask(src)
        folder = rel.split("/")[0]
        taken = []
        effects = []

        def add(kind, start, at, returns=""):
            end = statement_end(mask, start)
            if end < 0 or not starts_statement(mask, start):
                skipped.append((kind, rel, line_of(src, at), one_line(src[start:start + 120])))
                return
            # Effects may stand inside a wiring point (a connected lambda): both are cut then.
            own = effects if kind in EFFECTS else taken
            if any(s <= start < e for s, e in own) or (kind in EFFECTS and (start, end) in taken):
                return  # inside a point already wrapped (a connect inside a bound lambda)
            own.append((start, end))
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
        if kinds & set(EFFECTS):
            for kind, start, at in sorted(effect_points(mask, kinds, windows), key=lambda x: x[1]):
                add(kind, start, at)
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
        # Inserted from the end, so the offsets before each insertion hold; points may nest (an
        # effect inside a connected lambda), so the opening and closing texts go in one by one.
        # At one offset a closing text goes before an opening one, inner closings before outer.
        inserts = []
        for p in ps:
            if p.returns:
                cut = "if (!vtWired(%d)) return decltype(%s)(); " % (p.id, p.returns)
            else:
                cut = "if (vtWired(%d)) " % p.id
            inserts.append((p.start, 1, -p.end, "{ " + cut))
            inserts.append((p.end, 0, -p.start, " }"))
        for offset, _, _, piece in sorted(inserts, reverse=True):
            text = text[:offset] + piece + text[offset:]
        # Only the changed files get the switch, so every other file is the normal build's (and
        # comes from its compiler cache).
        text = '#define VT_WIRE_CUTS\n#include "%s"\n' % os.path.join(src, HELPER) + text
        wanted[rel] = text.encode("utf-8")
    # Files gone from the sources go from the copy too (a moved file would be built twice).
    for dirpath, dirnames, files in os.walk(src):
        if os.path.relpath(dirpath, src) == ".":
            dirnames[:] = [d for d in dirnames if d != "build"]
        for f in files:
            rel = os.path.normpath(os.path.relpath(os.path.join(dirpath, f), src))
            if rel not in wanted and rel != HELPER:
                os.remove(os.path.join(dirpath, f))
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

@dataclass
class Result:
    failed: bool
    timed_out: bool
    seconds: float
    met: set  # the ids the test's processes evaluated


class Deadline(Exception):
    pass


class Suite:
    """The tests of the cut build, run by the script as ctest would run them (command, working
    folder and environment from ctest's listing), each with a trace folder of its own, so the ids
    a test's processes (and the processes they start) evaluate are known for each test. Several
    runs may go on at once (from several threads); together they run at most `jobs` tests."""

    def __init__(self, out, build, jobs, binaries, pattern):
        self.scratch = os.path.join(os.path.abspath(build), "trace")
        self.logs = os.path.join(os.path.abspath(build), "logs")
        shutil.rmtree(self.scratch, ignore_errors=True)
        os.makedirs(self.logs, exist_ok=True)
        listing = json.loads(subprocess.run(["ctest", "--show-only=json-v1"], cwd=out, check=True,
                                            capture_output=True, text=True).stdout)
        self.tests = {}
        for t in listing["tests"]:
            command = t.get("command") or [""]
            if not command[0] or not os.path.exists(command[0]):
                continue
            if binaries and os.path.basename(command[0]) not in binaries:
                continue
            if pattern and not re.search(pattern, t["name"]):
                continue
            props = {p["name"]: p["value"] for p in t.get("properties", [])}
            env = dict(kv.split("=", 1) for kv in props.get("ENVIRONMENT", []))
            self.tests[t["name"]] = (command, props.get("WORKING_DIRECTORY", out), env)
        self.slots = threading.Semaphore(jobs)
        self.lock = threading.Lock()
        self.runs = 0
        self.started = 0
        self.deadline = None  # epoch seconds after which a run ends its tests and raises Deadline

    def run(self, items, timeout, stop_on_failure=False, each=None):
        """Runs the (test, cuts) items in the order given. Returns [(test, cuts, Result)] for the
        items that ran to their end; with stop_on_failure the first failure starts no further
        item and ends those running (they are left out of the result). `each` is called with
        every item's (test, cuts, Result) as it ends."""
        with self.lock:
            self.runs += 1
        queue, running, results, stop = list(items), [], [], False
        try:
            while (queue and not stop) or running:
                if self.deadline and time.time() > self.deadline:
                    raise Deadline()
                while queue and not stop and self.slots.acquire(blocking=False):
                    test, cuts = queue.pop(0)
                    with self.lock:
                        self.started += 1
                        folder = os.path.join(self.scratch, str(self.started))
                    os.makedirs(folder)
                    command, cwd, extra = self.tests[test]
                    env = dict(os.environ)
                    env.update(extra)
                    env["VT_WIRE_CUTS"] = ",".join(map(str, sorted(cuts)))
                    env["VT_WIRE_TRACE"] = folder
                    output = open(os.path.join(folder, "output"), "wb")
                    proc = subprocess.Popen(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                                            stdout=output, stderr=subprocess.STDOUT, start_new_session=True)
                    running.append((test, cuts, proc, time.time(), folder, output))
                time.sleep(0.05)
                for item in list(running):
                    test, cuts, proc, begun, folder, output = item
                    code = proc.poll()
                    seconds = time.time() - begun
                    timed_out = code is None and seconds > timeout(test)
                    if code is None and not timed_out and not stop:
                        continue
                    self.end(item)
                    running.remove(item)
                    if code is None and not timed_out:
                        shutil.rmtree(folder, ignore_errors=True)
                        continue  # ended by stop_on_failure
                    met = set()
                    for f in os.listdir(folder):
                        if f != "output":
                            met |= {int(x) for x in open(os.path.join(folder, f)).read().split() if x.isdigit()}
                    failed = timed_out or code != 0
                    results.append((test, cuts, Result(failed, timed_out, seconds, met)))
                    if each:
                        each(*results[-1])
                    if failed:
                        shutil.copy(os.path.join(folder, "output"),
                                    os.path.join(self.logs, re.sub(r"[^\w.-]", "_", test) + ".txt"))
                        stop = stop or stop_on_failure
                    shutil.rmtree(folder, ignore_errors=True)
        finally:
            for item in running:
                self.end(item)
        return results

    def end(self, item):
        proc, output = item[2], item[5]
        try:
            os.killpg(proc.pid, 9)  # the test, or what it left running
        except ProcessLookupError:
            pass
        proc.wait()
        output.close()
        self.slots.release()


class Cutter:
    """Decides the points of state["open"] (id -> the tests that reached it and have not yet
    passed with it cut). A group of cuts is run against the tests that reached some cut of the
    group, suspects first, stopping at the first failure: a test that passes clears each cut of
    the group it evaluated; a test that fails makes the cuts it evaluated the suspects, which are
    split until one is left. A single cut that fails a test is noticed when the test passes
    without cuts and fails again with the cut. A test that fails without cuts, or times out with
    a cut, is left out for that cut: a point left with such tests only is undecided. Groups are
    worked on by `jobs` threads at once; the state is saved after each step."""

    def __init__(self, suite, state, log, save_file, timeout, jobs):
        self.suite, self.state, self.log, self.save_file = suite, state, log, save_file
        self.timeout, self.jobs = timeout, jobs
        self.duration = state["durations"]
        self.file_of = {i: rel for i, _, rel, _, _ in state["points"]}
        self.cond = threading.Condition()
        self.inflight, self.active, self.stopping, self.error = [], 0, False, None
        self.pool = []  # cuts that passed their suspects, to run against their other tests together

    def cut_timeout(self, name):
        return min(self.timeout, max(60, 4 * self.duration.get(name, 60) + 30))

    def order(self, tests, suspects, cuts):
        """Suspects first; then the tests that noticed cuts of the same files, then those that
        noticed most cuts anywhere, then the quickest."""
        first = [t for t in suspects if t in tests]
        files = {self.file_of[c] for c in cuts}
        near, anywhere = {}, {}
        with self.cond:
            for c, d in self.state["decided"].items():
                if d["as"] == "noticed":
                    anywhere[d["by"]] = anywhere.get(d["by"], 0) + 1
                    if self.file_of[int(c)] in files:
                        near[d["by"]] = near.get(d["by"], 0) + 1
        return first + sorted(set(tests) - set(first), key=lambda t: (
            -near.get(t, 0), -anywhere.get(t, 0), self.duration.get(t, 60), t))

    # The helpers below are called with self.cond held.
    def open_of(self, cut):
        return self.state["open"].get(str(cut), [])

    def decide(self, cut, how, **more):
        lost = self.state["lost"].get(str(cut))
        if how == "unnoticed" and lost:
            how = "undecided"
            more = {"note": "no other test noticed it; left out: " +
                            ", ".join("%s (%s)" % kv for kv in sorted(lost.items()))}
        self.state["decided"][str(cut)] = dict(more, **{"as": how})
        self.state["open"].pop(str(cut), None)

    def lose(self, test, cuts, why):
        for c in cuts:
            self.state["lost"].setdefault(str(c), {})[test] = why
            if test in self.open_of(c):
                self.state["open"][str(c)].remove(test)

    def flake(self, test):
        """A test that failed with no cut it could blame: the second time it is left out everywhere."""
        flakes = self.state["flakes"]
        flakes[test] = flakes.get(test, 0) + 1
        if flakes[test] >= 2 and test not in self.state["excluded"]:
            self.state["excluded"] = sorted(set(self.state["excluded"]) | {test})
            self.lose(test, [int(c) for c, ts in self.state["open"].items() if test in ts], "flaky")

    def save(self):
        state = dict(self.state)
        state["pending"] = ([[list(self.pool), [], "pooled"]] if self.pool else []) + self.state["pending"] + self.inflight
        state["runs"] = self.state["runs0"] + self.suite.runs
        state["seconds"] = self.state["seconds0"] + int(time.time() - self.state["started"])
        self.save_file({k: v for k, v in state.items() if k not in ("runs0", "seconds0", "started")})

    # Steps.
    def rate(self, test):
        """Of the decided cuts the test reached, the share it noticed (0 below five)."""
        reached = [c for c, d in self.state["decided"].items()
                   if d["as"] in ("noticed", "unnoticed") and test in self.state["reach"].get(c, [])]
        noticed = sum(1 for c in reached if self.state["decided"][c].get("by") == test)
        return noticed / len(reached) if len(reached) >= 5 else 0.0

    def step(self, entry):
        group, suspects = entry[0], entry[1]
        if len(entry) > 2 and entry[2] == "probe":
            return self.probe(group, suspects[0])
        if len(group) == 1 and not suspects and len(entry) == 2:
            # A cut to run against all its tests: together with others, from the pool.
            with self.cond:
                self.pool.append(group[0])
            return
        with self.cond:
            group = [c for c in group if str(c) not in self.state["decided"]]
            for c in group:
                if not self.open_of(c):
                    self.decide(c, "unnoticed")
            group = [c for c in group if str(c) not in self.state["decided"]]
            if not group:
                return
            tests = sorted(set().union(*(self.open_of(c) for c in group)))
        if len(group) == 1:
            return self.single(group[0], tests, suspects)
        results = self.suite.run([(t, group) for t in self.order(tests, suspects, group)], self.cut_timeout, True)
        with self.cond:
            failed = [t for t, _, r in results if r.failed]
            self.log("  %3d cuts against %4d tests: %3d ran, %s" % (
                len(group), len(tests), len(results), ("failed " + failed[0]) if failed else "all passed"))
            for t, _, r in results:
                if not r.failed:
                    for c in group:
                        if c in r.met and t in self.open_of(c):
                            self.state["open"][str(c)].remove(t)
            for c in group:
                if not self.open_of(c):
                    self.decide(c, "unnoticed")
            group = [c for c in group if str(c) not in self.state["decided"]]
            pending = self.state["pending"]
            if not failed:
                # Left: cuts whose tests passed without meeting them (another cut of the group
                # kept the test away): split, so they meet them.
                if group:
                    pending += [[h, []] for h in (group[len(group) // 2:], group[:len(group) // 2]) if h]
                return
            test, result = next((t, r) for t, _, r in results if r.failed)
            met = [c for c in group if c in result.met]
            if not met:
                self.log("  %s failed meeting none of the cuts" % test)
                self.flake(test)
                pending.append([group, []])
                return
            rest = [c for c in group if c not in met]
            if rest:
                pending.append([rest, []])
            if len(met) > 2 and self.rate(test) >= 0.3:
                # A test that notices most cuts it meets: each suspect once with it alone.
                pending.append([met, [test], "probe"])
                return
            halves = [met] if len(met) == 1 else [met[len(met) // 2:], met[:len(met) // 2]]
            pending += [[h, [test]] for h in halves]

    def unconfirmed(self, result):
        """Why a test that failed or timed out with a cut once did not count as noticing it."""
        if result.timed_out:
            return "still running after %d s with the cut" % self.timeout
        return "failed once in two with the cut"

    def probe(self, cuts, test):
        """Runs the test with each cut alone; those it fails are run with it again, beside one
        run of the test without cuts. The rest go back as one group."""
        results = self.suite.run([(test, [c]) for c in cuts], self.cut_timeout)
        failed = []
        with self.cond:
            for _, cc, r in results:
                c = cc[0]
                if not r.failed:
                    if test in self.open_of(c):
                        self.state["open"][str(c)].remove(test)
                else:
                    failed.append(c)  # timed out too: the run again, with the long bound, decides
            self.log("  probe of %d cuts with %s: %d failed" % (len(cuts), test, len(failed)))
        if failed:
            again = self.suite.run([(test, [])] + [(test, [c]) for c in failed], lambda _: self.timeout)
            with self.cond:
                plain = next(r for _, cc, r in again if not cc)
                if plain.failed:
                    self.log("  %s fails without cuts too" % test)
                    self.flake(test)
                    self.lose(test, failed, "failed without cuts")
                else:
                    for _, cc, r in again:
                        if cc and r.failed and not r.timed_out:
                            self.log("  cut %d noticed by %s" % (cc[0], test))
                            self.decide(cc[0], "noticed", by=test)
                        elif cc:
                            self.lose(test, cc, self.unconfirmed(r))
        with self.cond:
            rest = [c for c in cuts if str(c) not in self.state["decided"]]
            if rest:
                self.state["pending"].append([rest, []])

    def single(self, cut, tests, suspects):
        # With suspects, only they run: a cut they all pass goes to the pool, which runs the
        # other tests as one group of such cuts.
        first = [t for t in suspects if t in tests]
        results = self.suite.run([(t, [cut]) for t in self.order(first or tests, suspects, [cut])],
                                 self.cut_timeout, True)
        failed = []
        with self.cond:
            for t, _, r in results:
                if not r.failed:
                    self.state["open"][str(cut)].remove(t)
                else:
                    failed.append(t)  # timed out too: the run again, with the long bound, decides
            self.log("  cut %d against %d tests: %d ran, %s" % (
                cut, len(tests), len(results), ("failed " + ", ".join(failed)) if failed else "none failed"))
        for test in failed:
            # Once more without cuts and once more with the cut, side by side.
            again = {bool(cuts): r for _, cuts, r in
                     self.suite.run([(test, []), (test, [cut])], lambda _: self.timeout)}
            with self.cond:
                if again[False].failed:
                    self.log("  %s fails without cuts too" % test)
                    self.flake(test)
                    self.lose(test, [cut], "failed without cuts")
                elif again[True].failed and not again[True].timed_out:
                    self.log("  cut %d noticed by %s" % (cut, test))
                    self.decide(cut, "noticed", by=test)
                    return
                else:
                    self.lose(test, [cut], self.unconfirmed(again[True]))
        with self.cond:
            if str(cut) in self.state["decided"]:
                return
            if self.open_of(cut) and first:
                self.pool.append(cut)
            elif self.open_of(cut):
                self.state["pending"].append([[cut], []])
            else:
                self.decide(cut, "unnoticed")

    def worker(self):
        while True:
            with self.cond:
                while not self.stopping and not self.state["pending"] and not self.pool and self.active:
                    self.cond.wait()
                if self.pool and (len(self.pool) >= 24 or not self.state["pending"]):
                    self.state["pending"].append([self.pool, [], "pooled"])
                    self.pool = []
                if self.stopping or not self.state["pending"]:
                    self.cond.notify_all()
                    return
                entry = self.state["pending"].pop()
                self.inflight.append(entry)
                self.active += 1
            try:
                self.step(entry)
            except BaseException as e:  # Deadline, or a fault of the script: stop, keeping the state
                with self.cond:
                    self.stopping, self.active = True, self.active - 1
                    if not isinstance(e, Deadline):
                        self.error = e
                    self.save()
                    self.cond.notify_all()
                return
            with self.cond:
                self.inflight.remove(entry)
                self.active -= 1
                self.save()
                self.cond.notify_all()

    def work(self):
        threads = [threading.Thread(target=self.worker) for _ in range(self.jobs)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        if self.error:
            raise self.error
        return not self.stopping


def seed(state, old, log):
    """Queues, for each open point that the earlier state found noticed, a probe with the test
    that noticed it then (the same point: same kind and text, and same file where the text is not
    unique). Points found nowhere there, or noticed by a test that no longer reaches them, are left
    to the groups."""
    def keys(sig):
        by_text, by_file = {}, {}
        for i, kind, rel, _, text in sig:
            by_text.setdefault((kind, text), []).append(i)
            by_file.setdefault((kind, rel, text), []).append(i)
        return by_text, by_file
    old_text, old_file = keys(old["points"])
    probes = {}
    for i, kind, rel, _, text in state["points"]:
        tests = state["open"].get(str(i))
        if not tests:
            continue
        was = old_text.get((kind, text), [])
        if len(was) != 1:
            was = old_file.get((kind, rel, text), [])
        if len(was) != 1:
            continue
        d = old["decided"].get(str(was[0]), {})
        if d.get("as") == "noticed" and d["by"] in tests:
            probes.setdefault(d["by"], []).append(i)
    # Pending is taken from its end: the probes run first.
    ids = {c for cuts in probes.values() for c in cuts}
    state["pending"] = [[[c for c in e[0] if c not in ids]] + e[1:] for e in state["pending"]]
    state["pending"] = [e for e in state["pending"] if e[0]]
    state["pending"] += [[sorted(cuts), [t], "probe"] for t, cuts in sorted(probes.items())]
    state["seeded"] = True
    log(" seeded: %d points to try first with the %d tests that noticed them before" % (len(ids), len(probes)))


def again_points(state, points, log):
    """Reopens the points no test noticed, against every test that reaches them and does not fail
    without cuts: tests changed since may notice them now."""
    ids = []
    for p in points:
        key = str(p.id)
        if state["decided"].get(key, {}).get("as") not in ("unnoticed", "undecided"):
            continue
        tests = [t for t in state["reach"].get(key, []) if t not in state["excluded"]]
        if not tests:
            continue
        del state["decided"][key]
        state["lost"].pop(key, None)
        state["open"][key] = tests
        ids.append(p.id)
    if ids:
        state["pending"].append([ids, []])
    log(" %d points no test had noticed are tried again" % len(ids))


def add_tests(state, suite, points, timeout, log):
    """Tests written since the state was made, on the same production code: traced without cuts
    like the first run, each point they reach gets them as further tests, and a point no test
    noticed before (unnoticed, unreached, undecided) is tried again with them. Tests gone from
    the build are dropped from the points still open."""
    known = set(state["durations"])
    gone = known - set(suite.tests)
    for ts in state["open"].values():
        ts[:] = [t for t in ts if t not in gone]
    new = sorted(set(suite.tests) - known)
    if not new:
        return
    log(" tracing run of %d tests added since the state was made" % len(new))
    traced = {t: r for t, _, r in suite.run([(t, []) for t in new], lambda _: timeout)}
    again = {t: r for t, _, r in suite.run([(t, []) for t in sorted(t for t, r in traced.items() if r.failed)],
                                           lambda _: timeout)}
    base = {t for t, r in again.items() if r.failed}
    if base:
        print("failing without cuts, left out: " + " ".join(sorted(base)))
        state["base"] = sorted(set(state["base"]) | base)
        state["excluded"] = sorted(set(state["excluded"]) | base)
    for t, r in traced.items():
        state["durations"][t] = round(r.seconds, 1)
    reopened = []
    for p in points:
        key = str(p.id)
        met = sorted(t for t, r in traced.items() if p.id in r.met)
        if not met:
            continue
        state["reach"][key] = sorted(set(state["reach"].get(key, [])) | set(met))
        for t in met:
            if t in base:
                state["lost"].setdefault(key, {})[t] = "fails without cuts"
        fresh = [t for t in met if t not in base]
        if not fresh:
            continue
        was = state["decided"].get(key, {}).get("as")
        if was in ("unnoticed", "unreached", "undecided"):
            del state["decided"][key]
            state["open"][key] = fresh
            reopened.append(p.id)
        elif was is None:
            state["open"][key] = sorted(set(state["open"].get(key, [])) | set(fresh))
    if reopened:
        state["pending"].append([reopened, []])
    log(" %d new tests; %d points no test had noticed are tried with them" % (len(new), len(reopened)))


def trace(suite, progress, timeout, keep):
    """The first run of every test without cuts, traced; a test that fails is run once more.
    `progress` ({"first": {test: result}, "again": {...}}, results as result_row writes them)
    holds the tests traced so far, and `keep` is called after each further test: a pass cut
    short runs only the tests it had not traced. Returns the (first, again) results by test."""
    def one_pass(name, tests):
        done = {t: Result(v[0], v[1], v[2], set(v[3])) for t, v in progress[name].items() if t in tests}
        def each(test, _, result):
            progress[name][test] = result_row(result)
            done[test] = result
            keep()
        suite.run([(t, []) for t in tests if t not in done], lambda _: timeout, each=each)
        return done
    first = one_pass("first", sorted(suite.tests))
    again = one_pass("again", sorted(t for t, r in first.items() if r.failed))
    return first, again


def result_row(result):
    return [result.failed, result.timed_out, round(result.seconds, 1), sorted(result.met)]


def carry_tracing(progress, points):
    """A tracing pass's progress carried over to points moved or removed since (as carry() does
    for a state); None when a point is new, whose reach the tests traced so far did not record."""
    probe = {"points": progress["points"], "pending": []}
    for name in ("decided", "open", "reach", "lost"):
        probe[name] = {}
    old_ids = [p[0] for p in progress["points"]]
    probe["reach"] = {str(i): [str(i)] for i in old_ids}
    if not carry(probe, points):
        return None
    to_new = {int(v[0]): int(k) for k, v in probe["reach"].items()}
    for name in ("first", "again"):
        for row in progress["tracing"][name].values():
            row[3] = sorted(to_new[i] for i in row[3] if i in to_new)
    progress["points"] = signature(points)
    return progress


def carry(state, points):
    """Carries a state over to points that differ from its own only by lines moved or points
    removed (the same kind, file and text, in the same order within the file). False when a point
    is new: that needs a fresh run."""
    def keyed(sig):
        seen, out = {}, {}
        for i, kind, rel, _, text in sig:
            k = (kind, rel, text)
            seen[k] = seen.get(k, 0) + 1
            out[k + (seen[k],)] = i
        return out
    old = keyed(state["points"])
    new = keyed(signature(points))
    if not set(new) <= set(old):
        return False
    to_new = {str(old[k]): new[k] for k in new}
    removed = [k for k in old if k not in new]
    for name in ("decided", "open", "reach", "lost"):
        state[name] = {str(to_new[i]): v for i, v in state.get(name, {}).items() if i in to_new}
    pending = []
    for e in state["pending"]:
        cuts = [to_new[str(c)] for c in e[0] if str(c) in to_new]
        if cuts:
            pending.append([cuts] + e[1:])
    state["pending"] = pending
    state["points"] = signature(points)
    state.setdefault("removed", []).extend("%s  %s  %s" % (k[1], k[0], k[2]) for k in removed)
    print("carried over to the sources as they are now: %d points removed since" % len(removed))
    return True


def signature(points):
    return [[p.id, p.kind, p.file, p.line, p.text] for p in points]


def print_figures(state, kinds, out=sys.stdout):
    points = [Point(i, kind, rel, line, 0, 0, text) for i, kind, rel, line, text in state["points"]]
    byid = {p.id: p for p in points}
    decided = state["decided"]
    ways = ["unreached", "noticed", "unnoticed", "undecided"]
    print("%-9s %6s %10s %8s %10s %10s %8s" % (("kind", "points") + tuple(ways) + ("pending",)), file=out)
    for kind in kinds + ["all"]:
        ids = [p.id for p in points if kind in ("all", p.kind)]
        counts = [sum(1 for i in ids if decided.get(str(i), {}).get("as") == w) for w in ways]
        print("%-9s %6d %10d %8d %10d %10d %8d" % ((kind, len(ids)) + tuple(counts) + (len(ids) - sum(counts),)),
              file=out)
    print("tests %d, test runs %d, seconds %d" % (len(state["durations"]), state["runs"], state["seconds"]), file=out)
    if state["base"]:
        print("failing without cuts, left out: " + " ".join(sorted(state["base"])), file=out)
    flaky = sorted(state["flakes"])
    if flaky:
        print("tests that failed once without cuts (left out after twice): " +
              " ".join("%s(%d)" % (t, state["flakes"][t]) for t in flaky), file=out)
    if state.get("removed"):
        print("points removed from the sources since the run began, %d:" % len(state["removed"]), file=out)
        for r in state["removed"]:
            print("  " + r, file=out)
    for way in ("unreached", "unnoticed", "undecided"):
        ids = sorted(int(i) for i, d in decided.items() if d["as"] == way)
        print("%s points, %d:" % (way, len(ids)), file=out)
        for i in ids:
            p, d = byid[i], decided[str(i)]
            reached = len(state["reach"].get(str(i), []))
            print("  %s:%d  %s  %s  [reached by %d tests%s]" % (
                p.file, p.line, p.kind, p.text, reached, ("; " + d["note"]) if d.get("note") else ""), file=out)
    left = [p for p in points if str(p.id) not in decided]
    if left:
        print("pending points (no run decided them yet), %d:" % len(left), file=out)
        for p in left:
            print("  %s:%d  %s  %s  [reached by %d tests]" % (
                p.file, p.line, p.kind, p.text, len(state["reach"].get(str(p.id), []))), file=out)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--folders", default=",".join(PRODUCTION), help="production folders whose points are cut")
    ap.add_argument("--kinds", default="connect,function,virtual",
                    # effects: --kinds write,send,file,message,error,status
                    help="kinds cut, one first group each in this order; kinds joined by + share one")
    ap.add_argument("--list", action="store_true", help="print the points found and stop")
    ap.add_argument("--build", default=os.path.join(ROOT, "build-cuts"), help="the script's own folder")
    ap.add_argument("--targets", default="", help="build targets (default: all)")
    ap.add_argument("--tests-of", default="", help="test binaries whose tests run (default: all built)")
    ap.add_argument("--tests", default="", help="regular expression of test names to run")
    ap.add_argument("--jobs", type=int, default=3, help="tests run at once; the build uses at most 4")
    ap.add_argument("--timeout", type=int, default=600,
                    help="seconds one test may take (with cuts: 4 times its time without cuts + 30 s, "
                         "at least 60 s, at most this)")
    ap.add_argument("--state", default="", help="where the figures so far are kept (default: <build>/state.json)")
    ap.add_argument("--fresh", action="store_true", help="start over instead of resuming the saved state")
    ap.add_argument("--seed", default="",
                    help="the state of an earlier run: each point it found noticed is first tried, "
                         "alone, with the test that noticed it then")
    ap.add_argument("--again", action="store_true",
                    help="on resume, the points found unnoticed or undecided are tried again with every "
                         "test that reaches them (after tests were changed)")
    ap.add_argument("--report", action="store_true", help="print the figures of the saved state and stop")
    ap.add_argument("--until", default="",
                    help="HH:MM: at this time of day the tests running are ended and the script stops; "
                         "the state keeps what was decided, the step under way is run again on resume")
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
    state, progress = None, None
    if os.path.exists(state_path) and not args.fresh:
        state = json.load(open(state_path, encoding="utf-8"))
        if "tracing" in state:
            # A tracing pass cut short: its tests traced so far are kept.
            progress, state = state, None
            if args.report:
                first, again = progress["tracing"]["first"], progress["tracing"]["again"]
                print("tracing run under way: %d tests traced (%d failed), %d of them run again"
                      % (len(first), sum(1 for v in first.values() if v[0]), len(again)))
                return 0
            if progress["points"] != signature(points):
                progress = carry_tracing(progress, points)
            if progress is None:
                print("new points since the tracing run began; it starts over")
            else:
                print("resuming the tracing run of %s: %d tests traced"
                      % (state_path, len(progress["tracing"]["first"])))
    if state is not None:
        if args.report:
            saved_kinds = sorted({p[1] for p in state["points"]})
            print_figures(state, saved_kinds)
            return 0
        if state.get("points") != signature(points) and not carry(state, points):
            sys.exit("%s is the state of other points (other sources, folders or kinds); --fresh starts over"
                     % state_path)
        print("resuming %s: %d groups pending" % (state_path, len(state["pending"])))
    if args.report:
        sys.exit("no state at " + state_path)

    os.makedirs(args.build, exist_ok=True)
    src = prepare_copy(points, args.build)
    out = build_copy(src, [t for t in args.targets.split(",") if t], min(args.jobs, 4))
    suite = Suite(out, args.build, args.jobs, set(filter(None, args.tests_of.split(","))), args.tests)
    if args.until:
        hour, minute = map(int, args.until.split(":"))
        now = time.localtime()
        at = time.mktime(now[:3] + (hour, minute, 0) + now[6:])
        suite.deadline = at if at > time.time() else at + 86400
    print("tests: %d" % len(suite.tests))
    log = lambda s: print(time.strftime("%H:%M:%S") + s, flush=True)
    started = time.time()

    def save_file(data):
        with open(state_path + ".new", "w", encoding="utf-8") as f:
            json.dump(data, f, ensure_ascii=False)
        os.replace(state_path + ".new", state_path)

    if state is None:
        # One run of every test without cuts, traced: which tests reach each point, and how long
        # each takes. A test that fails is run once more; failing twice, it is left out. The
        # tests traced are kept after each one, for a run stopped before the pass ends.
        if progress is None:
            progress = {"points": signature(points), "tracing": {"first": {}, "again": {}}, "seconds": 0}
        before = progress.get("seconds", 0)

        def keep():
            progress["seconds"] = before + int(time.time() - started)
            save_file(progress)
        log(" tracing run of %d tests, %d traced before"
            % (len(suite.tests), len([t for t in progress["tracing"]["first"] if t in suite.tests])))
        try:
            traced, again = trace(suite, progress["tracing"], args.timeout, keep)
        except Deadline:
            sys.exit("stopped at %s during the tracing run; %d tests traced are kept, the same command resumes"
                     % (args.until, len(progress["tracing"]["first"])))
        started -= before
        base = {t for t, r in again.items() if r.failed}
        if base:
            print("failing without cuts, left out: " + " ".join(sorted(base)))
        reach = {str(p.id): sorted(t for t, r in traced.items() if p.id in r.met) for p in points}
        state = {"points": signature(points), "base": sorted(base), "excluded": sorted(base),
                 "flakes": {t: 1 for t in again if t not in base},
                 "durations": {t: round(r.seconds, 1) for t, r in traced.items()},
                 "reach": reach, "open": {}, "lost": {}, "decided": {}, "pending": [],
                 "runs": suite.runs, "seconds": int(time.time() - started)}
        for p in points:
            tests = reach[str(p.id)]
            if not tests:
                state["decided"][str(p.id)] = {"as": "unreached"}
                continue
            state["open"][str(p.id)] = [t for t in tests if t not in base]
            for t in tests:
                if t in base:
                    state["lost"].setdefault(str(p.id), {})[t] = "fails without cuts"
        # One group per kind; the first kind is taken first.
        for k in reversed(groups):
            ids = [p.id for p in points if p.kind in k.split("+") and str(p.id) in state["open"]]
            if ids:
                state["pending"].append([ids, []])
        started = time.time()
    else:
        if args.again:
            again_points(state, points, log)
        try:
            add_tests(state, suite, points, args.timeout, log)
        except Deadline:
            sys.exit("stopped at %s while tracing the new tests; nothing of them kept" % args.until)
    state["runs0"], state["seconds0"], state["started"] = state["runs"] - suite.runs, state["seconds"], started

    # Every point not decided is in a pending group (a state written by an older script may
    # have lost some).
    queued = {c for entry in state["pending"] for c in entry[0]}
    lost = [p.id for p in points if str(p.id) not in state["decided"] and p.id not in queued]
    if lost:
        state["pending"].insert(0, [lost, []])
    if args.seed and not state.get("seeded"):
        seed(state, json.load(open(args.seed, encoding="utf-8")), log)
    cutter = Cutter(suite, state, log, save_file, args.timeout, args.jobs)
    with cutter.cond:
        cutter.save()
    if not cutter.work():
        log(" stopped at %s; the state keeps what was decided" % args.until)
    state = json.load(open(state_path, encoding="utf-8"))
    print()
    print_figures(state, sorted(kinds))
    return 0


if __name__ == "__main__":
    sys.exit(main())
