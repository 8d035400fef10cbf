"""Formats every distinct expression text of a standard library and checks the result.

Usage: python3.X format_expressions.py --driver PATH/TO/pyfmt [--library DIR]
           [--config template|default|all] [--widths 88,40,1] [--sample N] [--seed S]
           [--show N]

The expressions are taken from the `ast` of every .py file of the running
Python's own standard library (or DIR): every expression node, the
sub-expressions included, sliced out by its positions, each distinct text
once. Each text is formatted inside the wrapper `x((` NL text NL `))` by the
driver's batch protocol, in two configurations: the template options
(target 3.10, indent 2, quotes preserved) and the defaults (double quotes,
indent 4, the running Python's version as target), each at the given widths.

A result passes when the driver succeeds (its end-of-run comment check
included), the output parses with the running Python to an `ast` equal to
the input's (positions and `Constant.kind` ignored; this also catches
syntax that is too new), holds the same multiset of normalised comment
texts, and formats to itself again. Texts the running Python refuses inside
the wrapper are counted exclusions. `--sample N` takes a fixed seeded
sample of N texts; `--also CONFIG:N` checks a further configuration on a
seeded sample of N of the same texts, in the same run (one reading of the
library for both). Each configuration and width runs in a worker process
of its own (as many at once as the process has cores). Prints counts per
configuration and width; exits 1 on any failure.

Two answers need no parse. A text without "#" holds no comment, so its
comment texts are none without tokenizing it. An output that is the text
itself between the wrapper's brackets on one line, `x((` text `))`, is
the input with the two line breaks inside the brackets left out: for a
text without "#" (a comment would swallow the brackets) the two read as
the same tokens but for those breaks, which brackets ignore, so their
`ast`s are equal without parsing the output.
"""

import ast
import hashlib
import multiprocessing
import os
import random
import sys
import sysconfig
import tokenize
import warnings

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pyfmt import format_sources  # noqa: E402
from pyfmt_checks import comments  # noqa: E402


def library_files(root):
    for directory, subdirectories, files in os.walk(root):
        subdirectories[:] = sorted(d for d in subdirectories if d not in ("site-packages", "__pycache__"))
        for name in sorted(files):
            if name.endswith(".py"):
                yield os.path.join(directory, name)


def expression_texts(root):
    texts = set()
    for path in library_files(root):
        try:
            with open(path, "rb") as handle:
                source = handle.read().decode("utf-8")
            tree = ast.parse(source)
        except (SyntaxError, UnicodeDecodeError, ValueError):
            continue
        # Positions are UTF-8 byte columns on lines; slice the encoded lines.
        lines = [line.encode("utf-8") for line in source.splitlines(keepends=True)]
        starts = [0]
        for line in lines:
            starts.append(starts[-1] + len(line))
        data = b"".join(lines)
        for node in ast.walk(tree):
            if not isinstance(node, ast.expr) or getattr(node, "end_lineno", None) is None:
                continue
            start = starts[node.lineno - 1] + node.col_offset
            end = starts[node.end_lineno - 1] + node.end_col_offset
            if end > start:
                texts.add(data[start:end].decode("utf-8"))
    return sorted(texts)


def wrap(text):
    return "x((\n" + text + "\n))\n"


def comparable(tree):
    for node in ast.walk(tree):
        if isinstance(node, ast.Constant):
            node.kind = None
    return ast.dump(tree, include_attributes=False)


def comment_texts(text):
    if "#" not in text:
        return []
    try:
        return comments(text)
    except (tokenize.TokenError, SyntaxError):
        return None


def reads_as_its_input(text, output):
    """True when OUTPUT is TEXT on the wrapper's line, which reads as the
    wrapped TEXT does (see the module's head)."""
    return "#" not in text and output == "x((" + text + "))\n"


CONFIGS = {
    "template": ["--target-version", "3.10", "--indent-width", "2", "--quote-style", "preserve"],
    "default": ["--target-version", "%d.%d" % sys.version_info[:2]],
}


def expectation(text, tree=None):
    """What every formatting of TEXT must keep: a digest of its wrapped
    `ast` (positions and `Constant.kind` ignored; TREE, when the caller
    parsed it already) and its comment texts. Computed once per text,
    whatever the number of configurations."""
    wrapped = wrap(text)
    tree = ast.parse(wrapped) if tree is None else tree
    digest = hashlib.blake2b(comparable(tree).encode("utf-8"), digest_size=16).digest()
    return digest, comment_texts(wrapped)


