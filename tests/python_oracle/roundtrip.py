"""Round trip of the source generator over the installed standard library.

Usage: roundtrip.py --tool PATH/TO/python-roundtrip [--limit N] [--verbose]

Every expression of every .py file of the running interpreter's standard
library is sliced out by CPython's own positions, except those that are no
standalone expression: `Slice`, `Starred`, expressions in a store or delete
context, a subscript's tuple holding a slice or a starred element, and the
pieces of f-strings and t-strings that only make sense inside one
(replacement fields, literal parts, format specs). Identical texts are
checked once. For each text the tool parses "(\n" + text + "\n)", generates
source from the tree, parses that again, compares the two comparison forms
(and their texts) and checks that generating from the reparsed tree gives
the same source; here CPython parses the original and the generated source
(both wrapped the same way) and their `ast.dump` (no positions; the `u`
marker of string constants dropped, the generator does not keep it) must be
equal.

Texts holding literals the parser does not decode yet are skipped, as the
tool's probe says (plain/bytes strings, f-strings), so the check widens by
itself as decoding lands. Run it with the newest Python at hand: older ones
refuse syntax of a newer standard library. Prints the counts; exits 1 on any
failure.
"""

import argparse
import ast
import json
import multiprocessing
import os
import subprocess
import sys
import tokenize
import warnings

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from differential import stdlib_files  # noqa: E402
from normalise import line_starts  # noqa: E402

TOOL = None
BATCH = 2000
INTERPOLATED = tuple(getattr(ast, name) for name in ("JoinedStr", "TemplateStr") if hasattr(ast, name))
FIELDS = tuple(getattr(ast, name) for name in ("FormattedValue", "Interpolation") if hasattr(ast, name))


def literal_kinds(node):
    """(holds a plain or bytes string, holds an f-string or t-string)."""
    plain = interpolated = False
    for sub in ast.walk(node):
        if isinstance(sub, INTERPOLATED):
            interpolated = True
        elif isinstance(sub, ast.Constant) and isinstance(sub.value, (str, bytes)):
            plain = True
    return plain, interpolated


def excluded_nodes(tree):
    """Reasons for the expression nodes that stand only where they are: the
    pieces of f-strings and t-strings, and a subscript's tuple that holds a
    slice or a starred element (`x[1:2, ::3]`, `x[*a]`)."""
    out = {}
    for node in ast.walk(tree):
        if isinstance(node, INTERPOLATED):
            out.update((id(value), "interpolation_piece") for value in node.values if isinstance(value, ast.Constant))
        elif isinstance(node, FIELDS):
            out[id(node)] = "interpolation_piece"
            if node.format_spec is not None:
                out[id(node.format_spec)] = "interpolation_piece"
        elif (isinstance(node, ast.Subscript) and isinstance(node.slice, ast.Tuple)
              and any(isinstance(element, (ast.Slice, ast.Starred)) for element in node.slice.elts)):
            out[id(node.slice)] = "subscript_tuple"
    return out


def exclusion(node, in_place_only):
    if isinstance(node, ast.Slice):
        return "slice"
    if isinstance(node, ast.Starred):
        return "starred"
    if isinstance(getattr(node, "ctx", None), (ast.Store, ast.Del)):
        return "store_or_del"
    return in_place_only.get(id(node))


def expressions_of(path):
    """Counts and the distinct (text, holds plain string, holds f-string) of one file."""
    counts = {}
    try:
        with tokenize.open(path) as handle:
            source = handle.read()
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            tree = ast.parse(source)
    except (SyntaxError, UnicodeDecodeError, ValueError):
        return path, None, {}
    data = source.encode("utf-8", "surrogatepass")
    starts = line_starts(data)
    in_place_only = excluded_nodes(tree)
    texts = {}
    for node in ast.walk(tree):
        if not isinstance(node, ast.expr) or getattr(node, "end_lineno", None) is None:
            continue
        reason = exclusion(node, in_place_only)
        if reason:
            counts["excluded_" + reason] = counts.get("excluded_" + reason, 0) + 1
            continue
        start = starts[node.lineno - 1] + node.col_offset
        end = starts[node.end_lineno - 1] + node.end_col_offset
        text = data[start:end].decode("utf-8", "surrogatepass")
        counts["expressions"] = counts.get("expressions", 0) + 1
        if text not in texts:
            texts[text] = literal_kinds(node)
    return path, counts, texts


