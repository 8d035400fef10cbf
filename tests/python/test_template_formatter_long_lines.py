"""format_template over untidy input: block siblings run together on one
line, long lines of inline content and expressions, deep indentation and
minified templates come out as the same template written tidily would."""

from __future__ import annotations

import re

import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

from zarvo_core.template_formatter import TemplateFormatError, format_template

PARAGRAPH = ('<p>Hi {{ name(u) }}, {{ count(inbox) }} new, {{ count(spam) }} spam, '
             'last {{ fmt(seen, "short") }}.</p>')
PAGINATION = ('<nav class="pagination"><c-if cond="page.has_previous"><a href="?page={{ page.previous }}">'
              'Previous</a></c-if> <span class="current">Page {{ page.number }} of {{ page.count }}</span> '
              '<c-if cond="page.has_next"><a href="?page={{ page.next }}">Next</a></c-if></nav>')


def indents(text: str) -> list[int]:
    return [len(line) - len(line.lstrip(" ")) for line in re.split(r"\r\n|\r|\n", text) if line.strip()]


def paragraph(n: int) -> str:
    return "<p>" + " ".join(f"text {{{{ f(a{i}, b) }}}}" for i in range(n)) + "</p>"


@pytest.mark.parametrize(("source", "formatted"), [
    # Block siblings on one line: each expression is laid out on the line
    # the break before its sibling gives it.
    ('<p class="b0"><span>{{ rows[0].total }}</span></p><header class="b1"><em>{{ a.b.c(d, e=1) }}</em></header>',
     '<p class="b0"><span>{{ rows[0].total }}</span></p>\n<header class="b1"><em>{{ a.b.c(d, e=1) }}</em></header>'),
    # Doubled indentation: re-indented first.
    ("<div>\n" + " " * 78 + "<p>x {{ a or b }}</p>\n</div>", "<div>\n  <p>x {{ a or b }}</p>\n</div>"),
    # A long line breaks where it passes the width, indented from its line.
    ("<div>\n  " + PARAGRAPH + "\n</div>",
     '<div>\n  <p>Hi {{ name(u) }}, {{ count(inbox) }} new, {{ count(spam) }} spam, last {{\n'
     '    fmt(seen, "short")\n  }}.</p>\n</div>'),
    # A tag followed by more than its line holds breaks where what follows
    # then fits; an expression that nothing breaks takes its block form.
    (PAGINATION,
     '<nav class="pagination"><c-if\n  cond="page.has_previous"\n><a href="?page={{ page.previous }}">Previous</a>'
     '</c-if> <span class="current">Page {{\n  page.number\n}} of {{ page.count }}</span> <c-if\n'
     '  cond="page.has_next"\n><a href="?page={{ page.next }}">Next</a></c-if></nav>'),
    # At the start of its parent's body: from the parent's column.
    ("<ul>\n  <li><a class=\"a-long-class-name\" href=\"{{ url_for('post', id=post.id) }}\" title=\"{{ post.title }}\">"
     "x</a></li>\n</ul>",
     "<ul>\n  <li><a\n    class=\"a-long-class-name\"\n    href=\"{{ url_for('post', id=post.id) }}\"\n"
     "    title=\"{{ post.title }}\"\n  >x</a></li>\n</ul>"),
])
def test_untidy_input_comes_out_tidy(source, formatted):
    assert format_template(source) == formatted
    assert format_template(formatted) == formatted


# An expression that nothing breaks takes its block form where every line
# that makes fits: the "{{" with what stands before it, the inner line, and
# the "}}" with what follows it; at the start of a line too. No block form
# that holds its expression on one line is taken where its "{{" would still
# end past the width.
@pytest.mark.parametrize(("source", "formatted"), [
    # Its "{{" would still end past the width: one line, as written.
    ("x" * 98 + " {{ a }}", None),
    # The "{{" ends at column 99.
    ("x" * 97 + "{{ a }}", "x" * 97 + "{{\n  a\n}}"),
    # At the start of a line, in the document and in a body.
    ("{{ x }}" + "i" * 94, "{{\n  x\n}}" + "i" * 94),
    ("<p>\n  {{ x }}" + "i" * 92 + "\n</p>", "<p>\n  {{\n    x\n  }}" + "i" * 92 + "\n</p>"),
    # What follows its "}}" would still pass the width.
    ("{{ x }}" + "i" * 99, None),
    ("<p>" + "x" * 93 + "{{ a }}" + "i" * 99 + "</p>", None),
    # A list the formatter could break, whose block form holds one line.
    ("<c-card>" + "x" * 95 + "{{ [{'k': 155}] }}</c-card>", None),
    ("<c-card>" + "x" * 85 + "{{ [{'k': 155}] }}</c-card>", "<c-card>" + "x" * 85 + "{{\n  [{'k': 155}]\n}}</c-card>"),
])
def test_the_block_form_is_taken_only_where_its_lines_fit(source, formatted):
    formatted = source if formatted is None else formatted
    assert format_template(source) == formatted
    assert format_template(formatted) == formatted