def check(driver, texts, expected, config, width):
    """Formats TEXTS in one configuration and width; returns the number
    passed and the failures, as (config, width, reason, text, output)."""
    failures = []
    options = CONFIGS[config] + ["--line-width", str(width)]
    sources = [("e%d.py" % i, wrap(text), None) for i, text in enumerate(texts)]
    first = format_sources(driver, sources, options)
    passed = []
    for text, (tree, comment_list), (status, output, messages) in zip(texts, expected, first):
        if status != 0:
            failures.append((config, width, "status %d: %s" % (status, messages.strip()[:200]), text, output))
            continue
        if reads_as_its_input(text, output):
            passed.append((text, output))
            continue
        try:
            output_tree = ast.parse(output)
        except SyntaxError as error:
            failures.append((config, width, "reparse: %s" % error, text, output))
            continue
        if hashlib.blake2b(comparable(output_tree).encode("utf-8"), digest_size=16).digest() != tree:
            failures.append((config, width, "ast differs", text, output))
            continue
        if comment_texts(output) != comment_list:
            failures.append((config, width, "comments differ", text, output))
            continue
        passed.append((text, output))
    second = format_sources(driver, [("s.py", output, None) for _, output in passed], options)
    unstable = 0
    for (text, output), (status, again, _) in zip(passed, second):
        if status != 0 or again != output:
            unstable += 1
            failures.append((config, width, "second pass differs", text, output + "\n--- again:\n" + again))
    return len(passed) - unstable, failures


def check_in_worker(arguments):
    driver, config, width, sample = arguments
    texts, expected = _SHARED["texts"], _SHARED["expected"]
    if sample is not None:
        picked = sample_indices(len(texts), sample, _SHARED["seed"])
        texts, expected = [texts[i] for i in picked], [expected[i] for i in picked]
    return check(driver, texts, expected, config, width)


def sample_indices(count, sample, seed):
    """A fixed seeded sample of SAMPLE of COUNT items, in order."""
    return sorted(random.Random(seed).sample(range(count), sample)) if sample < count else list(range(count))


# The texts and their expectations, read by the forked workers of main().
_SHARED = {}


def main(argv):
    warnings.filterwarnings("ignore", category=SyntaxWarning)
    warnings.filterwarnings("ignore", category=DeprecationWarning)
    driver = None
    library = os.path.dirname(sysconfig.get_paths()["stdlib"] + "/")
    configs = ["template", "default"]
    widths = [88, 40, 1]
    sample = None
    also = []
    seed = 26
    show = 10
    i = 0
    while i < len(argv):
        arg, value = argv[i], argv[i + 1] if i + 1 < len(argv) else None
        if arg == "--driver":
            driver = value
        elif arg == "--library":
            library = value
        elif arg == "--config":
            configs = list(CONFIGS) if value == "all" else [value]
        elif arg == "--widths":
            widths = [int(w) for w in value.split(",")]
        elif arg == "--sample":
            sample = int(value)
        elif arg == "--also":
            name, _, count = value.partition(":")
            if name not in CONFIGS or not count.isdigit():
                print("--also takes CONFIG:N", file=sys.stderr)
                return 2
            also.append((name, int(count)))
        elif arg == "--seed":
            seed = int(value)
        elif arg == "--show":
            show = int(value)
        else:
            print("unknown option " + arg, file=sys.stderr)
            return 2
        i += 2
    if driver is None:
        print("--driver is required", file=sys.stderr)
        return 2
    texts = expression_texts(library)
    total = len(texts)
    accepted = []
    expected = []  # when every text is checked, from the acceptance check's parse
    excluded = 0
    for text in texts:
        try:
            tree = compile(wrap(text), "<wrapper>", "exec", flags=ast.PyCF_ONLY_AST)
        except (SyntaxError, ValueError):
            excluded += 1
            continue
        accepted.append(text)
        if sample is None:
            expected.append(expectation(text, tree))
    if sample is not None:
        if sample < len(accepted):
            accepted = random.Random(seed).sample(accepted, sample)
        expected = [expectation(text) for text in accepted]
    print("library %s (Python %d.%d): %d distinct expressions, %d excluded by the wrapper, %d checked"
          % (library, *sys.version_info[:2], total, excluded, len(accepted)))
    # Each configuration and width is checked in a forked worker of its own,
    # up to the cores this process may use; the expectations are computed
    # once, before the fork.
    _SHARED.update(texts=accepted, expected=expected, seed=seed)
    runs = [(driver, config, width, None) for config in configs for width in widths]
    runs += [(driver, config, width, count) for config, count in also for width in widths]
    workers = max(1, min(len(runs), len(os.sched_getaffinity(0))))
    failures = []
    with multiprocessing.get_context("fork").Pool(workers) as pool:
        for (_, config, width, count), (passed, found) in zip(runs, pool.map(check_in_worker, runs, chunksize=1)):
            failures.extend(found)
            checked = len(accepted) if count is None else min(count, len(accepted))
            print("  %-8s width %3d: %d passed, %d failed" % (config, width, passed, checked - passed))
    for config, width, reason, text, output in failures[:show]:
        print("--- %s width %d: %s\n%s\n--- output:\n%s" % (config, width, reason, text, output))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
