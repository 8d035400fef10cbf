"""format_template lays a piece out for where it stands in the output: a
broken Python value's inner lines follow from its first line and the
indentation of its line, wherever the value starts, and a template nested
in an attribute value comes out the same wherever its host stands (where
its first line is the same), up to the indentation of its attribute's line;
blanks inside the Python of nested templates, line breaks between their
attributes and the blanks before the host's block change nothing.

ZARVO_FORMAT_PLACEMENTS sets the number of generated cases of each property
(a wider search by hand: `ZARVO_FORMAT_PLACEMENTS=3000`, a few minutes)."""

from __future__ import annotations

import itertools
import os

import pytest
from hypothesis import HealthCheck, example, given, settings
from hypothesis import strategies as st

from zarvo_core.template_formatter import TemplateFormatError, format_template

from template_placements import (
    DEPTHS, GAP, HOSTS, LEAD, PARENTS, dedented_value, expressions, host_documents, iterable, nested_template, place,
    py, python_source, render, value_lines, width_documents,
)

EXAMPLES = int(os.environ.get("ZARVO_FORMAT_PLACEMENTS", "100"))
SETTINGS = settings(max_examples=EXAMPLES, deadline=None, suppress_health_check=[HealthCheck.too_slow])

# ---- a value's inner lines follow from its first line --------------------------

PLACEMENTS = st.lists(st.tuples(st.sampled_from(sorted(PARENTS)), st.sampled_from(sorted(DEPTHS)),
                                st.integers(0, 120)), min_size=4, max_size=14, unique=True)
SPREAD = [(parent, depth, k) for parent in sorted(PARENTS) for depth in (0, 1) for k in (0, 20, 52, 90)]
# From the issue that brought these properties: a call kept on one line at
# one column and broken into one argument per line at another.
ISSUE_LIST = ["[", "aaaaaaaaaaaaaaa", ",", "ffffffffffffff", "(", "bbbbbbbbbbbbbbbbbbb", ",",
              "ccccccccccccccccccccccc", ")", ",", "dddddddddddddd", "]"]


def family(host):
    """`c-` attribute values, loop clauses (on a tag or `<c-for>`) and `{{ }}`
    expressions: each kind by its own rule."""
    return "loop" if host.startswith("loop") else host.split(" ")[0]


@SETTINGS
@given(expressions(), PLACEMENTS)
@example(ISSUE_LIST, SPREAD)
@example(["a", "+", "4", "*", "b"], SPREAD)
@example(["f", "(", "a", ")"], SPREAD)
def test_inner_lines_do_not_depend_on_the_starting_column(tokens, placements):
    seen = {}
    for host in HOSTS:
        value = python_source(iterable(tokens) if host.startswith("loop") else tokens)
        for parent, depth, k in placements:
            source = place(host, parent, depth, "x" * k, value)
            formatted = format_template(source)
            indentation, first, rest = value_lines(formatted, host)
            key = (family(host), first, indentation)
            if key in seen:
                other_source, other_formatted, other_rest = seen[key]
                assert rest == other_rest, (
                    f"same first line {first!r}, different inner lines:\n{other_source}\n->\n{other_formatted}\n"
                    f"\n{source}\n->\n{formatted}")
            else:
                seen[key] = (source, formatted, rest)


# ---- no line passes the width that a break could keep within it ---------------

TWO_STRINGS = "'" + "a" * 45 + "' '" + "b" * 45 + "'"


@SETTINGS
@given(width_documents())
# A broken value's inner line, measured two columns short.
@example("<p c-if=\"user.is_authenticated and has_permission(user, 'orders.view_all_orders', request.site, "
         "include_archived_orders_as_well)\"></p>")
# Two string literals joined past the width, in a laid-out tag and a chain.
@example('<p c-title="' + TWO_STRINGS + '"></p>')
@example('<c-if cond="x">Some text here <b c-title="' + TWO_STRINGS + '">x</b></c-if>')
# A value split at its last bracket, its first line never measured.
@example('<c-if cond="a">Some text <b c-if="f(aaaaaaaaaa, bbbbbbbbbbbb, cccccccccccc, dddddddddd, '
         'eeeeeeeeeeeeeeeeeeeeeeee).g(eeeeeeeeee, ffffffffff)">x</b></c-if>')
