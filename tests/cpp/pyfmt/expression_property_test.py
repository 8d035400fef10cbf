"""Property: expressions of names, numbers, operators, calls, attribute
chains, subscripts and tuples come out as the same code, and stay put.

Expressions are drawn from a small grammar: every number form; every
binary, comparison, boolean and unary operator; calls with positional,
keyword, `*` and `**` arguments; attributes, subscripts, tuples of 0, 1
and n elements, and `await`; single and doubled source parentheses, magic
trailing commas, and line breaks and comments wherever brackets allow
them. What `ast.parse` refuses is dropped. Each expression E is formatted
at widths 1, 40 and 88, as the module `E` and inside the wrapper that
carries a template expression (`x((`, E, `))` on three lines, indent 2,
quotes preserved), and each output must parse, compare equal under
`ast.dump`, keep its comments, and come back unchanged from a second pass.
Exit status 0 also shows that the end-of-run comment check held.

The driver is $PYFMT_DRIVER; $PYFMT_EXPRESSION_EXAMPLES sets the number
of examples, each up to ten expressions (default 150); $PYFMT_PROPERTY_RANDOM=1 draws new examples on
every run.
"""

import ast
import io
import os
import sys
import tokenize
import warnings

from hypothesis import HealthCheck, assume, given, settings
from hypothesis import strategies as st

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "python_oracle"))
import pyfmt  # noqa: E402

DRIVER = os.environ.get("PYFMT_DRIVER", "")
EXAMPLES = int(os.environ.get("PYFMT_EXPRESSION_EXAMPLES", "150"))
RANDOM = os.environ.get("PYFMT_PROPERTY_RANDOM") == "1"

NUMBERS = [
    "0", "7", "1_000", "0XFF", "0xabc_def", "0x1F", "0B1010", "0b1", "0O17", "0o17", ".5", "5.", "1.5",
    "1.E5", "1E+5", "1.5E-3", "1e5", "1_000.0", "10J", "5.J", "1E+2J", ".5j", "2j",
]
NAMES = ["a", "bb", "ccc", "dddd", "eeeeeeee", "x1", "self", "True", "False", "None", "..."]
BINARY = ["+", "-", "*", "@", "/", "%", "**", "<<", ">>", "|", "^", "&", "//"]
COMPARE = ["==", "!=", "<", "<=", ">", ">=", "is", "is not", "in", "not in"]
UNARY = ["-", "+", "~", "not "]
# Pragmas alone and beside other texts: two end-of-line comments that come
# to stand on one line are one comment on the next pass, which must reserve
# the width the two reserved.
COMMENTS = ["# c", "# note", "# " + "long " * 8, "# c2  # c3", "# noqa", "# type: ignore", "# note  # noqa: E501",
            "# noqa  # " + "long " * 4, "#pylint:disable=x"]


@st.composite
def gap(draw, inside):
    """What may stand between two tokens: inside brackets also a line
    break, an end-of-line comment or an own-line comment."""
    if not inside:
        return " "
    choice = draw(st.integers(0, 7))
    if choice == 5:
        return "\n    "
    if choice == 6:
        return "  " + draw(st.sampled_from(COMMENTS)) + "\n    "
    if choice == 7:
        return "\n    " + draw(st.sampled_from(COMMENTS)) + "\n    "
    return " " if choice < 3 else ""


@st.composite
def atom(draw):
    if draw(st.booleans()):
        return draw(st.sampled_from(NUMBERS))
    return draw(st.sampled_from(NAMES))


@st.composite
def parenthesized(draw, depth):
    inner = draw(expression(depth, True))
    text = "(" + draw(gap(True)) + inner + draw(gap(True)) + ")"
    if draw(st.integers(0, 3)) == 0:
        text = "(" + draw(gap(True)) + text + draw(gap(True)) + ")"
    return text


@st.composite
def primary(draw, depth, inside):
    """A chain: an atom or parenthesized start, then calls, attributes and
    subscripts."""
    text = draw(st.one_of(atom(), parenthesized(depth - 1))) if depth > 0 else draw(atom())
    value_parenthesized = text.startswith("(")
    for _ in range(draw(st.integers(0, 4))):
        kind = draw(st.integers(0, 2))
        if kind == 0:
            # An end-of-line comment between a bare value and its dot is
            # moved to the end of the line (the dot joins the value), where
            # a second pass attaches it to an enclosing node; only a line
            # break or an own-line comment goes there. After a
            # parenthesized value the dot keeps its own line.
            dot = "."
            if not draw(st.integers(0, 4)):
                if value_parenthesized:
                    dot = draw(gap(inside)) + "."
                elif inside:
                    dot = draw(st.sampled_from(["\n    ", "\n    # c\n    ", "\n# own\n\n    "])) + "."
                else:
                    dot = " ."
            text += dot + draw(st.sampled_from(["b", "real", "method", "attribute_name"]))
        elif kind == 1:
            text += "(" + (draw(arguments(depth - 1)) if depth > 0 else "") + ")"
        else:
            text += "[" + draw(subscript_slice(depth - 1)) + "]"
        value_parenthesized = False
    return text


