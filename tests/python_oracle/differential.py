"""Differential test of our Python expression parser against CPython's `ast`.

Usage: differential.py --dump PATH/TO/pyast-dump [--limit N] [--verbose]

For every .py file of the running interpreter's standard library that
CPython parses, every expression statement and every right-hand side of an
assignment is sliced out by CPython's own positions. Segments that hold
string, bytes or f-string literals are included: their decoded values must
equal CPython's, compared type-strictly, surrogates included. For each
segment:
- when `ast.parse(segment, mode="eval")` accepts it, our expression parse
  must record no error and give a tree equal to CPython's (normalise.py:
  type-strict, positions compared except for the by-design differences
  listed there, and with the faults of the running release's `ast` that
  our tree does not copy, ORACLE_QUIRKS there, undone);
- when CPython refuses it because it is a `yield` expression, our first
  error must be "Yield expression cannot be used here"; when it is a tuple
  with a starred element (`*a, b`), "Starred expression cannot be used here".
Besides the library, 3000 literals generated from every escape form (seed
0) must decode as CPython decodes them wherever CPython accepts them.
Segments are sent to pyast-dump in batches (NUL-separated). Prints the
counts and the first failures; exits 1 when anything failed.
"""

import argparse
import ast
import json
import multiprocessing
import os
import random
import subprocess
import sys
import sysconfig
import tokenize
import warnings

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import normalise  # noqa: E402

MISPLACED_YIELD = 12
MISPLACED_STARRED = 13
DUMP = None


def stdlib_files():
    root = sysconfig.get_paths()["stdlib"]
    for directory, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in ("site-packages", "__pycache__"))
        for name in sorted(files):
            if name.endswith(".py"):
                yield os.path.join(directory, name)


def has_string(node):
    for sub in ast.walk(node):
        if isinstance(sub, ast.JoinedStr):
            return True
        if isinstance(sub, ast.Constant) and isinstance(sub.value, (str, bytes)):
            return True
    return False


def segments_of(path):
    try:
        with tokenize.open(path) as handle:
            source = handle.read()
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            tree = ast.parse(source)
    except (SyntaxError, UnicodeDecodeError, ValueError):
        return None, []
    data = source.encode("utf-8", "surrogatepass")
    starts = normalise.line_starts(data)
    out = []
    for node in ast.walk(tree):
        if isinstance(node, (ast.Expr, ast.Assign, ast.AugAssign, ast.AnnAssign)):
            value = node.value
            if value is None:
                continue
            if getattr(value, "end_lineno", None) is None:
                continue
            start = starts[value.lineno - 1] + value.col_offset
            end = starts[value.end_lineno - 1] + value.end_col_offset
            segment = data[start:end].decode("utf-8", "surrogatepass")
            if "\0" in segment:
                continue
            out.append((segment, value))
    return source, out


def expected_refusal(value):
    if isinstance(value, (ast.Yield, ast.YieldFrom)):
        return MISPLACED_YIELD
    if isinstance(value, ast.Tuple) and any(isinstance(e, ast.Starred) for e in value.elts):
        return MISPLACED_STARRED
    return None


def check_file(path):
    counts = {"segments": 0, "strings": 0, "strings_equal": 0, "compared": 0, "equal": 0, "refused_yield": 0,
              "refused_starred": 0, "refused_other": 0}
    failures = []
    source, segments = segments_of(path)
    if source is None:
        return path, None, failures
    work = []
    for segment, value in segments:
        counts["segments"] += 1
        try:
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")
                theirs = ast.parse(segment, mode="eval")
            work.append((segment, theirs, None))
            if has_string(theirs):
                counts["strings"] += 1
        except SyntaxError:
            refusal = expected_refusal(value)
            if refusal is None:
                counts["refused_other"] += 1
                continue
            work.append((segment, None, refusal))
    if not work:
        return path, counts, failures
    payload = "\0".join(segment for segment, _, _ in work).encode("utf-8", "surrogatepass")
    result = subprocess.run([DUMP, "--batch"], input=payload, capture_output=True)
    lines = result.stdout.decode("utf-8").splitlines()
    if result.returncode != 0 or len(lines) != len(work):
        failures.append((path, "<batch>", f"dump tool failed: rc={result.returncode} {result.stderr[-300:]!r}"))
        return path, counts, failures
    for (segment, theirs, refusal), line in zip(work, lines):
        dumped = json.loads(line)
        errors = dumped["errors"]
        if theirs is None:
            key = "refused_yield" if refusal == MISPLACED_YIELD else "refused_starred"
            counts[key] += 1
            if not errors or errors[0]["kind"] != refusal:
                failures.append((path, segment, f"expected error kind {refusal}, got {errors[:1]}"))
            continue
        counts["compared"] += 1
        if errors:
            failures.append((path, segment, f"unexpected error {errors[0]}"))
            continue
        starts = normalise.line_starts(segment.encode("utf-8", "surrogatepass"))
        difference = normalise.first_difference(normalise.from_ours(dumped["tree"]),
                                                normalise.undo_quirks(normalise.from_cpython(theirs.body, starts)))
        if difference:
            failures.append((path, segment, f"{difference[0]}: {difference[1]}"))
        else:
            counts["equal"] += 1
            if has_string(theirs):
                counts["strings_equal"] += 1
    return path, counts, failures


