"""Untidy variants of the template corpus, for holding `format_template` to
the formatter's step-by-step reference (`_binding_probe.format_reference`):
blanks, line breaks, tags, comments and expressions inserted at random
places, lines of block siblings joined into one, long inline lines, other
line endings, deeper indentation and blanks around the whole document.

`mutant(rng)` makes one variant from a `random.Random`; the property test
draws them through hypothesis. Run by hand, the module sweeps seeds and
prints every template on which the two paths differ:

    ZARVO_PROBE_DIR=build/<wheel tag>/tests/cpp/binding_probe \\
        .venv/bin/python tests/python/template_mutations.py 50000 --jobs 3
"""

from __future__ import annotations

import random
import re
from functools import cache
from pathlib import Path

CORPUS = Path(__file__).resolve().parents[1] / "template_corpus"

BLANKS = [" ", "  ", "\t", "   \t "]
LINE_BREAKS = ["\n", "\r\n", "\r", "\n    ", "\n" + " " * 40, "\n\n"]
TAGS = [
    "<b>x</b>", "<p>y</p>", "<br>", "<hr/>", "<span class=\"k\">s</span>", "<div></div>",
    "<em title=\"a\nb\">e</em>", "<i  c-if=\"a\" >i</i>", "<p f=\"\n\"></p>",
    "<pre>{{ a }}</pre>", "<pre>{{{\"\":{\"\":[]}}[\"\"][\"\"]}}</pre>", "<textarea>{{b\n}}</textarea>",
    "<style>{{b\n}}</style>", "<script>{{ f(x,y) }}</script>", "<c-raw>{{ raw }}</c-raw>",
    "<c-if cond=\"f(a,b)\">t</c-if>", "<c-for each=\"x in xs\"><li>{{ x }}</li></c-for>",
    "<span c-t=\"''+x\n\"></span>", "<a href=\"{{ u }}\">l</a>", "<div id=\"root\">\n</div>", "<li>\n\n  </li>",
]
COMMENTS = ["{# c #}", "<!-- h -->", "{# fmt: skip #}", "{# a\nb #}", "{# fmt: off #}<b   >x</b>{# fmt: on #}"]
EXPRESSIONS = [
    "{{ a }}", "{{ f(x, y) }}", "{{a+b}}", "{{ rows[0].total }}", "{{b\n}}", "{{ {'k': [1, 2]}['k'] }}",
    "{{ a.b.c(d, e=1) }}", "{{ x # note\n}}", "{{ fmt(seen, \"short\") }}",
]
PIECES = [BLANKS, LINE_BREAKS, TAGS, COMMENTS, EXPRESSIONS]
LINE_BREAK = re.compile(r"\r\n?|\n")


@cache
def corpus() -> tuple[str, ...]:
    return tuple(path.read_text(encoding="utf-8") for path in sorted(CORPUS.glob("*.html")))


def long_line(rng: random.Random) -> str:
    """An inline line past the width: texts with expressions, or inline tags."""
    n = rng.randrange(3, 14)
    if rng.randrange(2):
        return "<p>" + " ".join(f"text {{{{ f(a{i}, b) }}}}" for i in range(n)) + "</p>"
    return "".join(f"<span class=\"c{i}\">{{{{ x.y{i} }}}}</span> " for i in range(n))


def join_lines(rng: random.Random, text: str) -> str:
    """Some or all of the line breaks (with the blanks after them) removed."""
    keep = rng.random() * 0.8
    return re.sub(r"(?:\r\n?|\n)[ \t]*", lambda m: m.group(0) if rng.random() < keep else "", text)


def place(rng: random.Random, text: str) -> int:
    """Mostly beside a tag (where an insertion keeps the template whole),
    sometimes anywhere."""
    at = rng.randrange(len(text) + 1)
    if rng.randrange(4) == 0:
        return at
    near = text.find(rng.choice("<>"), at)
    if near < 0:
        return at
    return near + (text[near] == ">")


def mutant(rng: random.Random) -> str:
    text = rng.choice(corpus())
    for _ in range(rng.randrange(1, 5)):
        operation = rng.randrange(12)
        if operation == 0:
            text = join_lines(rng, text)
        elif operation == 10:
            text = LINE_BREAK.sub(rng.choice(["\r\n", "\r"]), text)
        elif operation == 11:
            # Deeper or doubled indentation.
            pad = " " * rng.choice([2, 8, 78])
            text = LINE_BREAK.sub(lambda m: m.group(0) + pad, text)
        else:
            piece = long_line(rng) if operation == 1 else rng.choice(rng.choice(PIECES))
            at = place(rng, text)
            text = text[:at] + piece + text[at:]
    if rng.randrange(4) == 0:
        # Blanks and line breaks around the whole document.
        text = rng.choice(BLANKS + LINE_BREAKS) + text + rng.choice(BLANKS + LINE_BREAKS + [""])
    return text


def outcome(format_template, error_type, source):
    """(None, text) or (code, message), as `format_reference` answers."""
    try:
        return None, format_template(source)
    except error_type as error:
        return error.code, error.message


def _load_probe():
    import importlib
    import os
    import sys

    directories = [os.environ["ZARVO_PROBE_DIR"]] if os.environ.get("ZARVO_PROBE_DIR") else []
    directories += [str(p) for p in sorted((CORPUS.parent.parent / "build").glob("*/tests/cpp/binding_probe"))]
    sys.path[:0] = directories
    return importlib.import_module("_binding_probe")


def _sweep(seeds: range) -> tuple[int, int, list[tuple[int, str, tuple, tuple]]]:
    from zarvo_core import template_formatter, template_parser

    probe = _load_probe()
    parsed = formatted = 0
    found = []
    for seed in seeds:
        source = mutant(random.Random(seed))
        try:
            template_parser.parse_template(source)
        except (SyntaxError, ValueError):
            continue
        parsed += 1
        fast = outcome(template_formatter.format_template, template_formatter.TemplateFormatError, source)
        formatted += fast[0] is None
        reference = tuple(probe.format_reference(source))
        if fast != reference:
            found.append((seed, source, fast, reference))
    return parsed, formatted, found


def main() -> None:
    import argparse
    from concurrent.futures import ProcessPoolExecutor

    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("count", type=int)
    parser.add_argument("--first", type=int, default=0)
    parser.add_argument("--jobs", type=int, default=1)
    args = parser.parse_args()
    step = 500
    chunks = [range(s, min(s + step, args.first + args.count)) for s in range(args.first, args.first + args.count, step)]
    parsed = formatted = 0
    divergences = []
    with ProcessPoolExecutor(args.jobs) as pool:
        for chunk_parsed, chunk_formatted, found in pool.map(_sweep, chunks):
            parsed += chunk_parsed
            formatted += chunk_formatted
            divergences += found
    for seed, source, fast, reference in divergences:
        print(f"seed {seed}: {source!r}\n  fast:      {fast!r}\n  reference: {reference!r}")
    print(f"{args.count} mutants, {parsed} parse, {formatted} format, {len(divergences)} divergences")


if __name__ == "__main__":
    main()
