"""Mutation property of the parser over standard-library files.

Usage: mutation.py --dump PATH/TO/pyast-dump [--files N] [--mutants N]
                   [--seed N] [--jobs N] [--shard I/N]

Takes a fixed budget of standard-library files (every k-th of the sorted
list, so the set is spread over the library and the same on every run) and
makes mutants of each: one token (by `tokenize`) dropped or written twice,
the token and the choice drawn from a seeded generator. Every mutant is
parsed in module mode (pyast-dump --batch) and must give:
- no crash and no internal failure (the dump tool exits 0);
- a tree whose node ranges are ordered and inside the text, and whose every
  child range lies inside its parent's;
- errors whose ranges are ordered and inside the text.
One exception, by design: an empty node may lie outside its parent (inside
the text). Recovery puts a placeholder for a missing part, and a node made
only of one, at the end of the previous token, which can be before the
parent's start (`case |`: the or-pattern starts at `|`, its missing first
alternative at the end of `case`).
Prints counts; exits 1 on any failure, printing the mutant that shows it.
"""

import argparse
import io
import json
import multiprocessing
import os
import random
import subprocess
import sys
import sysconfig
import tokenize

from shards import add_shard_option, in_shard

DUMP = None


def stdlib_files():
    root = sysconfig.get_paths()["stdlib"]
    out = []
    for directory, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in ("site-packages", "__pycache__"))
        out.extend(os.path.join(directory, n) for n in sorted(files) if n.endswith(".py"))
    return out


def token_spans(data):
    """(start, end) byte spans of the non-empty tokens of `data` (UTF-8)."""
    starts = [0]
    for i, byte in enumerate(data):
        if byte == 0x0A:
            starts.append(i + 1)
    lines = data.decode("utf-8", "surrogatepass").splitlines(keepends=True)

    def offset(row, col):
        if row - 1 >= len(lines):
            return len(data)
        prefix = lines[row - 1][:col]
        return starts[row - 1] + len(prefix.encode("utf-8", "surrogatepass"))

    spans = []
    try:
        for tok in tokenize.tokenize(io.BytesIO(data).readline):
            if tok.type in (tokenize.ENCODING, tokenize.ENDMARKER) or not tok.string:
                continue
            start, end = offset(*tok.start), offset(*tok.end)
            if start < end:
                spans.append((start, end))
    except (tokenize.TokenError, SyntaxError, IndentationError):
        pass
    return spans


def mutants(data, count, rng):
    spans = token_spans(data)
    out = []
    for _ in range(count if spans else 0):
        start, end = spans[rng.randrange(len(spans))]
        if rng.random() < 0.5:
            out.append(("drop", start, data[:start] + data[end:]))
        else:
            out.append(("duplicate", start, data[:end] + data[start:end] + data[end:]))
    return out


def range_problem(tree, errors, size):
    """None, or the first broken range rule of one parse."""
    stack = [(tree, None)]
    while stack:
        node, parent = stack.pop()
        if isinstance(node, list):
            stack.extend((item, parent) for item in node)
            continue
        if not isinstance(node, dict):
            continue
        rng = node.get("range")
        inner = parent
        if rng is not None:
            start, end = rng
            if not 0 <= start <= end <= size:
                return f"{node['_type']} range {rng} not ordered inside 0..{size}"
            if parent is not None and not (parent[0] <= start and end <= parent[1]) and start != end:
                return f"{node['_type']} range {rng} outside its parent's {list(parent)}"
            inner = (start, end)
        for key, value in node.items():
            if key not in ("_type", "range") and isinstance(value, (dict, list)):
                stack.append((value, inner))
    for error in errors:
        start, end = error["range"]
        if not 0 <= start <= end <= size:
            return f"error range {error['range']} not ordered inside 0..{size}"
    return None


def parse_batch(sources):
    """(return code, [parsed line or None]) of one pyast-dump --batch run."""
    result = subprocess.run([DUMP, "--batch", "--module"], input=b"\0".join(sources), capture_output=True)
    lines = result.stdout.decode("utf-8", "surrogatepass").splitlines()
    return result.returncode, result.stderr, lines


def check_file(job):
    path, count, seed = job
    with open(path, "rb") as handle:
        data = handle.read()
    try:
        data = data.decode(tokenize.detect_encoding(io.BytesIO(data).readline)[0]).encode("utf-8", "surrogatepass")
    except (SyntaxError, UnicodeDecodeError, LookupError):
        return path, 0, None
    if b"\0" in data:
        return path, 0, None
    rng = random.Random(f"{seed}:{os.path.basename(path)}")
    cases = [c for c in mutants(data, count, rng) if c[2]]
    if not cases:
        return path, 0, None
    returncode, stderr, lines = parse_batch([c[2] for c in cases])
    if returncode != 0 or len(lines) != len(cases):
        # Find the mutant that fails on its own.
        for what, at, source in cases:
            one = subprocess.run([DUMP, "--batch", "--module"], input=source, capture_output=True)
            if one.returncode != 0:
                return path, len(cases), f"{what} of the token at byte {at}: exit {one.returncode} " \
                                         f"{one.stderr.decode('utf-8', 'replace')[-300:]}"
        return path, len(cases), f"batch exit {returncode}: {stderr.decode('utf-8', 'replace')[-300:]}"
    for (what, at, source), line in zip(cases, lines):
        parsed = json.loads(line)
        problem = range_problem(parsed["tree"], parsed["errors"], len(source))
        if problem:
            return path, len(cases), f"{what} of the token at byte {at}: {problem}"
    return path, len(cases), None


def init(dump):
    global DUMP
    DUMP = dump


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dump", required=True)
    parser.add_argument("--files", type=int, default=400, help="files taken from the standard library")
    parser.add_argument("--mutants", type=int, default=32, help="mutants per file")
    parser.add_argument("--seed", type=int, default=2026)
    parser.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1))
    add_shard_option(parser)
    args = parser.parse_args()
    files = stdlib_files()
    step = max(1, len(files) // max(1, args.files))
    chosen = [path for position, path in enumerate(files[::step][: args.files]) if in_shard(position, args.shard)]
    jobs = [(path, args.mutants, args.seed) for path in chosen]
    parsed = 0
    failures = []
    with multiprocessing.Pool(args.jobs, initializer=init, initargs=(args.dump,)) as pool:
        for path, count, problem in pool.imap_unordered(check_file, jobs):
            parsed += count
            if problem:
                failures.append((path, problem))
    print(f"files: {len(chosen)}, mutants parsed: {parsed} (seed {args.seed}), failures: {len(failures)}")
    root = sysconfig.get_paths()["stdlib"]
    for path, problem in sorted(failures)[:25]:
        print(f"FAIL {os.path.relpath(path, root)}: {problem}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
