"""`parenthesized_range` against a tokenize-based oracle over the standard library.

Usage: parenthesized.py --tool PATH/TO/python-trivia-parens [--limit N] [--verbose]

For every .py file of the running interpreter's standard library that
CPython parses, the tool lexes the whole file and, for every expression node
of CPython's tree, computes `parenthesized_range` of the node's range with a
stand-in parent taken from CPython's tree:
- a positional argument of a call, or a base of a class: the argument list
  (from its `(` to its `)`; the function takes its end one byte earlier);
- a keyword's value: the keyword;
- otherwise the nearest enclosing node that has a position (comprehension
  clauses, lambda parameter lists, `with` items and `case` clauses have
  none in CPython's tree, so their expression or statement stands in).

The oracle reads CPython's own tokens of the file (`tokenize`, byte
offsets): from the expression outwards it pairs the next `)` after it with
the previous `(` before it, skipping comments and non-logical newlines and
looking after the expression only up to the parent's end (one byte earlier
for an argument list); the widest pair found is the answer. Both answers
must be equal, and no node boundary may fall inside one of our tokens.
Prints counts; exits 1 on any failure. Run it with Python 3.12 or newer,
whose tokenize reads inside f-strings as our lexer does.
"""

import argparse
import ast
import bisect
import io
import json
import multiprocessing
import os
import subprocess
import sys
import tokenize
import warnings

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from differential import stdlib_files  # noqa: E402

TOOL = None
FILES_PER_BATCH = 16
NO_PARENT, ARGUMENTS, OTHER = 0, 1, 2


class Offsets:
    """Byte offsets of (line, column) positions in one `\\n`-separated text."""

    def __init__(self, text):
        self.lines = [line + "\n" for line in text.split("\n")]
        self.lines[-1] = self.lines[-1][:-1]
        self.starts = [0]
        for line in self.lines[:-1]:
            self.starts.append(self.starts[-1] + len(line.encode("utf-8", "surrogatepass")))

    def of_column(self, line, column):
        """`ast` positions: the column counts UTF-8 bytes."""
        return self.starts[line - 1] + column

    def of_character(self, line, column):
        """`tokenize` positions: the column counts characters."""
        if line > len(self.lines):
            return self.starts[-1] + len(self.lines[-1].encode("utf-8", "surrogatepass"))
        return self.starts[line - 1] + len(self.lines[line - 1][:column].encode("utf-8", "surrogatepass"))

    def span(self, node):
        return [self.of_column(node.lineno, node.col_offset), self.of_column(node.end_lineno, node.end_col_offset)]


def significant_tokens(text, offsets):
    """CPython's tokens other than comments, non-logical newlines and the
    zero-width ones: (starts, ends, operator texts) in order."""
    starts, ends, kinds = [], [], []
    for token in tokenize.generate_tokens(io.StringIO(text).readline):
        if token.type in (tokenize.COMMENT, tokenize.NL):
            continue
        start = offsets.of_character(*token.start)
        end = offsets.of_character(*token.end)
        if start == end:
            continue
        starts.append(start)
        ends.append(end)
        kinds.append(token.string if token.type == tokenize.OP else "")
    return starts, ends, kinds


def oracle(tokens, start, end, parent_kind, _parent_start, parent_end):
    """The widest pair's range (or None) and the number of pairs."""
    starts, ends, kinds = tokens
    limit = float("inf")
    if parent_kind != NO_PARENT:
        limit = max(parent_end - (1 if parent_kind == ARGUMENTS else 0), end)
    after = bisect.bisect_left(starts, end)
    before = bisect.bisect_right(ends, start) - 1
    found = None
    pairs = 0
    while after < len(starts) and ends[after] <= limit and kinds[after] == ")" and before >= 0 and kinds[before] == "(":
        found = [starts[before], ends[after]]
        pairs += 1
        after += 1
        before -= 1
    return found, pairs


def has_position(node):
    return getattr(node, "end_lineno", None) is not None


def class_arguments(node, offsets, tokens):
    """The span of a class's argument list, from CPython's tokens: the `)`
    after its last base or keyword (commas skipped)."""
    starts, ends, kinds = tokens
    items = [offsets.span(item) for item in node.bases + node.keywords]
    first = bisect.bisect_right(ends, min(span[0] for span in items)) - 1
    after = bisect.bisect_left(starts, max(span[1] for span in items))
    while kinds[after] == ",":
        after += 1
    assert kinds[first] == "(" and kinds[after] == ")", "class arguments not found"
    return [starts[first], ends[after]]