def wrapped(text):
    return "(\n" + text + "\n)"


def cpython_dump(text):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        tree = ast.parse(wrapped(text), mode="eval")
    for node in ast.walk(tree):
        if isinstance(node, ast.Constant):
            node.kind = None
    return ast.dump(tree)


def check_batch(texts):
    counts = {}
    failures = []

    def count(key):
        counts[key] = counts.get(key, 0) + 1

    payload = json.dumps(texts, ensure_ascii=True).encode("ascii")
    result = subprocess.run([TOOL], input=payload, capture_output=True)
    lines = result.stdout.decode("utf-8", "surrogateescape").splitlines()
    if result.returncode != 0 or len(lines) != len(texts):
        return counts, [("<batch>", f"tool failed: rc={result.returncode} {result.stderr[-300:]!r}", "")]
    for text, line in zip(texts, lines):
        outcome = json.loads(line)
        try:
            original = cpython_dump(text)
        except (SyntaxError, ValueError) as error:
            count("fail_refused_by_cpython")
            failures.append((text, "CPython refuses the original", str(error)))
            continue
        count("checked")
        status = outcome["status"]
        generated = outcome["generated"]
        if status != "ok":
            count("fail_" + status)
            failures.append((text, status, outcome["detail"] or generated))
            continue
        try:
            regenerated = cpython_dump(generated)
        except (SyntaxError, ValueError) as error:
            count("fail_cpython_refuses_generated")
            failures.append((text, "CPython refuses the generated source", f"{generated!r}: {error}"))
            continue
        if regenerated != original:
            count("fail_cpython_dump_differs")
            failures.append((text, "CPython's dump differs", f"generated {generated!r}\n  before {original[:400]}"
                                                            f"\n  after  {regenerated[:400]}"))
            continue
        count("equal")
    return counts, failures


def init(tool):
    global TOOL
    TOOL = tool


def probe(tool):
    result = subprocess.run([tool, "--probe"], capture_output=True, check=True)
    return json.loads(result.stdout)


def add(totals, counts):
    for key, value in counts.items():
        totals[key] = totals.get(key, 0) + value


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--limit", type=int, default=0)
    parser.add_argument("--stride", type=int, default=1, help="take every Nth file (a spread-out sample)")
    parser.add_argument("--verbose", action="store_true")
    parser.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1))
    args = parser.parse_args()
    decodes = probe(args.tool)
    files = list(stdlib_files())
    files = files[:: max(1, args.stride)]
    if args.limit:
        files = files[: args.limit]
    totals = {}
    failures = []
    distinct = {}
    parsed_files = 0
    with multiprocessing.Pool(args.jobs, initializer=init, initargs=(args.tool,)) as pool:
        for _path, counts, texts in pool.imap(expressions_of, files, chunksize=8):
            if counts is None:
                continue
            parsed_files += 1
            add(totals, counts)
            for text, kinds in texts.items():
                distinct.setdefault(text, kinds)
        work = []
        for text, (plain, interpolated) in distinct.items():
            if (plain and not decodes["strings"]) or (interpolated and not decodes["fstrings"]):
                totals["skipped_undecoded_literals"] = totals.get("skipped_undecoded_literals", 0) + 1
            else:
                work.append(text)
        totals["distinct"] = len(distinct)
        batches = [work[i:i + BATCH] for i in range(0, len(work), BATCH)]
        for counts, batch_failures in pool.imap_unordered(check_batch, batches):
            add(totals, counts)
            failures.extend(batch_failures)
    print(f"python {sys.version.split()[0]}; files parsed by CPython: {parsed_files} of {len(files)}")
    print(f"parser decodes strings: {decodes['strings']}, f-strings: {decodes['fstrings']}")
    for key in sorted(totals):
        print(f"  {key}: {totals[key]}")
    print(f"  failures: {len(failures)}")
    for text, what, detail in failures[: (len(failures) if args.verbose else 25)]:
        print(f"FAIL {what}: {text[:160]!r}\n     {detail}")
    return 1 if failures or not totals.get("equal") else 0


if __name__ == "__main__":
    sys.exit(main())
