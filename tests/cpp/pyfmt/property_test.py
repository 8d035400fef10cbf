"""Property: formatting any module keeps its code and every comment.

Modules are drawn from statement templates that together hold every
statement and expression kind (3.12 syntax is read by pyenv's 3.12 when the
running CPython is older; without one those templates are left out).
Comments are put after tokens where a line break may follow (inside
brackets, after a line's code; beside every token a placement rule keeps a
comment next to) and on own lines at varied indentations; their texts
include pragmas, alone and beside other end-of-line comments in either
order, and non-breaking spaces. Each module is
formatted by the pyfmt driver at width 1, 40 or 88, as Python or stub,
with preview on or off, and must show: exit status 0 (no internal failure,
so the end-of-run comment check held, and the driver's `--check` held), an
output that parses to the same
`ast`, the same multiset of comment texts (normalised as the formatter
normalises them), every own-line comment still on a line of its own, and a
second pass that changes nothing. Two end-of-line
comments that placement attaches to one node (one before a comma, one
after it) end up on one line, where `tokenize` sees one comment; texts are
therefore compared as the multiset of their "#"-separated pieces.

A second property seeds end-of-line and own-line comments before the
links of attribute, call and subscript chains that are operands of operator
chains, and asks for one pass to reach the fixed point (run with the Python
half only).

The driver is $PYFMT_DRIVER. $PYFMT_EXAMPLES sets the number of examples
(default 1500); $PYFMT_PROPERTY_RANDOM=1 draws new examples on every run
instead of the fixed derandomised ones; $PYFMT_SOURCE_TYPE ("python" or
"stub") keeps the configurations of one source type only, so that the run
can be split in two.
"""

import ast
import os
import sys

import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "python_oracle"))
import pyfmt  # noqa: E402
from pyfmt_checks import PYTHON_3_12, comments, keeps_own_line_comments, tree  # noqa: E402

DRIVER = os.environ.get("PYFMT_DRIVER", "")
EXAMPLES = int(os.environ.get("PYFMT_EXAMPLES", "1500"))
RANDOM = os.environ.get("PYFMT_PROPERTY_RANDOM") == "1"

# Markers: IN (inside brackets: nothing, an end-of-line comment and a line
# break, or an own-line comment), END (the end of a code line outside
# brackets: nothing or an end-of-line comment). After every line break of a
# template, own-line comment lines may be inserted.
IN = "\u2042"
END = "\u00b6"

