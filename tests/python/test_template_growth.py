"""Generated pages of many shapes at n and 4n units: the counted work of the
template formatter's run, of `parse_template` and of `compile_template` at
4n is at most 4.5 times its own at n (linear; a quadratic shape gives about
16). The formatter's and the parser's work are their own tallies, read
through the test-only probe (the formatter's: every pass's plan, line sweep
and edits), which a busy machine cannot change. The compiler keeps no tally,
so its work is the instructions callgrind counts inside it, where valgrind
is installed.

Each page is formatted too, so a shape that stopped being accepted, or
whose output stopped being stable, shows here rather than as a small count.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

import pytest

from zarvo_core import template_formatter, template_parser

UNITS = 150
BOUND = 4.5


def attributes(count: int) -> str:
    return "".join(f' a{i}="v{i}"' for i in range(count))


def repeat(head: str, unit: str, tail: str = ""):
    return lambda n: head + unit * n + tail


# Each maps a number of units to a page.
SHAPES = {
    **{f"{k} attributes, a tag a line": repeat("<div>\n", f"<p{attributes(k)}>x</p>\n", "</div>\n") for k in range(6)},
    **{f"{k} attributes, many tags a line": repeat("<p>", f"<a{attributes(k)}>x</a> ", "</p>") for k in range(6)},
    "elements in a div, one line": repeat("", '<div><p class="a">x</p></div>'),
    "paragraphs in one div": repeat("<div>", '<p class="a">x</p>', "</div>"),
    "links a line": repeat("<p>", '<a href="/x" class="y">a</a>\n', "</p>"),
    "nested spans": lambda n: "<div>" + '<span class="c">' * n + "x" + "</span>" * n + "</div>",
    "nested blocks": repeat("<main>", '<div id="d"><section class="s"><p title="t">x<br></p></section></div>', "</main>"),
    "tags broken over their lines": repeat(
        "<main>\n", '<p class="' + "c" * 40 + '" id="' + "i" * 40 + '" title="' + "t" * 30 + '">x</p>\n', "</main>\n"
    ),
    "chain with block bodies": lambda n: '<c-if cond="a"><p>x</p></c-if>'
    + '<c-elif cond="a"><p class="b">x</p></c-elif>' * n
    + "<c-else><p>y</p></c-else>",
    "chain with inline bodies": repeat('<p><c-if cond="a">x</c-if>', '<c-elif cond="b">y <b c-title="t(u)">z</b></c-elif>', "</p>"),
    "comments between tags": repeat("<div>\n", '<p class="a">x</p>{# note #}\n{# two #}<br id="b">', "</div>\n"),
    "skip directives": repeat("<div>", '{# fmt: skip #}<p   a = "1">x</p>', "</div>"),
    "an off region": repeat('{# fmt: off #}<div id="o">', '<p   a = "1">x</p> <br>', "</div>{# fmt: on #}<p>y</p>"),
    "nested templates": repeat(
        "<div>", "<c-card c-label='<div><p class=\"a\">{{ x }}</p></div>' id=\"c\"></c-card>", "</div>\n"
    ),
    "tab-indented tags": repeat("<div>\n", '\t<p class="a">\n\t\t<b id="b">{{ x }}</b>\n\t</p>\n', "</div>\n"),
    "expressions and loops": repeat(
        "<ul>", '<c-for each="v in items"><li title="{{ v }}">{{ f(a, b) }}</li></c-for>', "</ul>"
    ),
    "one-line minified page": repeat(
        "<html><body>", '<div class="card"><p>caf\u00e9 {{ x }} <b>b</b></p><ul><li id="l">a</li></ul></div>', "</body></html>"
    ),
}


def growth(work, make) -> float:
    small, large = work(make(UNITS)), work(make(4 * UNITS))
    assert small > 0
    return large / small


@pytest.mark.parametrize("name", list(SHAPES))
def test_formatter_work_grows_linearly(probe, name):
    make = SHAPES[name]
    page = make(UNITS)
    formatted = template_formatter.format_template(page)
    assert template_formatter.format_template(formatted) == formatted

    def work(text):
        ok, steps = probe.format_work(text)
        assert ok
        return steps

    assert growth(work, make) <= BOUND


@pytest.mark.parametrize("name", list(SHAPES))
def test_parse_work_grows_linearly(probe, name):
    def work(text):
        ok, steps = probe.template_work(text)
        assert ok
        return steps

    assert growth(work, SHAPES[name]) <= BOUND


# Compiles each page at n and 4n in one interpreter; callgrind writes the
# count of each compile (collected inside the native compile only) to a
# file of its own, in call order.
COMPILE_SCRIPT = """
import json, sys
from zarvo_core import template_parser
for text in json.load(open(sys.argv[1])):
    template_parser.compile_template(template_parser.parse_template(text))
"""


def _names_its_functions():
    """Whether the installed module keeps its symbols (a portable wheel's is
    stripped, and callgrind can't find the compile in it)."""
    from zarvo_core import _native

    return b"compile_template_into" in Path(_native.__file__).read_bytes()


@pytest.mark.skipif(shutil.which("valgrind") is None, reason="counting instructions needs valgrind")
@pytest.mark.skipif(not _names_its_functions(), reason="the installed module is stripped of its function names")
def test_compile_work_grows_linearly():
    names = list(SHAPES)
    pages = [make(units) for make in SHAPES.values() for units in (UNITS, 4 * UNITS)]
    for page in pages[:2]:
        template_parser.compile_template(template_parser.parse_template(page))
    with tempfile.TemporaryDirectory() as directory:
        inputs = Path(directory, "pages.json")
        inputs.write_text(json.dumps(pages))
        base = Path(directory, "callgrind.out")
        # Named whole, as callgrind dumps only on a function's full name.
        function = (
            "zarvo::template_parser::compile_template_into(zarvo::template_parser::Template const&, "
            "zarvo::template_parser::ExpressionLanguage, zarvo::template_parser::SourceBuffer&)"
        )
        subprocess.run(
            ["valgrind", "--tool=callgrind", "--collect-atstart=no", f"--toggle-collect={function}",
             f"--dump-after={function}", f"--callgrind-out-file={base}", sys.executable, "-c", COMPILE_SCRIPT,
             str(inputs)],
            check=True, capture_output=True, timeout=900, env={**os.environ, "PYTHONMALLOC": "malloc"},
        )
        dumps = sorted(Path(directory).glob("callgrind.out.*"), key=lambda path: int(path.suffix[1:]))
        counts = [int(re.search(r"^totals: (\d+)", dump.read_text(), re.M).group(1)) for dump in dumps]
    assert len(counts) == len(pages)
    ratios = {name: counts[2 * k + 1] / counts[2 * k] for k, name in enumerate(names)}
    assert all(ratio <= BOUND for ratio in ratios.values()), ratios
