"""Property: docstrings whose lines are indented by any mix of spaces and
tabs keep the relative visual indentation of their lines (tab stops of 8),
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
"""

import os
import sys

from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "python_oracle"))
import pyfmt  # noqa: E402
from pyfmt_checks import tree  # noqa: E402

DRIVER = os.environ.get("PYFMT_DRIVER", "")
EXAMPLES = int(os.environ.get("PYFMT_DOCSTRING_EXAMPLES", "200"))
RANDOM = os.environ.get("PYFMT_PROPERTY_RANDOM") == "1"

blanks = st.lists(st.sampled_from([" ", "  ", "   ", "    ", "\t", "\t\t"]), max_size=4).map("".join)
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