STATEMENTS = [
    "import os¶",
    "import a . b as c, d¶",
    "from . import (⁂x⁂,⁂ y⁂ as⁂ z⁂,⁂)¶",
    "from ...pkg.mod import (⁂a⁂)¶",
    "from m import *¶",
    "from m import aaaa, bbbb as cccc¶",
    "from m import (⁂aaaa⁂,⁂ bbbb⁂ as⁂ cccc⁂)¶",
    "global gx, gy¶",
    "pass¶",
    "x = (⁂1⁂ +⁂ 2⁂) * 3¶",
    "x = y = [⁂1⁂,⁂ 2⁂,⁂ *rest⁂]¶",
    "x += {⁂'a'⁂:⁂ 1⁂,⁂ **d⁂}¶",
    "x: int = (⁂a⁂ if⁂ b⁂ else⁂ c⁂)¶",
    "del a, (⁂b⁂)¶",
    "assert (⁂x⁂), (⁂'msg'⁂)¶",
    "raise E(⁂1⁂) from (⁂e⁂)¶",
    "f(⁂a⁂,⁂ *args⁂,⁂ k=⁂v⁂,⁂ **kw⁂)¶",
    "(⁂lambda⁂ a⁂,⁂ b=1⁂:⁂ a⁂)¶",
    "x = [⁂i⁂ for⁂ i⁂ in⁂ range(⁂3⁂)⁂ if⁂ i⁂]¶",
    "x = {⁂i⁂ for⁂ i⁂ in⁂ s⁂}¶",
    "x = {⁂k⁂:⁂ v⁂ for⁂ k,⁂ v⁂ in⁂ d⁂}¶",
    "x = (⁂i⁂ for⁂ i⁂ in⁂ s⁂)¶",
    "x = (⁂a⁂ <⁂ b⁂ <=⁂ c⁂ is not⁂ d⁂ not in⁂ e⁂)¶",
    "x = (⁂not⁂ a⁂ and⁂ b⁂ or⁂ -⁂c⁂ ** ~d⁂)¶",
    "x = (⁂y⁂ :=⁂ 5⁂)¶",
    "x = f'a{b!r:>{w}}c' f\"d\"¶",
    "x = (⁂'a'⁂ 'b'⁂)¶",
    "x = (⁂b'a'⁂ b'b'⁂)¶",
    "x = (⁂f'a'⁂ f'{b}'⁂ 'c'⁂)¶",
    "x = (⁂1⁂, 2.5, 3j, True, None, ...⁂)¶",
    "x = (⁂a⁂.⁂b⁂)¶",
    "x = a[⁂1⁂:⁂2⁂:⁂3⁂,⁂ ::⁂]¶",
    "x = a[⁂b⁂]¶",
    "x = {⁂1⁂, 2⁂}¶",
    "print(⁂*a⁂)¶",
    "x = 1; y = 2¶",
    "'''Not a docstring here.'''¶",
    "if a:¶\n    pass¶\nelif (⁂b⁂):¶\n    pass¶\nelse:¶\n    pass¶",
    "while (⁂x⁂):¶\n    break¶\nelse:¶\n    pass¶",
    "for (⁂i⁂) in (⁂s⁂):¶\n    continue¶\nelse:¶\n    pass¶",
    "async def af():¶\n    async for i in s:¶\n        await (⁂i⁂)¶\n    async with (⁂a⁂ as⁂ b⁂):¶\n        pass¶",
    "with (⁂open(⁂f⁂)⁂ as⁂ g⁂,⁂ h⁂):¶\n    pass¶",
    "try:¶\n    pass¶\nexcept (⁂E⁂) as e:¶\n    pass¶\nelse:¶\n    pass¶\nfinally:¶\n    pass¶",
    "try:¶\n    pass¶\nexcept* (⁂E⁂):¶\n    pass¶",
    "match (⁂p⁂):¶\n    case [⁂a⁂,⁂ *rest⁂]:¶\n        pass¶\n    case {⁂'k'⁂:⁂ v⁂,⁂ **kw⁂}:¶\n        pass¶\n"
    "    case Point(⁂x⁂=⁂1⁂,⁂ y⁂=⁂2⁂):¶\n        pass¶\n    case (⁂1⁂ |⁂ 2⁂) as z:¶\n        pass¶\n"
    "    case (⁂a⁂,⁂ b⁂):¶\n        pass¶\n    case None | True | -1 | 1+2j | Color.RED:¶\n        pass¶\n"
    "    case _ if (⁂guard⁂):¶\n        pass¶",
    "@decorator(⁂1⁂)¶\ndef f(⁂a⁂,⁂ /⁂,⁂ b⁂:⁂ int⁂ =⁂ 1⁂,⁂ *args⁂,⁂ c⁂,⁂ **kw⁂) -> (⁂int⁂):¶\n    return (⁂a⁂)¶",
    "def g(⁂a⁂, *, b⁂): ...¶",
    "def gen():¶\n    v = (⁂yield⁂ x⁂)¶\n    yield from (⁂y⁂)¶\n    def inner():¶\n        nonlocal v¶\n        return v¶",
    "class C(⁂Base⁂,⁂ metaclass=⁂M⁂):¶\n    '''Doc.'''¶\n    x: int = 1¶\n    def m(self): ...¶",
    "@dec¶\nclass D: ...¶",
    "class E: ...¶",
    "def h(): ...¶",
    "if x:¶\n    def nested():¶\n        pass¶\nelse:¶\n    pass¶",
    "x: (⁂int⁂)¶",
    "a.b[⁂c⁂] -= (⁂d⁂)¶",
    "p = q = r = (⁂s⁂)¶",
    "raise¶",
    "def r(⁂*⁂,⁂ k⁂=⁂(⁂1⁂)⁂,⁂ **kw⁂):¶\n    del (⁂a⁂)¶\n    return (⁂1⁂,⁂ 2⁂)¶",
    "@a  ¶\n@b.c(⁂1⁂)¶\nclass Dd(⁂):¶\n    ...¶",
    "match m:¶\n    case (⁂1⁂ |⁂ [⁂*_⁂]⁂ |⁂ {⁂**rest⁂}⁂):¶\n        pass¶\n"
    "    case [⁂a⁂ as⁂ b⁂,⁂ *c⁂] if c:¶\n        pass¶\n    case K(⁂1⁂,⁂ k⁂=⁂(⁂v⁂)⁂):¶\n        pass¶\n"
    "    case {⁂1⁂:⁂ _⁂,⁂ 'x'⁂:⁂ None⁂}:¶\n        pass¶",
    "try:¶\n    pass¶\nfinally:¶\n    pass¶",
    "with (⁂a⁂):¶\n    pass¶",
    "while (⁂x⁂):¶\n    if y:¶\n        continue¶\n    elif z:¶\n        break¶",
    # Every token that a placement rule keeps a comment beside, with room
    # for a comment on either side: callee and arguments, subscripts and
    # dots of a chain, `*` and `**` before their operand, a keyword and its
    # `=`, unary operators, `lambda` with and without parameters, chained
    # conditionals and comprehension conditions, slice colons, `await`,
    # `yield` and a decorator's brackets.
    "x = (⁂f⁂(⁂a⁂)⁂(⁂b⁂)⁂[⁂c⁂]⁂.⁂d⁂.⁂e⁂(⁂)⁂)¶",
    "x = [⁂*⁂a⁂,⁂ {⁂**⁂d⁂,⁂ 'k'⁂:⁂ (⁂v⁂)⁂}⁂,⁂ {⁂*⁂s⁂}⁂]¶",
    "f(⁂k⁂=⁂v⁂,⁂ *⁂a⁂,⁂ **⁂kw⁂)(⁂)¶",
    "x = (⁂not⁂ (⁂a⁂)⁂ and⁂ -⁂(⁂b⁂)⁂ **⁂ -⁂c⁂ <⁂ ~⁂(⁂d⁂)⁂)¶",
    "x = (⁂lambda⁂:⁂ 0⁂,⁂ lambda⁂ *⁂a⁂,⁂ **⁂k⁂:⁂ (⁂a⁂)⁂)¶",
    "x = (⁂a⁂ if⁂ b⁂ else⁂ c⁂ if⁂ d⁂ else⁂ (⁂e⁂)⁂)¶",
    "x = {⁂a⁂:⁂ b⁂ for⁂ (⁂a⁂)⁂ in⁂ c⁂ if⁂ d⁂ if⁂ (⁂e⁂)⁂}¶",
    "x = (⁂a⁂[⁂:⁂]⁂, a[⁂::⁂b⁂]⁂, a[⁂b⁂:⁂]⁂, a[⁂(⁂b⁂):⁂c⁂:⁂]⁂)¶",
    "async def aw():¶\n    return (⁂await⁂ (⁂y⁂)⁂)¶",
    "def yd():¶\n    x = (⁂yield⁂)¶\n    x = [⁂(⁂yield⁂ a⁂)⁂]¶",
    "@(⁂d⁂)¶\n@e(⁂)¶\ndef ff(⁂): ...¶",
    "with (⁂a⁂ as⁂ (⁂b⁂)⁂,⁂ c⁂(⁂)⁂ as⁂ d⁂):¶\n    pass¶",
    "del (⁂a⁂,⁂ b⁂)¶",
    "match m:¶\n    case K(⁂k⁂=⁂v⁂):¶\n        pass¶\n    case (⁂{⁂**⁂r⁂}⁂ |⁂ {⁂1⁂:⁂ [⁂*⁂r⁂]⁂}⁂):¶\n        pass¶",
    "x = (⁂a⁂ +⁂ (⁂b⁂)⁂ *⁂ c⁂ ==⁂ (⁂d⁂ or⁂ e⁂)⁂)¶",
    "x = (⁂a⁂ :=⁂ (⁂b⁂)⁂)¶",
]


