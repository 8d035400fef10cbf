"""Property: docstrings whose lines are indented by any mix of spaces,
tabs and other White_Space (form feed, vertical tab, no-break space, ideographic space) keep the
relative indentation of their lines (`indent_columns`: tab stops of 8),
under the space and the tab indent style, and a second pass changes nothing.

Each docstring stands in a function at a varied depth, its lines indented
by runs of spaces and tabs in any order (blank lines and whitespace-only
lines among them, the closing quotes on a line of their own or after the
text). The driver formats it with `--check` (the output parses, means the
same under the module comparison form, and formats to itself), and
CPython's `ast` with the docstrings read as their trimmed lines and the
relative indentation of their source lines must be the same before and
after.

The driver is $PYFMT_DRIVER; $PYFMT_DOCSTRING_EXAMPLES sets the number of
examples (default 200); $PYFMT_PROPERTY_RANDOM=1 draws new examples on
every run.

A table beside it takes each of NBSP, FF and VT through the shapes a line's
indentation can have (alone, after and before blanks, beside tabs, on the
least indented line, on a blank line): `--check` proves each rewrite (exit
status 0, the same `ast` with docstrings read that way), and the output
lines stand as written in the table.
"""

import os
import sys

import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "python_oracle"))
import pyfmt  # noqa: E402
from pyfmt_checks import tree  # noqa: E402

DRIVER = os.environ.get("PYFMT_DRIVER", "")
EXAMPLES = int(os.environ.get("PYFMT_DOCSTRING_EXAMPLES", "200"))
RANDOM = os.environ.get("PYFMT_PROPERTY_RANDOM") == "1"

blanks = st.lists(st.sampled_from([" ", "  ", "   ", "    ", "\t", "\t\t", "\f", "\v", "\u00a0", "\u3000"]),
                  max_size=4).map("".join)
words = st.sampled_from(["text", "more text", "x = 1", "- item", "", "  "])


@st.composite
def modules(draw):
    depth = draw(st.integers(0, 2))
    block = draw(st.sampled_from(["    ", "\t", "  "]))
    lines = ["def f():" if depth == 0 else "class C:"]
    for level in range(1, depth + 1):
        lines.append(block * level + "def f():")
    indent = block * (depth + 1)
    body = [draw(blanks) + draw(words) for _ in range(draw(st.integers(1, 6)))]
    closing = draw(st.sampled_from(["", "\n" + indent, "\n" + draw(blanks)]))
    lines.append(indent + '"""Doc.\n' + "\n".join(body) + closing + '"""')
    lines.append(indent + "return 1")
    return "\n".join(lines) + "\n"


@settings(max_examples=EXAMPLES, deadline=None, database=None, derandomize=not RANDOM,
          suppress_health_check=[HealthCheck.too_slow])
@given(source=modules(), style=st.sampled_from(["space", "tab"]))
def test_docstring_lines_keep_their_relative_indentation(source, style):
    [(status, output, messages)] = pyfmt.format_sources(
        DRIVER, [("m.py", source, None)], ["--check", "--indent-style", style])
    assert status == 0, messages
    assert tree(output) == tree(source)


# Source lines after "Doc." ({c} stands for the character), then the lines
# written under the space style for a character of 1 column (FF, VT) and
# for the no-break space (2 columns, its UTF-8 length).
WHITE_SPACE_ROWS = [
    ("    a\n{c}b", ["   a", "b"], ["  a", "b"]),
    ("    a\n    {c}  b", ["a", "   b"], ["a", "    b"]),
    ("  a\n{c}      b", ["a", "     b"], ["a", "      b"]),
    ("a\n\t{c} b", ["a", " " * 10 + "b"], ["a", " " * 11 + "b"]),
    ("{c}a\n    b", ["a", "   b"], ["a", "  b"]),
    ("a\n{c}\n  b", ["a", "", "  b"], ["a", "", "  b"]),
]


@pytest.mark.parametrize("char", ["\u00a0", "\f", "\v"], ids=["NBSP", "FF", "VT"])
@pytest.mark.parametrize("lines,narrow,wide", WHITE_SPACE_ROWS)
@pytest.mark.parametrize("style", ["space", "tab"])
def test_other_white_space_counts_as_indentation(char, lines, narrow, wide, style):
    source = 'def f():\n    """Doc.\n' + lines.format(c=char) + '\n    """\n'
    [(status, output, messages)] = pyfmt.format_sources(
        DRIVER, [("m.py", source, None)], ["--check", "--indent-style", style])
    assert status == 0, messages
    assert tree(output) == tree(source)
    if style == "space":
        body = output.split('"""Doc.\n', 1)[1].rsplit('\n    """', 1)[0]
        written = [line[4:] if line.startswith("    ") else line for line in body.split("\n")]
        assert written == (wide if char == "\u00a0" else narrow)
