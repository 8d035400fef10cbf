"""format_template where the layout must not depend on where the input put
things: the Python of bodies laid out inline (chains without `<c-else>` or
`<c-empty>`, and tags kept as written) is laid out for its column in the
output, a piece at the start of a body fits where it stands, and blanks
inside the Python or line breaks between the attributes of a laid-out tag
never change the output."""

from __future__ import annotations

import itertools
import re

import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

from zarvo_core.template_formatter import TemplateFormatError, format_template

ARGUMENTS = "f(%s)" % ", ".join("argument_number_%d" % i for i in range(8))


def lines(text: str) -> list[str]:
    return re.split(r"\r\n|\r|\n", text)


def deepest(text: str) -> int:
    return max(len(line) - len(line.lstrip(" ")) for line in lines(text))


def widest(text: str) -> int:
    return max(len(line) for line in lines(text))


def chain_of_values(n: int) -> str:
    return '<c-if cond="a">' + ('<b c-title="%s">x</b>' % ARGUMENTS) * n + "</c-if>"


# ---- inline bodies: laid out for the output column, broken from the line -----

@pytest.mark.parametrize("source", [
    chain_of_values(n) for n in (2, 10, 20, 40, 44)
] + [
    # A loop without <c-empty>, nested loops with clauses and expressions.
    '<c-for each="v in xs">' + ('Hello<c-for each="w in translate(page.items, user.items, request, more)">x</c-for>'
                                '<span c-title="page">y</span>{{ %s }}' % ARGUMENTS) * 30 + "</c-for>",
    '<c-if cond="a"><c-for each="x in y">' + ('<c-if cond="b"><a id = "i0">{{ %s }}</a></c-if>' % ARGUMENTS) * 30
    + "</c-for></c-if>",
])
def test_inline_bodies_format_shallow_and_linear(source):
    out = format_template(source)
    assert deepest(out) <= 4, out[:2000]
    assert len(out) <= 1.5 * len(source)
    assert format_template(out) == out


def test_chain_of_values_grows_with_its_input():
    # Each doubling of the chain doubles the output, nothing more.
    sizes = [len(format_template(chain_of_values(n))) for n in (100, 200, 400)]
    assert sizes[1] <= 2.01 * sizes[0] and sizes[2] <= 2.01 * sizes[1], sizes