if PYTHON_3_12:
    STATEMENTS += [
        "type X[⁂T⁂] = list[⁂T⁂]¶",
        "def p[⁂T: int⁂, *Ts⁂, **P⁂](⁂a: T⁂): ...¶",
        "class K[⁂T: (⁂int, str⁂)⁂, *Ts⁂, **P⁂](⁂Base⁂):¶\n    pass¶",
        "type Y[⁂T⁂,⁂] = (⁂int⁂ |⁂ str⁂)¶",
    ]

COMMENTS = [
    "#c", "# note", "#!shebang", "#:marker", "##x", "#'x", "#|x", "#\tx", "#   ", "#",
    "# noqa", "# type: ignore", "#x  # noqa: E501", "# pylint: disable=x",
    "#\u00a0type: int", "#\u00a0\u00a0 x", "#\u00a0x", "# fmt: skip", "# long " + "y" * 60,
    "# caf\u00e9 \u4e2d\u6587",
]
PRAGMAS = ["# noqa", "# NoQA: E501", "# type: ignore[attr]", "#pylint:disable=x", "# nosec", "#isort:skip"]


def end_of_line(draw):
    """An end-of-line comment: one text, or a pragma beside another
    end-of-line comment, in either order (two end-of-line comments that
    come to stand on one line are one comment on the next pass)."""
    choice = draw(st.integers(0, 3))
    if choice == 0:
        return draw(st.sampled_from(PRAGMAS)) + "  " + draw(st.sampled_from(COMMENTS))
    if choice == 1:
        return draw(st.sampled_from(COMMENTS)) + "  " + draw(st.sampled_from(PRAGMAS))
    return draw(st.sampled_from(COMMENTS + PRAGMAS))