def queries_of(tree, offsets, tokens):
    """(start, end, parent kind, parent start, parent end) for every
    expression node of the tree."""
    parents = {}
    argument_lists = {}
    for node in ast.walk(tree):
        for child in ast.iter_child_nodes(node):
            parents[id(child)] = node
        if isinstance(node, ast.Call):
            for argument in node.args:
                argument_lists[id(argument)] = offsets.span(node)
        elif isinstance(node, ast.ClassDef) and (node.bases or node.keywords):
            span = class_arguments(node, offsets, tokens)
            for base in node.bases:
                argument_lists[id(base)] = span
    out = []
    for node in ast.walk(tree):
        if not isinstance(node, ast.expr):
            continue
        start, end = offsets.span(node)
        if id(node) in argument_lists:
            out.append([start, end, ARGUMENTS, *argument_lists[id(node)]])
            continue
        parent = parents.get(id(node))
        while parent is not None and not has_position(parent):
            parent = parents.get(id(parent))
        if parent is None:
            out.append([start, end, NO_PARENT, 0, 0])
        else:
            out.append([start, end, OTHER, *offsets.span(parent)])
    return out


def load(path):
    try:
        with tokenize.open(path) as handle:
            source = handle.read()
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            tree = ast.parse(source)
    except (SyntaxError, UnicodeDecodeError, ValueError):
        return None
    if "\0" in source:
        return None
    offsets = Offsets(source)
    tokens = significant_tokens(source, offsets)
    return source, tokens, queries_of(tree, offsets, tokens)


def check_batch(paths):
    counts = {}
    failures = []

    def count(key, amount=1):
        counts[key] = counts.get(key, 0) + amount

    items = []
    for path in paths:
        loaded = load(path)
        if loaded is None:
            continue
        count("files")
        items.append((path, *loaded))
    payload = json.dumps([{"text": source, "queries": queries} for _, source, _, queries in items],
                         ensure_ascii=True).encode("ascii")
    result = subprocess.run([TOOL], input=payload, capture_output=True)
    lines = result.stdout.decode("utf-8").splitlines()
    if result.returncode != 0 or len(lines) != len(items):
        return counts, [(paths[0], f"tool failed: rc={result.returncode} {result.stderr[-300:]!r}")]
    for (path, source, tokens, queries), line in zip(items, lines):
        answer = json.loads(line)
        if answer["errors"]:
            count("files_with_lexical_errors")
        for query, ours in zip(queries, answer["results"]):
            expected, pairs = oracle(tokens, *query)
            count("expressions")
            if pairs:
                count("parenthesised")
                if pairs > 1:
                    count("parenthesised_twice_or_more")
                if query[2] == ARGUMENTS:
                    count("parenthesised_arguments")
            if ours != expected:
                count("fail")
                text = source.encode("utf-8", "surrogatepass")[query[0]:query[1]].decode("utf-8", "replace")
                failures.append((path, f"{text[:100]!r} at {query[:2]} (parent {query[2:]}): ours {ours}, "
                                       f"oracle {expected}"))
            else:
                count("equal")
    return counts, failures


def init(tool):
    global TOOL
    TOOL = tool


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--limit", type=int, default=0)
    parser.add_argument("--stride", type=int, default=1, help="take every Nth file (a spread-out sample)")
    parser.add_argument("--verbose", action="store_true")
    parser.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1))
    args = parser.parse_args()
    files = list(stdlib_files())
    files = files[:: max(1, args.stride)]
    if args.limit:
        files = files[: args.limit]
    batches = [files[i:i + FILES_PER_BATCH] for i in range(0, len(files), FILES_PER_BATCH)]
    totals = {}
    failures = []
    with multiprocessing.Pool(args.jobs, initializer=init, initargs=(args.tool,)) as pool:
        for counts, batch_failures in pool.imap_unordered(check_batch, batches):
            for key, value in counts.items():
                totals[key] = totals.get(key, 0) + value
            failures.extend(batch_failures)
    print(f"python {sys.version.split()[0]}; files parsed by CPython: {totals.get('files', 0)} of {len(files)}")
    for key in sorted(totals):
        print(f"  {key}: {totals[key]}")
    print(f"  failures: {len(failures)}")
    for path, what in failures[: (len(failures) if args.verbose else 25)]:
        print(f"FAIL {path}: {what}")
    return 1 if failures or not totals.get("parenthesised") else 0


if __name__ == "__main__":
    sys.exit(main())
