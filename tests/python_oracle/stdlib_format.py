"""Formats the standard library with pyfmt and checks what must be kept.

Usage: stdlib_format.py --driver PATH/TO/pyfmt [--every K] [--shard I/N] [--widths 88,1]
       [--limit N] [--show N] [--preview] [--docstring-code] [--mutate] [--crlf]

Every `.py` file of the running CPython's standard library that it decodes
and that `ast.parse` accepts (or every K-th of them) is formatted at each
width, and must show: exit status 0 (no formatting error, no internal
failure, so the end-of-run comment check held, and the driver's own
`--check` held), an output that parses, the
same `ast` (positions ignored, `u"x"` equal to `"x"`, `del (a, b)` equal to
`del a, b`), the same multiset of comment texts (normalised as the
formatter writes them), and a second pass that changes nothing. Prints
counts and the first failures; exits 1 on any failure.
"""

import argparse
import ast
import os
import sys
import time
import tokenize

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pyfmt  # noqa: E402
from differential_modules import stdlib_files  # noqa: E402
import suppression_mutation  # noqa: E402
from pyfmt_checks import RefusedExamples, comments, tree  # noqa: E402
from shards import add_shard_option, in_shard  # noqa: E402

BATCH = 64


def readable(path):
    """The decoded source when CPython's `ast` accepts it, else None."""
    try:
        with tokenize.open(path) as handle:
            source = handle.read()
        ast.parse(source)
        return source
    except (SyntaxError, UnicodeDecodeError, ValueError, RecursionError, MemoryError):
        return None


def check(driver, sources, width, preview, examples=False, blocks=None, crlf=False):
    """(name, failure) for each failing source of one batch; `blocks` maps a
    name to the lines its output must hold consecutively."""
    # The driver checks each output too (re-parse, module comparison form,
    # second pass): a failed check is status 5.
    options = ["--check", "--line-width", str(width)] + (["--preview"] if preview else [])
    options += ["--docstring-code"] if examples else []
    failures = []
    first = pyfmt.format_sources(driver, [(name, text, None) for name, text in sources], options)
    passed = []
    for (name, text), (status, output, messages) in zip(sources, first):
        if status != 0:
            failures.append((name, f"status {status}: {messages.strip()[:300]}"))
            continue
        refused = RefusedExamples() if examples else None
        expected = tree(text, ignore_kind=True, newer=False, examples=examples, refused=refused)
        if refused is not None:
            refused.recording = False
        try:
            if tree(output, ignore_kind=True, newer=False, examples=examples, refused=refused) != expected:
                failures.append((name, "ast differs"))
                continue
        except SyntaxError as error:
            failures.append((name, f"output does not parse: {error}"))
            continue
        if comments(output) != comments(text):
            failures.append((name, "comments differ"))
            continue
        lost = suppression_mutation.missing(output, blocks[name]) if blocks else None
        if lost is not None:
            failures.append((name, f"suppressed lines not kept: {lost[:3]}"))
            continue
        passed.append((name, output))
    if crlf:
        # The source with CR LF line endings gives the same text with CR LF.
        sources_crlf = [(name, dict(sources)[name].replace("\n", "\r\n"), None) for name, _ in passed]
        for (name, text), (status, output, _) in zip(
                passed, pyfmt.format_sources(driver, sources_crlf, options + ["--line-ending", "crlf"])):
            if status != 0 or output != text.replace("\n", "\r\n"):
                failures.append((name, "CR LF source differs"))
    second = pyfmt.format_sources(driver, [(name, text, None) for name, text in passed], options)
    for (name, text), (status, output, messages) in zip(passed, second):
        if status != 0 or output != text:
            failures.append((name, "second pass differs" if status == 0 else f"second pass status {status}"))
    return failures


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--driver", required=True)
    parser.add_argument("--every", type=int, default=1, help="take every K-th readable file")
    parser.add_argument("--widths", default="88,1")
    parser.add_argument("--limit", type=int, default=0, help="at most N files (0: all)")
    parser.add_argument("--show", type=int, default=20, help="failures to print")
    parser.add_argument("--preview", action="store_true", help="format in preview style")
    parser.add_argument("--crlf", action="store_true",
                        help="also format each file with CR LF line endings: the same output with CR LF")
    parser.add_argument("--mutate", action="store_true",
                        help="add fmt: off/on regions and fmt: skip lines; their lines must be kept")
    parser.add_argument("--docstring-code", action="store_true",
                        help="format code examples in docstrings (doctest examples then compare by their ast)")
    add_shard_option(parser)
    args = parser.parse_args(argv)
    started = time.monotonic()
    files = []
    unreadable = 0
    for index, path in enumerate(stdlib_files()):
        if index % args.every or not in_shard(index // args.every, args.shard):
            continue
        source = readable(path)
        if source is None:
            unreadable += 1
            continue
        files.append((path, source))
        if args.limit and len(files) >= args.limit:
            break
    blocks = None
    if args.mutate:
        blocks, mutated = {}, []
        for path, source in files:
            result = suppression_mutation.mutate(source, path)
            if result is not None:
                mutated.append((path, result[0]))
                blocks[path] = result[1]
        files = mutated
    failures = []
    for width in [int(w) for w in args.widths.split(",")]:
        for start in range(0, len(files), BATCH):
            failures += [(width, name, why) for name, why in check(args.driver, files[start:start + BATCH], width, args.preview,
                                                                args.docstring_code, blocks, args.crlf)]
    print(f"{len(files)} files ({unreadable} left out: not decoded or not accepted by ast.parse), "
          f"widths {args.widths}: {len(failures)} failures in {time.monotonic() - started:.1f} s")
    for width, name, why in failures[:args.show]:
        print(f"  width {width}: {name}: {why}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
