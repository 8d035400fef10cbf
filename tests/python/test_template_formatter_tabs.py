"""A piece broken on a line indented with tabs (or tabs and spaces): every
line it adds begins with that line's indentation as written, then two
spaces per level, and its closing (`>`, `)"`, `}}`, an end tag) stands at
that indentation. The same template with each tab of that line written as
a space gives the same output, up to those characters.

ZARVO_FORMAT_PLACEMENTS sets the number of generated cases."""

from __future__ import annotations

import itertools
import os

from hypothesis import HealthCheck, example, given, settings
from hypothesis import strategies as st

from zarvo_core.template_formatter import format_template

from template_placements import DEPTHS, HOSTS, PARENTS, expressions, iterable, nested_template, python_source, render

EXAMPLES = int(os.environ.get("ZARVO_FORMAT_PLACEMENTS", "100"))
SETTINGS = settings(max_examples=EXAMPLES, deadline=None, suppress_health_check=[HealthCheck.too_slow])

CASES = [
    ("<span>\n\t<b c-title=\"f(" + "a" * 100 + ")\">x</b></span>",
     "<span>\n\t<b\n\t  c-title=\"f(\n\t    " + "a" * 100 + "\n\t  )\"\n\t>x</b></span>"),
    ("<span>\n\t\t{{ f(" + "a" * 100 + ") }}</span>",
     "<span>\n\t\t{{\n\t\t  f(\n\t\t    " + "a" * 100 + "\n\t\t  )\n\t\t}}</span>"),
    # Tabs and then spaces: the spaces after the last tab count as written.
    ("<span>\n \t <a href=\"/x\" class=\"" + "k" * 60 + "\" title=\"t\">y</a></span>",
     "<span>\n \t <a\n \t   href=\"/x\"\n \t   class=\"" + "k" * 60 + "\"\n \t   title=\"t\"\n \t >y</a></span>"),
    # A block body laid out from its tag's line, its end tag at it.
    ("<span>\n\t<div><p>x</p></div></span>", "<span>\n\t<div>\n\t  <p>x</p>\n\t</div></span>"),
    # A nested template counts its levels from its attribute's line.
    ("<span>\n\t<c-card c-label=\"<div><p>" + "w" * 80 + "</p></div>\"></c-card></span>",
     "<span>\n\t<c-card\n\t  c-label=\"<div>\n\t    <p>" + "w" * 80 + "</p>\n\t  </div>\"\n\t></c-card></span>"),
]


def test_lines_a_piece_adds_begin_with_its_line_s_indentation():
    for source, formatted in CASES:
        assert format_template(source) == formatted, source
        assert format_template(formatted) == formatted


HEADS = st.text(alphabet="\t ", min_size=1, max_size=6).filter(lambda head: "\t" in head)
PIECES = st.one_of(
    st.tuples(st.sampled_from(sorted(HOSTS)), expressions()).map(
        lambda pair: HOSTS[pair[0]][0] + python_source(iterable(pair[1]) if pair[0].startswith("loop") else pair[1])
        + HOSTS[pair[0]][1]),
    nested_template(1, True).map(
        lambda fragments: '<c-card c-label="' + render(fragments, itertools.repeat(""), itertools.repeat(" "),
                                                        itertools.repeat("")) + '"></c-card>'),
    expressions().map(lambda tokens: '<a href="/x" class="' + "k" * 50 + '" c-title="' + python_source(tokens)
                      + '">y</a>'),
)


def expected_with_head(spaced_output, head, close_parent):
    """The output with spaces in place of the head line's tabs, those
    characters put back at the start of the head line and of every line
    after it up to the one that closes the piece's parent."""
    lines = spaced_output.split("\n")
    marked = next(i for i, line in enumerate(lines) if "@" in line)
    closed = max(i for i, line in enumerate(lines) if close_parent in line)
    out = lines[:marked]
    for line in lines[marked:closed + 1]:
        assert line.startswith(" " * len(head)), f"a line left of its piece's line:\n{spaced_output}"
        out.append(head + line[len(head):])
    return "\n".join(out + lines[closed + 1:])


@SETTINGS
@given(PIECES, HEADS, st.sampled_from(sorted(PARENTS)), st.sampled_from(sorted(DEPTHS)), st.integers(0, 90))
@example('<b c-title="f(' + "a" * 100 + ')">x</b>', "\t", "paragraph", 0, 0)
def test_tabs_and_spaces_give_the_same_output_up_to_the_head_line_s_characters(piece, head, parent, depth, k):
    open_parent, close_parent = PARENTS[parent]
    open_levels, close_levels = DEPTHS[depth]
    def source(indentation):
        return open_levels + open_parent + "\n" + indentation + "@" + "x" * k + piece + close_parent + close_levels
    spaced = format_template(source(head.replace("\t", " ")))
    tabbed = format_template(source(head))
    assert tabbed == expected_with_head(spaced, head, close_parent), f"{source(head)!r}\n->\n{tabbed}\n\nspaces:\n{spaced}"