def test_a_megabyte_chain_is_not_refused():
    unit = '<b c-title="%s">x</b>' % ARGUMENTS
    source = '<c-if cond="a">' + unit * (1_000_000 // len(unit)) + "</c-if>"
    out = format_template(source)
    assert len(out) < 1.2 * len(source) and deepest(out) == 2


@pytest.mark.parametrize(("source", "formatted"), [
    # Values of tags kept as written: one line where they fit, else broken
    # with their inner lines two deeper than their line and the closing
    # bracket at its indentation; the tags keep their blanks.
    ('<c-if cond="a"><b  c-title="%s">x</b>y</c-if>' % ARGUMENTS,
     '<c-if cond="a"><b  c-title="f(\n  argument_number_0,\n  argument_number_1,\n  argument_number_2,\n'
     '  argument_number_3,\n  argument_number_4,\n  argument_number_5,\n  argument_number_6,\n'
     '  argument_number_7,\n)">x</b>y</c-if>'),
    ('<div>\n  <c-for each="v in xs"><i c-title="g( v )">{{ v }}</i></c-for>\n</div>',
     '<div>\n  <c-for each="v in xs"><i c-title="g(v)">{{ v }}</i></c-for>\n</div>'),
    # At the start of a body kept as written: from that body's line.
    ('<c-for each="x in xs"><a id="i0">{{ %s }}</a></c-for>' % ARGUMENTS,
     '<c-for each="x in xs"><a id="i0">{{\n  f(\n    argument_number_0,\n    argument_number_1,\n'
     '    argument_number_2,\n    argument_number_3,\n    argument_number_4,\n    argument_number_5,\n'
     '    argument_number_6,\n    argument_number_7,\n  )\n}}</a></c-for>'),
    # A value that no layout breaks (a dotted name) is no place where the
    # line could end: the expression before it is measured up to the end.
    ('<c-if cond="a">{{ describe(user.display_name, user.last_login) }} and then <b c-if="user . is_staff">staff</b>'
     " with more words</c-if>",
     '<c-if cond="a">{{\n  describe(user.display_name, user.last_login)\n}} and then '
     '<b c-if="user.is_staff">staff</b> with more words</c-if>'),
])
def test_inline_bodies(source, formatted):
    assert format_template(source) == formatted
    assert format_template(formatted) == formatted


# ---- where a piece stands: one rule for every pass ----------------------------

CARD = '<c-card c-label="<div><p>x</p></div>"></c-card>'
CARD_OUT = '<c-card\n  c-label="<div>\n    <p>x</p>\n  </div>"\n></c-card>'
LIST = "[aaaaaaaaaaaaaaa, ffffffffffffff(bbbbbbbbbbbbbbbbbbb, ccccccccccccccccccccccc), dddddddddddddd]"
LIST_OUT = "(\n  %s\n)" % LIST
LONG_LIST = LIST[:-1] + ", eeeeeeeeeeeeee]"
LONG_LIST_OUT = ("[\n  aaaaaaaaaaaaaaa,\n  ffffffffffffff(bbbbbbbbbbbbbbbbbbb, ccccccccccccccccccccccc),\n"
                 "  dddddddddddddd,\n  eeeeeeeeeeeeee,\n]")
CLAUSE = "index, product in enumerate(sorted(products, key=lambda p: (p.category.name, -p.price, p.name.lower())), start=1)"
CLAUSE_OUT = ("index, product in (\n    enumerate(sorted(products, key=lambda p: (p.category.name, -p.price, "
              "p.name.lower())), start=1)\n  )")


@pytest.mark.parametrize(("source", "formatted"), [
    # A nested template's levels count from the line its attribute stands
    # on, wherever its host stands on its own line.
    ("<div>" + CARD + "</div>", "<div>" + CARD_OUT + "</div>"),
    ("<div>" + "x" * 300 + CARD + "</div>", "<div>" + "x" * 300 + CARD_OUT + "</div>"),
    ('<c-card c-label="<><p>x</p><p>y</p></>"></c-card>',
     '<c-card\n  c-label="<><p>x</p>\n    <p>y</p></>"\n></c-card>'),
    # Nested in a nested template: each level from its own attribute's line.
    ("<div>%s<c-card c-label='<div><c-box c-body=\"<div><p>x</p></div>\"></c-box></div>'></c-card></div>" % ("x" * 50),
     "<div>%s<c-card\n  c-label='<div><c-box\n    c-body=\"<div>\n      <p>x</p>\n    </div>\"\n"
     "  ></c-box></div>'\n></c-card></div>" % ("x" * 50)),
    # A broken value's inner lines are laid out where they are printed: the
    # same at every starting column, on a line of their own inside
    # parentheses where they fit there on one line (as `{{ }}` takes its
    # block form).
    ('<c-if cond="a">' + "x" * 52 + '<b c-title="a + 4 * b"></b></c-if>',
     '<c-if cond="a">' + "x" * 52 + '<b c-title="(\n  a + 4 * b\n)"></b></c-if>'),
    ('<c-if cond="a"><b c-title="%s"></b></c-if>' % LIST, '<c-if cond="a"><b c-title="%s"></b></c-if>' % LIST_OUT),
    ('<c-if cond="a">%s<b c-title="%s"></b></c-if>' % ("x" * 20, LIST),
     '<c-if cond="a">%s<b c-title="%s"></b></c-if>' % ("x" * 20, LIST_OUT)),
    *[('<c-if cond="a">%s<b c-title="%s"></b></c-if>' % ("x" * k, LONG_LIST),
       '<c-if cond="a">%s<b c-title="%s"></b></c-if>' % ("x" * k, LONG_LIST_OUT)) for k in (0, 20)],
    *[('<c-if cond="a">%s<c-for each="v in %s">y</c-for></c-if>' % ("x" * k, LONG_LIST),
       '<c-if cond="a">%s<c-for each="v in %s">y</c-for></c-if>' % ("x" * k, LONG_LIST_OUT)) for k in (0, 20)],
    ('<c-if cond="a">' + "x" * 90 + '<b c-title="f(a)">y</b></c-if>',
     '<c-if cond="a">' + "x" * 90 + '<b c-title="(\n  f(a)\n)">y</b></c-if>'),
    # A loop clause has the width of any other value (a 95-column line is
    # kept) and its iterable and brackets stand where a `c-title`'s value
    # and brackets do.
    ('<c-if cond="a">' + "x" * 40 + '<c-for each="v in f(a)">y</c-for></c-if>', None),
    ('<c-if cond="a">' + "x" * 53 + '<b c-title="f(a)">y</b></c-if>', None),
    ('<c-if cond="a">' + "x" * 60 + '<c-for each="v in f(aaaa, bbbbb)">y</c-for></c-if>',
     '<c-if cond="a">' + "x" * 60 + '<c-for each="v in (\n  f(aaaa, bbbbb)\n)">y</c-for></c-if>'),
    ('<tr c-for="%s"></tr>' % CLAUSE, '<tr\n  c-for="%s"\n></tr>' % CLAUSE_OUT),
    ('<c-for each="%s"></c-for>' % CLAUSE, '<c-for\n  each="%s"\n></c-for>' % CLAUSE_OUT),
    ('<tr c-title="%s"></tr>' % CLAUSE.split(" in ")[1],
     '<tr\n  c-title="(\n    %s\n  )"\n></tr>' % CLAUSE.split(" in ")[1]),
])
def test_a_piece_is_laid_out_where_it_stands(probe, source, formatted):
    formatted = source if formatted is None else formatted
    assert format_template(source) == formatted
    assert format_template(formatted) == formatted
    assert tuple(probe.format_reference(source)) == (None, formatted)


@pytest.mark.parametrize("unit", [
    CARD.replace("x", "{{ x }}"),
    '<c-if cond="a"><c-card c-label="<div><p>{{ x }}</p></div>"></c-card></c-if>',
    "<c-card c-label='<div><c-box c-body=\"<div><p>x</p></div>\"></c-box></div>'></c-card>",
])
def test_a_page_of_one_line_components_is_not_refused(unit):
    # 800 components on one line, nested templates in chains and in nested
    # templates too: the output grows with the page (the work is counted by
    # the engine's linear-work test).
    out = format_template("<div>" + unit * 800 + "</div>\n")
    assert len(out) < 3 * len(unit) * 800 and deepest(out) <= 8


# ---- a piece at the start of a body fits where it stands ----------------------

@pytest.mark.parametrize(("source", "formatted"), [
    ("<p>" + "w" * 70 + " <b>{{ compute(alpha, beta, gamma, delta) }}</b></p>",
     "<p>" + "w" * 70 + " <b>{{\n  compute(alpha, beta, gamma, delta)\n}}</b></p>"),
    ('<p class="%s">{{ f(%s, b) }}</p>' % ("a" * 40, "a" * 80),
     '<p class="%s">{{\n  f(%s, b)\n}}</p>' % ("a" * 40, "a" * 80)),
    ('<td class="px-6 py-4 whitespace-nowrap text-sm text-gray-500">'
     "{{ format_currency(order.total, order.currency, locale=request.locale) }}</td>",
     '<td class="px-6 py-4 whitespace-nowrap text-sm text-gray-500">{{\n'
     "  format_currency(order.total, order.currency, locale=request.locale)\n}}</td>"),
    # Still one line where it fits.
    ("<p>" + "w" * 40 + " <b>{{ compute(alpha, beta) }}</b></p>",
     "<p>" + "w" * 40 + " <b>{{ compute(alpha, beta) }}</b></p>"),
])
def test_a_piece_at_the_start_of_a_body_fits_where_it_stands(source, formatted):
    out = format_template(source)
    assert out == formatted
    assert widest(out) <= 100
    assert format_template(out) == out


@pytest.mark.parametrize("wrapper", ['<a href="x">%s</a>', "<span>%s</span>", "<c-card>%s</c-card>"])
def test_the_start_of_an_inline_body_breaks_where_its_line_is_long(wrapper):
    source = "<p>" + "w" * 70 + " " + wrapper % "<b>{{ compute(alpha, beta, gamma, delta) }}</b>" + "</p>"
    assert widest(format_template(source)) <= 100


# ---- blanks inside the Python, line breaks between attributes -----------------

@pytest.mark.parametrize(("source", "variant"), [
    ('<c-if cond="f(a, b)"></c-if><c-else><c-if cond="f(b, c)"></c-if></c-else>',
     '<c-if cond="f(a,' + " " * 90 + 'b)"></c-if><c-else><c-if cond="f(b, c)"></c-if></c-else>'),
    ('<c-for each="x in xs"><a id="i0">{{ f(x) }}</a></c-for>',
     '<c-for each="' + " " * 60 + 'x in xs"><a id="i0">{{ f(x) }}</a></c-for>'),
    ('<c-for each="x in xs"><p>a</p></c-for><c-empty><c-if cond="f(b, c)">z</c-if></c-empty>',
     '<c-for each="x in' + " " * 80 + 'xs"><p>a</p></c-for><c-empty><c-if cond="f(b, c)">z</c-if></c-empty>'),
    ('<p c-if="f(a, b)">x</p><p c-else><i c-title="g(y, z)">y</i></p>',
     '<p c-if="f(a,' + " " * 90 + 'b)">x</p><p c-else><i c-title="g(y, z)">y</i></p>'),
    ('<svg c-title="[%s for x1 in y] + items"><c-for each="v in xs"><code>{{ v[1 : v.get_display_name().items.name] }}'
     '{{ i18n.get_display_name() }}</code></c-for></svg>' % ("a" * 74),
     '<svg\n  c-title="[%s for x1 in y] + items"\n><c-for each="v in xs"><code>{{ v[1 : v.get_display_name().items.name] }}'
     '{{ i18n.get_display_name() }}</code></c-for></svg>' % ("a" * 74)),
    # A line break that the layout of a tag without attributes removes does
    # not end the line an expression before it is measured on.
    ('<a href="{{ url }}">' + "w" * 50 + "{{ a.b.c(d, e=1) }}<b>text {{ g(a0, b) }} and more text here</b></a>",
     '<a href="{{ url }}">' + "w" * 50 + "{{ a.b.c(d, e=1) }}<b\n  >text {{ g(a0, b) }} and more text here</b></a>"),
])
def test_blanks_in_python_and_breaks_between_attributes_change_nothing(source, variant):
    assert format_template(variant) == format_template(source)


# Generated templates against copies with blanks inserted inside their
# Python and line breaks between the attributes of laid-out tags. A piece
# is a list of fragments: text, or ("py", tokens) for Python whose tokens
# may be spread apart, or ("gap",) for a gap between the attributes of a tag
# in a laid-out body.

NAMES = st.sampled_from(["a", "b", "user", "items", "request", "argument_number_1", "some_long_function_name",
                         "page.items", "user.display_name"])


@st.composite
def python(draw, depth=0):
    kind = draw(st.integers(0, 5 if depth < 2 else 0))
    if kind == 0:
        return [draw(NAMES)]
    if kind == 1:
        arguments = [draw(python(depth + 1)) for _ in range(draw(st.integers(0, 4)))]
        out = [draw(NAMES), "("]
        for i, argument in enumerate(arguments):
            out += ([","] if i else []) + argument
        return out + [")"]
    if kind == 2:
        return draw(python(depth + 1)) + ["[", str(draw(st.integers(0, 9))), "]"]
    if kind == 3:
        return draw(python(depth + 1)) + [draw(st.sampled_from(["+", "and", "==", "or"]))] + draw(python(depth + 1))
    if kind == 4:
        return ["["] + draw(python(depth + 1)) + [",", "'text'", "]"]
    return [draw(NAMES), ".", "get", "(", "'key'", ",", "None", ")"]


def py(tokens):
    return ("py", tokens)


GAP = ("gap",)
WORDS = st.sampled_from(["Hello", "a few words of text", "caf\u00e9", " ", "Read more"])


@st.composite
def content(draw, depth, laid_out, loops):
    out = []
    for _ in range(draw(st.integers(1, 4 if depth < 3 else 2))):
        kind = draw(st.integers(0, 7 if depth < 3 else 1))
        gap = [GAP] if laid_out else [" "]
        if kind == 0:
            out.append(draw(WORDS))
        elif kind == 1:
            out += ["{{ ", py(draw(python())), " }}"]
        elif kind in (2, 3):
            # A chain: with or without its last branch.
            loops.append(len(loops))
            tag, key, head = ("c-if", "cond", []) if kind == 2 else ("c-for", "each", ["v%d" % len(loops), "in"])
            out += ["<" + tag, *gap, key + '="', py(head + draw(python())), '"', *(gap if laid_out else []), ">"]
            out += draw(content(depth + 1, False, loops)) + ["</" + tag + ">"]
            if tag == "c-if" and draw(st.booleans()):
                out += ['<c-elif cond="', py(draw(python())), '">'] + draw(content(depth + 1, False, loops))
                out += ["</c-elif>"]
            if draw(st.booleans()):
                last = "c-else" if tag == "c-if" else "c-empty"
                out += ["<" + last + ">"] + draw(content(depth + 1, False, loops)) + ["</" + last + ">"]
        elif kind == 4:
            # A link.
            out += ["<a", *gap, 'href="/x"', *gap, 'c-title="', py(draw(python())), '">', draw(WORDS), "</a>"]
        elif kind == 5:
            name = draw(st.sampled_from(["span", "b", "c-card"]))
            out += ["<" + name, *gap, 'c-title="', py(draw(python())), '"', ">"]
            out += draw(content(depth + 1, laid_out, loops)) + ["</" + name + ">"]
        else:
            name = draw(st.sampled_from(["div", "p", "section"]))
            out += ["<" + name, *gap, 'class="card"', *gap, 'c-title="', py(draw(python())), '"', ">"]
            out += draw(content(depth + 1, laid_out, loops)) + ["</" + name + ">"]
    return out


def render(fragments, blanks, breaks):
    out = []
    for fragment in fragments:
        if isinstance(fragment, str):
            out.append(fragment)
        elif fragment[0] == "gap":
            out.append(next(breaks))
        else:
            tokens = fragment[1]
            out.append(next(blanks))
            for i, token in enumerate(tokens):
                if i:
                    out.append(" " if token not in ",()[]." and tokens[i - 1] not in "([." else "")
                    out.append(next(blanks))
                out.append(token)
            out.append(next(blanks))
    return "".join(out)


@settings(max_examples=400, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(st.builds(list).flatmap(lambda loops: content(0, True, loops)), st.lists(st.sampled_from(["", "", "", " ", "  ", " " * 40]), min_size=1),
       st.lists(st.sampled_from([" ", "\n", "\n   ", "\n\n"]), min_size=1), st.sampled_from(["", "\n", "\r\n"]))
def test_blanks_inside_python_and_breaks_between_attributes_never_change_the_output(fragments, blanks, breaks,
                                                                                     newline):
    # At the root, or in a block whose first line ending is the document's.
    head, tail = ("<div>" + newline, "</div>") if newline else ("", "")
    newline = newline or "\n"
    plain = head + render(fragments, itertools.repeat(""), itertools.repeat(" ")) + tail
    untidy = head + render(fragments, itertools.cycle(blanks),
                           (b.replace("\n", newline) for b in itertools.cycle(breaks))) + tail
    try:
        expected = format_template(plain)
    except TemplateFormatError as error:
        with pytest.raises(TemplateFormatError) as raised:
            format_template(untidy)
        assert raised.value.code == error.code
        return
    assert format_template(untidy) == expected, (plain, untidy)