@st.composite
def modules(draw):
    count = draw(st.integers(1, 5))
    first_docstring = draw(st.booleans())
    parts = ['"""Module doc."""\n'] if first_docstring else []
    for _ in range(count):
        template = draw(st.sampled_from(STATEMENTS))
        parts.append(render(draw, template))
        parts.append("\n" * draw(st.integers(0, 4)))
    text = "".join(parts)
    if draw(st.booleans()):
        text += "".join(own_line(draw) for _ in range(draw(st.integers(1, 3))))
    return text


def own_line(draw):
    indent = draw(st.sampled_from(["", "", "  ", "    ", "        ", "\t"]))
    return indent + draw(st.sampled_from(COMMENTS + PRAGMAS)) + "\n" + "\n" * draw(st.integers(0, 2))


def render(draw, template):
    out = []
    line_start = True
    for char in template:
        if line_start and draw(st.integers(0, 4)) == 0:
            out.append(own_line(draw))
        line_start = False
        if char == IN:
            choice = draw(st.integers(0, 5))
            if choice == 1:
                out.append("  " + end_of_line(draw) + "\n" + draw(st.sampled_from(["", "    ", "\t"])))
            elif choice == 2:
                out.append("\n" + own_line(draw))
        elif char == END:
            if draw(st.integers(0, 2)) == 1:
                out.append("  " + end_of_line(draw))
        else:
            out.append(char)
            line_start = char == "\n"
    return "".join(out) + "\n"