# Pieces of generated literals: every escape form, names and aliases, lone
# surrogates and pairs of them, line continuations, braces and fields.
_PIECES = ["\\\\", "\\'", '\\"', "\\a", "\\b", "\\f", "\\n", "\\r", "\\t", "\\v", "\\0", "\\7", "\\12",
           "\\123", "\\777", "\\400", "\\8", "\\q", "\\x41", "\\xff", "\\u00e9", "\\ud800", "\\udc00",
           "\\ud83d\\ude00", "\\U0001F600", "\\U0000dfff", "\\N{EM DASH}", "\\N{LINE FEED}", "\\N{nbsp}",
           "\\N{BOM}", "\\N{latin small letter a}", "\\N{HANGUL SYLLABLE GA}", "\\N{CJK UNIFIED IDEOGRAPH-4E00}",
           "\\N{ZWJ}", "\\\n", "a", "\u00e9", "\U0001F600", " ", "{{", "}}", "\\{", "#", "\\\u00e9"]
_FIELD_PIECES = _PIECES + ["{x}", "{x!r}", "{x=}", "{x = !s:>{w}}", "{x:{y}.{z}}", "{ x =:^3}", "{{x}}"]


def generated_literals(count, seed=0):
    """Random literals of every prefix (and f-strings concatenated with plain
    parts) built from _PIECES; a fixed seed keeps the run repeatable."""
    rng = random.Random(seed)
    out = []
    for _ in range(count):
        prefix = rng.choice(["", "b", "r", "rb", "u", "f", "rf", "mixed"])
        pool = _FIELD_PIECES if prefix in ("f", "rf", "mixed") else _PIECES
        body = "".join(rng.choice(pool) for _ in range(rng.randint(0, 6)))
        if "b" in prefix:
            body = "".join(c for c in body if ord(c) < 128)
        if prefix == "mixed":
            out.append("'" + body.replace("{", "").replace("}", "") + "' f'" + body + "' u'z'")
        else:
            out.append(prefix + "'" + body + "'")
    return out


def check_generated(count):
    """Our values of generated literals against CPython's; CPython's refusals
    are skipped. Returns (compared, failures)."""
    work = []
    for segment in generated_literals(count):
        try:
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")
                work.append((segment, ast.parse(segment, mode="eval")))
        except (SyntaxError, ValueError):
            continue
    payload = "\0".join(segment for segment, _ in work).encode("utf-8")
    lines = subprocess.run([DUMP, "--batch"], input=payload, capture_output=True).stdout.decode("utf-8").splitlines()
    if len(lines) != len(work):
        return len(work), [("<generated>", "<batch>", "dump tool failed")]
    failures = []
    for (segment, theirs), line in zip(work, lines):
        dumped = json.loads(line)
        if dumped["errors"]:
            failures.append(("<generated>", segment, f"unexpected error {dumped['errors'][0]}"))
            continue
        starts = normalise.line_starts(segment.encode("utf-8"))
        difference = normalise.first_difference(normalise.from_ours(dumped["tree"]),
                                                normalise.undo_quirks(normalise.from_cpython(theirs.body, starts)))
        if difference:
            failures.append(("<generated>", segment, f"{difference[0]}: {difference[1]}"))
    return len(work), failures


def init(dump):
    global DUMP
    DUMP = dump


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dump", required=True)
    parser.add_argument("--limit", type=int, default=0)
    parser.add_argument("--verbose", action="store_true")
    parser.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1))
    args = parser.parse_args()
    files = list(stdlib_files())
    if args.limit:
        files = files[: args.limit]
    totals = {}
    failures = []
    parsed_files = 0
    with multiprocessing.Pool(args.jobs, initializer=init, initargs=(args.dump,)) as pool:
        for path, counts, file_failures in pool.imap_unordered(check_file, files, chunksize=8):
            failures.extend(file_failures)
            if counts is None:
                continue
            parsed_files += 1
            for key, value in counts.items():
                totals[key] = totals.get(key, 0) + value
    init(args.dump)
    generated, generated_failures = check_generated(3000)
    failures.extend(generated_failures)
    totals["generated_literals"] = generated
    print(f"files parsed by CPython: {parsed_files} of {len(files)}")
    for key in ("generated_literals", "segments", "strings", "strings_equal", "compared", "equal", "refused_yield", "refused_starred", "refused_other"):
        print(f"  {key}: {totals.get(key, 0)}")
    print(f"  failures: {len(failures)}")
    print("by-design position differences:")
    for name, text in normalise.BY_DESIGN.items():
        print(f"  {name}: {text}")
    for name, (version, text) in normalise.ORACLE_QUIRKS.items():
        if sys.version_info[:2] == version:
            print(f"oracle quirk undone: {name}: {text}")
    for path, segment, what in failures[: (len(failures) if args.verbose else 25)]:
        print(f"FAIL {os.path.relpath(path, sysconfig.get_paths()['stdlib'])}: {segment[:120]!r}\n     {what}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
