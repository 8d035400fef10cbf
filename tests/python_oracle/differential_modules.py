"""Differential test of our whole-module parse against CPython's `ast`.

Usage: differential_modules.py --dump PATH/TO/pyast-dump [--limit N]
                               [--mask-strings] [--verbose] [--newer]

For every .py file of the running interpreter's standard library that
`ast.parse` accepts, our module parse (pyast-dump --module) must record no
error, and its tree, normalised by normalise.py, must equal CPython's
(type-strict; positions compared except for the by-design differences).
With --mask-strings every string, bytes and f-string constant is replaced
by one placeholder on both sides, so statements can be compared while
string decoding is elsewhere in progress. Sources are decoded by their
encoding declaration and handed over as UTF-8. One position difference is
accepted (listed with the by-design ones): CPython ends a compound statement
after the `;` that closes the last line of its block. Prints counts and the
first differences; exits 1 on any parse error or difference.

With --newer the script runs itself, once per minor version, under every
CPython newer than the running one that it finds (`python3.X` on PATH and
the interpreters of pyenv), each with its own standard library and its own
`ast`; it exits 77 (the test's skip code) when there is none. Known faults
of a CPython release's own `ast` are listed in ORACLE_QUIRKS and undone on
CPython's side before comparing.
"""

import argparse
import glob
import json
import multiprocessing
import os
import re
import shutil
import subprocess
import sys
import sysconfig
import tokenize
import warnings
import ast

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import normalise  # noqa: E402

DUMP = None
MASK = False
_MASKED = {"_type": "MaskedString"}


def stdlib_files():
    root = sysconfig.get_paths()["stdlib"]
    for directory, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in ("site-packages", "__pycache__"))
        for name in sorted(files):
            if name.endswith(".py"):
                yield os.path.join(directory, name)


def mask_strings(value):
    """Replaces string-like constants (and f-strings) by one placeholder."""
    if isinstance(value, list):
        return [mask_strings(v) for v in value]
    if not isinstance(value, dict):
        return value
    t = value.get("_type")
    if t in ("JoinedStr", "TemplateStr"):
        return _MASKED
    if t == "Constant" and isinstance(value.get("value"), tuple) and value["value"][1] in ("str", "bytes"):
        return _MASKED
    return {k: mask_strings(v) for k, v in value.items()}


def semicolon_end(data):
    """Accepts a position difference where CPython's node ends after the `;`
    that closes the last line of its block and ours ends before it."""
    def tolerate(ours, theirs):
        if ours is None or ours[0] != theirs[0] or ours[1] > theirs[1]:
            return False
        return data[ours[1]:theirs[1]].strip() == b";"
    return tolerate


def position_type_problem(value, path="module"):
    """None, or where a position is not a pair of ints. first_difference
    compares positions with `!=`, which would take 5.0 for 5 (and True for
    1); with both sides checked here that comparison is type-strict too.
    Every other leaf is compared by type and value there, and constants are
    (class, type name, repr) triples, so True, 1 and 1.0 never meet."""
    stack = [(value, path)]
    while stack:
        item, where = stack.pop()
        if isinstance(item, list):
            stack.extend((v, f"{where}[{i}]") for i, v in enumerate(item))
        elif isinstance(item, dict):
            pos = item.get("_pos")
            if pos is not None and not (type(pos) is tuple and len(pos) == 2 and all(type(p) is int for p in pos)):
                return f"{where}: position {pos!r} is not a pair of ints"
            stack.extend((v, f"{where}.{k}") for k, v in item.items() if k != "_pos")
    return None


def check_file(path):
    try:
        with tokenize.open(path) as handle:
            source = handle.read()
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            theirs = ast.parse(source)
    except (SyntaxError, ValueError, UnicodeDecodeError):
        return path, "skipped", None
    data = source.encode("utf-8", "surrogatepass")
    result = subprocess.run([DUMP, "--module"], input=data, capture_output=True)
    if result.returncode not in (0, 1):
        return path, "failed", f"dump tool failed: rc={result.returncode} {result.stderr[-300:]!r}"
    if result.returncode == 1:
        return path, "error", result.stderr.decode("utf-8", "replace").splitlines()[0]
    ours = normalise.from_ours(json.loads(result.stdout))
    expected = normalise.undo_quirks(normalise.from_cpython(theirs, normalise.line_starts(data)))
    if MASK:
        ours, expected = mask_strings(ours), mask_strings(expected)
    for side, tree in (("ours", ours), ("CPython's", expected)):
        problem = position_type_problem(tree)
        if problem:
            return path, "different", f"{side} {problem}"
    difference = normalise.first_difference(ours, expected, "module", tolerate=semicolon_end(data))
    if difference:
        return path, "different", f"{difference[0]}: {difference[1]}"
    return path, "equal", None