def parses_here(source):
    try:
        ast.parse(source)
        return True
    except SyntaxError:
        return False


SOURCE_TYPES = [os.environ["PYFMT_SOURCE_TYPE"]] if os.environ.get("PYFMT_SOURCE_TYPE") else ["python", "stub"]
CONFIGS = [
    (width, source_type, preview)
    for width in ("1", "40", "88")
    for source_type in SOURCE_TYPES
    for preview in (False, True)
]


@settings(max_examples=EXAMPLES, deadline=None, database=None, derandomize=not RANDOM,
          suppress_health_check=[HealthCheck.too_slow, HealthCheck.data_too_large])
@given(source=modules(), config=st.sampled_from(CONFIGS))
def test_formatting_keeps_code_and_comments(source, config):
    width, source_type, preview = config
    # The driver's own check (re-parse, module comparison form, second
    # pass) must hold as well.
    options = ["--check", "--line-width", width] + (["--preview"] if preview else [])
    # Output of a module this CPython reads must be read by it too.
    newer = not parses_here(source)
    expected_tree = tree(source)
    [(status, first, messages)] = pyfmt.format_sources(DRIVER, [("m.py", source, source_type)], options)
    assert status == 0, messages
    assert tree(first, newer=newer) == expected_tree
    assert comments(first) == comments(source)
    assert keeps_own_line_comments(source, first), first
    [(status, second, messages)] = pyfmt.format_sources(DRIVER, [("m.py", first, source_type)], options)
    assert status == 0, messages
    assert second == first


OPERATORS = ["and", "or", "+", "|", "==", "in", "not in", "is", "*", "**", "<", "-"]


@st.composite
def chains_with_comments(draw):
    """An operator chain whose operands are attribute, call and subscript
    chains, with end-of-line comments (and at times an own-line one)
    before their links: a comment before a link moves to the end of the
    chain it stands in."""
    def seam():
        choice = draw(st.integers(0, 4))
        if choice <= 1:
            return "  " + draw(st.sampled_from(COMMENTS + PRAGMAS)) + "\n"
        if choice == 2:
            return "\n" + draw(st.sampled_from(["#own", "    # own"])) + "\n"
        return ""

    def operand():
        text = draw(st.sampled_from(["b", "capa", "q", "(x)", "f(y)", "z[0]"]))
        for _ in range(draw(st.integers(0, 3))):
            link = draw(st.sampled_from([".d", ".keys()", ".filter(x)", "[k]", "(v)", ".count()"]))
            text += seam() + link
        return text

    count = draw(st.integers(2, 4))
    parts = [operand()]
    for _ in range(count - 1):
        parts.append(" " + draw(st.sampled_from(OPERATORS)) + " " + operand())
    if draw(st.booleans()):
        parts.insert(0, "not ")
    body = "".join(parts)
    return draw(st.sampled_from(["x = ({})\n", "f({})\n", "ok = [{}]\n", "y = [({}), w]\n"])).format(body)


@pytest.mark.skipif(SOURCE_TYPES == ["stub"], reason="run once, with the Python half")
@settings(max_examples=EXAMPLES // 8, deadline=None, database=None, derandomize=not RANDOM,
          suppress_health_check=[HealthCheck.too_slow])
@given(source=chains_with_comments(), width=st.sampled_from(["1", "40", "88"]))
def test_comments_inside_operator_chains_reach_their_place_in_one_pass(source, width):
    options = ["--check", "--line-width", width]
    [(status, first, messages)] = pyfmt.format_sources(DRIVER, [("m.py", source, "python")], options)
    assert status == 0, (source, messages)
    assert comments(first) == comments(source)
    [(status, second, messages)] = pyfmt.format_sources(DRIVER, [("m.py", first, "python")], options)
    assert status == 0, messages
    assert second == first, source
