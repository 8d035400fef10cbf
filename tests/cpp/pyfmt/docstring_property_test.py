"""Property: docstrings whose lines are indented by any mix of spaces,
tabs and other White_Space (form feed, vertical tab, no-break space, ideographic space) keep
their value as `help()` shows it (`cleaned_docstring`: `inspect.cleandoc`
of Python 3.10 to 3.12 and of 3.13, trailing blanks and blank end lines
dropped), under the space and the tab indent style, and a second pass
changes nothing.

Each docstring stands in a function at a varied depth, its lines indented
by runs of spaces and tabs in any order (blank lines and whitespace-only
lines among them, the closing quotes on a line of their own or after the
text). The driver formats it with `--check` (the output parses, means the
same under the module comparison form, and formats to itself), and
CPython's `ast` with the docstrings read by their cleaned value must be
the same before and after.

The driver is $PYFMT_DRIVER; $PYFMT_DOCSTRING_EXAMPLES sets the number of
examples (default 200); $PYFMT_PROPERTY_RANDOM=1 draws new examples on
every run.

A table beside it takes each of NBSP, FF and VT through the shapes a line's
indentation can have (alone, after and before blanks, beside tabs, on the
least indented line, on a blank line, starting the first line): Python 3.13
reads such a character as text where 3.10 to 3.12 read it as indentation,
so no re-indenting keeps both readings and the docstring is written as it
stands; `--check` proves it (exit status 0, the same `ast` with docstrings
read that way).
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


# Source lines after "Doc." ({c} stands for the character), and whether
# the docstring stays as it stands: a line that holds nothing else is a
# blank line to both readings once its trailing blanks go, so that one is
# re-indented.
WHITE_SPACE_ROWS = [
    ("    a\n{c}b", True),
    ("    a\n    {c}  b", True),
    ("  a\n{c}      b", True),
    ("a\n\t{c} b", True),
    ("{c}a\n    b", True),
    ("a\n{c}\n  b", False),
]


@pytest.mark.parametrize("char", ["\u00a0", "\f", "\v"], ids=["NBSP", "FF", "VT"])
@pytest.mark.parametrize("lines,kept", WHITE_SPACE_ROWS)
@pytest.mark.parametrize("style", ["space", "tab"])
def test_other_white_space_keeps_the_docstring_as_it_stands(char, lines, kept, style):
    docstring = '"""Doc.\n' + lines.format(c=char) + '\n    """'
    source = "def f():\n    " + docstring + "\n"
    [(status, output, messages)] = pyfmt.format_sources(
        DRIVER, [("m.py", source, None)], ["--check", "--indent-style", style])
    assert status == 0, messages
    assert tree(output) == tree(source)
    assert (docstring in output) == kept, output