# A start tag that fits, followed on its line by more than the line holds.
@example('<a c-for="v in (lambda p: [{\'k0\': \'k\', \'k1\': user.name} for x in order.total if {\'k0\': items}])">'
         "<b>x</b></a>")
@example("<a c-title=\"lambda p: [{'k0': 'k', 'k1': user.name} for x in order.total if {'k0': items}]\"><b>x</b></a>")
def test_no_line_passes_the_width(source):
    # Every name, string and word is short, and the text before a piece
    # leaves it room: each line the output has fits in 100 columns.
    formatted = format_template(source)
    widest = max(formatted.split("\n"), key=len)
    assert len(widest) <= 100, f"{source}\n->\n{formatted}"


# ---- a nested template comes out the same wherever its host stands ------------

# Parents whose host tag is laid out: in an inline chain, a nested template
# is kept as written, its Python laid out where it stands.
HOST_PARENTS = {
    "paragraph": ("<p>", "</p>"),
    "component": ("<c-card>", "</c-card>"),
    "block": ("<div><p>a</p>", "</div>"),
}
HOST_TAGS = ['<c-card c-label="%s"></c-card>', '<c-card class="k" c-label="%s"></c-card>',
             '<c-card class="%s" c-label="%%s"></c-card>' % ("k" * 90)]
# Short enough that no line below its first is broken at any of these
# places, where the indentation differs by a few levels.
NESTED = st.builds(list).flatmap(lambda _: nested_template(1, True)).map(
    lambda fragments: render(fragments, itertools.repeat(""), itertools.repeat(" "), itertools.repeat(""))).filter(
    lambda template: len(template) <= 64)
HOST_PLACEMENTS = st.lists(st.tuples(st.sampled_from(sorted(HOST_PARENTS)), st.sampled_from(sorted(DEPTHS)),
                                     st.integers(0, len(HOST_TAGS) - 1), st.integers(0, 320)),
                           min_size=3, max_size=10, unique=True)


def host_source(template, parent, depth, tag, k):
    open_parent, close_parent = HOST_PARENTS[parent]
    open_levels, close_levels = DEPTHS[depth]
    return open_levels + open_parent + "x" * k + HOST_TAGS[tag] % template + close_parent + close_levels


@SETTINGS
@given(NESTED, HOST_PLACEMENTS)
@example("<div><p>x</p></div>", [("block", 0, 0, 0), ("paragraph", 0, 0, 300), ("component", 1, 1, 40)])
@example("<c-card c-label='<ul><li>{{ a }}</li></ul>'></c-card>", [("block", 0, 0, 0), ("paragraph", 2, 1, 30)])
def test_a_nested_template_is_the_same_wherever_its_host_stands(template, placements):
    # Inline content on the attribute's first line fits there or not as the
    # host stands; what follows is the same wherever that line is the same.
    seen = {}
    for parent, depth, tag, k in placements:
        source = host_source(template, parent, depth, tag, k)
        formatted = format_template(source)
        value = dedented_value(formatted)
        first = value.split("\n", 1)[0]
        if first in seen:
            other_source, other_formatted, other_value = seen[first]
            assert value == other_value, f"{other_source}\n->\n{other_formatted}\n\n{source}\n->\n{formatted}"
        else:
            seen[first] = (source, formatted, value)


# ---- blanks inside nested templates and before their hosts change nothing -----

@SETTINGS
@given(host_documents(), st.lists(st.sampled_from(["", "", "", " ", "  ", " " * 40]), min_size=1),
       st.lists(st.sampled_from([" ", "\n", "\n   ", "\n\n"]), min_size=1),
       st.lists(st.sampled_from(["", " ", "\n", "\n" + " " * 30, "\n\n  "]), min_size=1),
       st.sampled_from(["", "\n", "\r\n"]))