def init(dump, mask):
    global DUMP, MASK
    DUMP = dump
    MASK = mask


def newer_interpreters():
    """{minor: path} of working CPython 3 interpreters newer than this one:
    `python3.X` on PATH first, else the newest pyenv install of 3.X (pyenv's
    shims fail for versions that are not selected, so each is tried)."""
    candidates = {}
    pyenv_root = os.environ.get("PYENV_ROOT") or os.path.expanduser("~/.pyenv")
    if shutil.which("pyenv"):
        found = subprocess.run(["pyenv", "root"], capture_output=True, text=True)
        if found.returncode == 0 and found.stdout.strip():
            pyenv_root = found.stdout.strip()
    for minor in range(sys.version_info.minor + 1, 40):
        paths = []
        on_path = shutil.which(f"python3.{minor}")
        if on_path:
            paths.append(on_path)
        installs = glob.glob(os.path.join(pyenv_root, "versions", f"3.{minor}.*", "bin", f"python3.{minor}"))

        def patch(path):
            match = re.search(r"/3\.\d+\.(\d+)/bin/", path)
            return int(match.group(1)) if match else -1

        paths.extend(sorted(installs, key=patch, reverse=True))
        for path in paths:
            try:
                probe = subprocess.run([path, "-c", "import sys; print(sys.version_info[:2] == (3, %d))" % minor],
                                       capture_output=True, text=True, timeout=60)
            except (OSError, subprocess.TimeoutExpired):
                continue
            if probe.returncode == 0 and probe.stdout.strip() == "True":
                candidates[minor] = path
                break
    return candidates


def run_newer(argv):
    interpreters = newer_interpreters()
    if not interpreters:
        print(f"no CPython newer than {sys.version_info.major}.{sys.version_info.minor} found: skipped")
        return 77
    status = 0
    forwarded = [a for a in argv if a != "--newer"]
    for minor, path in sorted(interpreters.items()):
        print(f"== CPython 3.{minor} ({path})", flush=True)
        result = subprocess.run([path, os.path.abspath(__file__), *forwarded])
        status = status or result.returncode
    return status


def main():
    if "--newer" in sys.argv[1:]:
        return run_newer(sys.argv[1:])
    parser = argparse.ArgumentParser()
    parser.add_argument("--dump", required=True)
    parser.add_argument("--limit", type=int, default=0)
    parser.add_argument("--stride", type=int, default=1, help="take every Nth file (a spread-out sample)")
    parser.add_argument("--mask-strings", action="store_true")
    parser.add_argument("--verbose", action="store_true")
    parser.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1))
    args = parser.parse_args()
    files = list(stdlib_files())
    files = files[:: max(1, args.stride)]
    if args.limit:
        files = files[: args.limit]
    counts = {"equal": 0, "different": 0, "error": 0, "failed": 0, "skipped": 0}
    problems = []
    with multiprocessing.Pool(args.jobs, initializer=init, initargs=(args.dump, args.mask_strings)) as pool:
        for path, outcome, what in pool.imap_unordered(check_file, files, chunksize=8):
            counts[outcome] += 1
            if what is not None:
                problems.append((path, outcome, what))
    compared = len(files) - counts["skipped"]
    print(f"CPython {sys.version.split()[0]}: files: {len(files)}, parsed by CPython: {compared}" + (" (strings masked)" if args.mask_strings else ""))
    for key in ("equal", "different", "error", "failed"):
        print(f"  {key}: {counts[key]}")
    print("by-design position differences:")
    print("  block_semicolon: a compound statement whose block's last line ends with `;` ends before the `;`; "
          "CPython's ends after it")
    for name, text in normalise.BY_DESIGN.items():
        print(f"  {name}: {text}")
    for name, (version, text) in normalise.ORACLE_QUIRKS.items():
        if sys.version_info[:2] == version:
            print(f"oracle quirk undone: {name}: {text}")
    root = sysconfig.get_paths()["stdlib"]
    for path, outcome, what in sorted(problems)[: (len(problems) if args.verbose else 25)]:
        print(f"{outcome.upper()} {os.path.relpath(path, root)}: {what}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