@st.composite
def listing(draw, items, magic_comma_allowed=True):
    """Items joined by commas, with gaps, maybe a magic trailing comma."""
    text = draw(gap(True))
    for i, item in enumerate(items):
        if i:
            text += "," + draw(gap(True))
        text += item
    if items and magic_comma_allowed and draw(st.integers(0, 3)) == 0:
        text += ","
    return text + draw(gap(True))


@st.composite
def arguments(draw, depth):
    items = []
    for i in range(draw(st.integers(0, 3))):
        value = draw(expression(depth, True)) if depth >= 0 else draw(atom())
        kind = draw(st.integers(0, 5))
        if kind == 0:
            items.append(f"k{i}=" + value)
        elif kind == 1:
            items.append("*" + draw(atom()))
        elif kind == 2:
            items.append("**" + draw(atom()))
        else:
            items.append(value)
    return draw(listing(items))


@st.composite
def subscript_slice(draw, depth):
    element = (lambda: draw(expression(depth, True))) if depth >= 0 else (lambda: draw(atom()))
    kind = draw(st.integers(0, 4))
    if kind == 0:
        return draw(listing([element() for _ in range(draw(st.integers(1, 3)))]))
    if kind == 1:
        return element() + ":" + element()
    return element()


@st.composite
def tuple_display(draw, depth):
    count = draw(st.integers(0, 3))
    items = [draw(expression(depth, True)) for _ in range(count)]
    if count == 1:
        return "(" + draw(gap(True)) + items[0] + "," + draw(gap(True)) + ")"
    return "(" + draw(listing(items)) + ")"


@st.composite
def expression(draw, depth, inside):
    if depth <= 0:
        return draw(st.one_of(atom(), primary(0, inside)))
    kind = draw(st.integers(0, 8))
    sub = lambda: draw(expression(depth - 1, inside))  # noqa: E731
    if kind == 0:
        return draw(primary(depth, inside))
    if kind == 1:
        return sub() + draw(gap(inside)) + draw(st.sampled_from(BINARY)) + draw(gap(inside)) + sub()
    if kind == 2:
        text = sub()
        for _ in range(draw(st.integers(1, 2))):
            text += draw(gap(inside)) + draw(st.sampled_from(COMPARE)) + " " + sub()
        return text
    if kind == 3:
        return sub() + draw(gap(inside)) + draw(st.sampled_from(["and", "or"])) + " " + sub()
    if kind == 4:
        return draw(st.sampled_from(UNARY)) + sub()
    if kind == 5:
        return draw(parenthesized(depth))
    if kind == 6:
        return draw(tuple_display(depth - 1))
    if kind == 7:
        return "await " + draw(primary(depth, inside))
    return sub() + draw(gap(inside)) + draw(st.sampled_from(BINARY)) + draw(gap(inside)) + draw(primary(depth, inside))


@st.composite
def expressions(draw):
    text = draw(expression(draw(st.integers(1, 4)), False))
    if draw(st.integers(0, 5)) == 0:
        text += ", " + draw(expression(1, False))
    return text


def comment_texts(source):
    """The comment pieces: two end-of-line comments placed on one node end
    up on one line, where `tokenize` sees one comment."""
    tokens = tokenize.generate_tokens(io.StringIO(source).readline)
    texts = [t.string for t in tokens if t.type == tokenize.COMMENT]
    return sorted(piece.strip() for text in texts for piece in text.split("#")[1:])


WRAPPER_OPTIONS = ["--indent-width", "2", "--quote-style", "preserve", "--target-version", "3.10"]


def check(sources, options):
    """Formats each (name, text) twice; every output must parse to the
    same tree, keep its comments and be stable."""
    first = pyfmt.format_sources(DRIVER, [(name, text, "python") for name, text in sources], options)
    second_inputs = []
    for (name, text), (status, output, messages) in zip(sources, first):
        assert status == 0, (name, text, messages)
        assert tree(output) == tree(text), (name, text, output)
        assert comment_texts(output) == comment_texts(text), (name, text, output)
        second_inputs.append((name, output, "python"))
    second = pyfmt.format_sources(DRIVER, second_inputs, options)
    for (name, output, _), (status, again, messages) in zip(second_inputs, second):
        assert status == 0, (name, output, messages)
        assert again == output, (name, output, again)


def tree(text):
    """`ast.dump` of the text; the drawn sources may glue words to numbers
    (`5.Jand`), which CPython reads with a warning."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", SyntaxWarning)
        return ast.dump(ast.parse(text))


def parses(text):
    try:
        tree(text)
    except SyntaxError:
        return False
    return True


@settings(max_examples=EXAMPLES, deadline=None, database=None, derandomize=not RANDOM,
          suppress_health_check=[HealthCheck.too_slow, HealthCheck.data_too_large, HealthCheck.filter_too_much])
@given(drawn=st.lists(expressions(), min_size=1, max_size=10))
def test_expressions_keep_their_code_and_layout(drawn):
    sources = [source for source in drawn if parses(source)]
    assume(sources)
    for width in ("1", "40", "88"):
        check([("module", source + "\n") for source in sources], ["--line-width", width])
        check([("wrapper", "x((\n" + source + "\n))\n") for source in sources],
              ["--line-width", width, *WRAPPER_OPTIONS])