# Two blocks on one line: the second host stands past the width as written,
# not in the output.
@example(["<div>", LEAD, "<p>" + "x" * 20 + "<c-card", GAP, 'c-label="<span', GAP, "c-title='",
          py(["[", "a", ",", "a", "]"]), "'>Hello</span>\"></c-card></p>", LEAD, "</div>"] * 2,
         [""], [" "], ["\n"], "")
# A host whose attributes are written on lines of their own, followed by
# content: the line of an expression in its nested template goes on past
# the host's gaps, as they will be written.
@example(["<p>" + "x" * 40, "<span", GAP, 'c-label="<b>{{ ', py(["f", "(", "a", ",", "b", ")"]), ' }}</b>"', GAP,
          'class="k">text here</span></p>'], [""], ["\n"], [""], "")
# A tag in a nested template followed by an expression: its line can end at
# that expression's "{{", however wide the expression is written.
@example(["<div><p><span", GAP, 'c-label="<c-card', GAP, "c-label='<b>x</b>{{ ", py(["a"]), " }}<b>y</b>'></c-card>{{ ",
          py(["[", "a", ",", "request", ".", "user", ".", "profile", "]"]), ' }}<b>y</b>"', GAP, 'c-title="',
          py(["a"]), '">Hello</span></p></div>'], [" " * 40], [" "], [""], "")
def test_blanks_and_breaks_in_nested_templates_change_nothing(fragments, blanks, breaks, leads, newline):
    # At the root, or in a block whose first line ending is the document's.
    head, tail = ("<div>" + newline, "</div>") if newline else ("", "")
    newline = newline or "\n"
    tidy = head + render(fragments, itertools.repeat(""), itertools.repeat(" "), itertools.repeat("")) + tail
    untidy = head + render(fragments, itertools.cycle(blanks),
                           (b.replace("\n", newline) for b in itertools.cycle(breaks)),
                           (b.replace("\n", newline) for b in itertools.cycle(leads))) + tail
    try:
        expected = format_template(tidy)
    except TemplateFormatError as error:
        with pytest.raises(TemplateFormatError) as raised:
            format_template(untidy)
        assert raised.value.code == error.code
        return
    assert format_template(untidy) == expected, f"{tidy}\n->\n{expected}\n\n{untidy}\n->\n{format_template(untidy)}"


# Python written tighter than its layout inside a nested template, in a tag
# followed by content, at every column: the tag fits or not as it prints.
TIGHT_PAIRS = [("{{ w }}", "{{w}}"), ("{{ f(a, b) }}", "{{f(a,b)}}"), ("<i c-title='f(a, b)'>x</i>", "<i c-title='f(a,b)'>x</i>")]
TAILS = ['" c-title="total + shipping * 2 - discount">{{ a + b }}</span>', '" class="k">text here</span>', '"></span>']


@pytest.mark.parametrize("tail", TAILS)
@pytest.mark.parametrize(("spaced", "tight"), TIGHT_PAIRS)
def test_python_written_tight_in_a_nested_template_changes_nothing(spaced, tight, tail):
    for parent, close in [("", ""), ("<p>", "</p>"), ("<div>\n  <p>", "</p></div>")]:
        for k in range(0, 100, 3):
            source = parent + "x" * k + '<span c-label="<b>%s</b>' + tail + close
            assert format_template(source % tight) == format_template(source % spaced), source % tight


# A tag's line can end at the "{{" of the expression after it, whether the
# template nested in its attribute holds an expression or text as wide.
def test_an_expression_nested_in_a_tag_leaves_its_line_as_text_would():
    for parent, close in [("", ""), ("<p>", "</p>"), ("<div>\n  <p>", "</p></div>")]:
        for k in range(0, 100, 3):
            source = parent + "x" * k + '<span c-label="<b>%s</b>" c-title="total + shipping">{{ a + b }}</span>' + close
            expected = format_template(source % "wwwwwww").replace("wwwwwww", "{{ w }}")
            assert format_template(source % "{{ w }}") == expected, source % "{{ w }}"