@pytest.mark.parametrize("source", [PARAGRAPH, PAGINATION, paragraph(148), paragraph(400)])
def test_a_long_line_is_broken_without_stepping_right(source):
    out = format_template(source)
    first = indents(out)[0]
    assert max(indents(out)) <= first + 4, out


def test_a_paragraph_grows_with_its_expressions_not_their_square():
    sizes = [len(format_template(paragraph(n))) for n in (148, 296, 592)]
    assert sizes[1] <= 2.1 * sizes[0] and sizes[2] <= 2.1 * sizes[1], sizes


@pytest.mark.parametrize("shape", [
    # Each unit is repeated to 1 MB on one line.
    ("<ul>", "<li><a href=\"{{ url_for('post', id=i) }}\">{{ titles[i] }}</a></li>", "</ul>"),
    ("", '<section class="s"><h2>{{ title }}</h2><p>Read <a href="{{ url }}">more</a> {{ f(a, b) }}</p></section>', ""),
    ("<p>", "words and words {{ f(a, b) }} and {{ x.y }} ", "</p>"),
    # Components whose nested templates indent from their attribute's line.
    ("<div>", '<c-card c-label="<div><p>{{ x }}</p></div>"></c-card>', "</div>"),
])
def test_a_minified_megabyte_formats(shape):
    head, unit, tail = shape
    source = head + unit * (1_000_000 // len(unit)) + tail
    out = format_template(source)
    assert len(out) < 2 * len(source)
    assert max(indents(out)) <= 8


# ---- block siblings with expressions, on one line and on lines of their own -------

EXPRESSIONS = st.sampled_from([
    "x", "rows[0].total", "a.b.c(d, e=1)", "user.name", "f(a, b)", "count(inbox) + count(spam)",
    "format_price(item.price, currency=request.currency)", "a or b", "[v for v in values if v]",
    "some_long_function_name(first_argument, second_argument, third_argument, fourth)",
])
WORDS = st.sampled_from(["Total:", "see", "a few words of text", "caf\u00e9", "read more"])
BLOCKS = st.sampled_from(["p", "div", "section", "header", "h2", "footer", "article"])
INLINE = st.sampled_from(["span", "em", "b"])


@st.composite
def inline_content(draw):
    parts = []
    for kind in draw(st.lists(st.integers(0, 3), min_size=1, max_size=4)):
        if kind == 0:
            parts.append("{{ " + draw(EXPRESSIONS) + " }}")
        elif kind == 1:
            parts.append(f'<a href="{{{{ {draw(EXPRESSIONS)} }}}}">{draw(WORDS)}</a>')
        elif kind == 2:
            tag = draw(INLINE)
            parts.append(f"<{tag}>{{{{ {draw(EXPRESSIONS)} }}}}</{tag}>")
        else:
            parts.append(draw(WORDS))
    return draw(st.sampled_from([" ", ""])).join(parts)


@st.composite
def block_siblings(draw):
    out = []
    for i in range(draw(st.integers(2, 5))):
        tag = draw(BLOCKS)
        attributes = draw(st.sampled_from(["", f' class="b{i}"', f' class="card card-{i}" id="item-{i}"']))
        out.append(f"<{tag}{attributes}>{draw(inline_content())}</{tag}>")
    return out


@settings(max_examples=300, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(block_siblings(), st.sampled_from(["", "  "]), st.sampled_from(["\n", "\r\n"]))
def test_block_siblings_format_alike_on_one_line_and_on_their_own(siblings, indent, newline):
    one_line = "<div>" + "".join(siblings) + "</div>"
    own_lines = "<div>" + newline + "".join(indent + s + newline for s in siblings) + "</div>"
    try:
        tidy = format_template(own_lines)
    except TemplateFormatError as error:
        with pytest.raises(TemplateFormatError) as raised:
            format_template(one_line)
        assert (raised.value.code, raised.value.message) == (error.code, error.message)
        return
    assert format_template(one_line).replace("\r\n", "\n") == tidy.replace("\r\n", "\n")


@pytest.mark.parametrize("attribute", ["c-if", "c-title"])
def test_a_generator_takes_one_pair_of_parentheses_and_breaks_as_a_comprehension(attribute):
    def widest(text: str) -> int:
        return max(len(line) for line in text.splitlines())

    for length in range(40, 110):
        names = "b" * length
        generator = format_template(f'<div><p {attribute}="(a for a in {names})">x</p></div>')
        listed = format_template(f'<div><p {attribute}="[a for a in {names}]">x</p></div>')
        value = generator.split('="', 1)[1].split('"', 1)[0]
        assert value.count("(") == 1, generator
        assert widest(generator) <= max(100, widest(listed)), generator
        if "\n    a\n" in listed or "\n      a\n" in listed:
            # Where the list comprehension breaks before `for`, so does the
            # generator, its parentheses standing where the brackets stand.
            assert generator == listed.replace("[", "(").replace("]", ")")
