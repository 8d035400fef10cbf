"""Differential test of our whole-module parse against CPython's `ast`.

Usage: differential_modules.py --dump PATH/TO/pyast-dump [--limit N]
                               [--mask-strings] [--verbose]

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
"""

import argparse
import json
import multiprocessing
import os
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
    expected = normalise.from_cpython(theirs, normalise.line_starts(data))
    if MASK:
        ours, expected = mask_strings(ours), mask_strings(expected)
    difference = normalise.first_difference(ours, expected, "module", tolerate=semicolon_end(data))
    if difference:
        return path, "different", f"{difference[0]}: {difference[1]}"
    return path, "equal", None


def init(dump, mask):
    global DUMP, MASK
    DUMP = dump
    MASK = mask


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dump", required=True)
    parser.add_argument("--limit", type=int, default=0)
    parser.add_argument("--mask-strings", action="store_true")
    parser.add_argument("--verbose", action="store_true")
    parser.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1))
    args = parser.parse_args()
    files = list(stdlib_files())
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
    print(f"files: {len(files)}, parsed by CPython: {compared}" + (" (strings masked)" if args.mask_strings else ""))
    for key in ("equal", "different", "error", "failed"):
        print(f"  {key}: {counts[key]}")
    print("by-design position differences:")
    print("  block_semicolon: a compound statement whose block's last line ends with `;` ends before the `;`; "
          "CPython's ends after it")
    for name, text in normalise.BY_DESIGN.items():
        print(f"  {name}: {text}")
    root = sysconfig.get_paths()["stdlib"]
    for path, outcome, what in sorted(problems)[: (len(problems) if args.verbose else 25)]:
        print(f"{outcome.upper()} {os.path.relpath(path, root)}: {what}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
