"""What a browser reads of compiled templates without directives.

A template of plain elements compiles to literal text; a browser's parser
(html5lib) must read that text as it reads the template itself: the same
elements, the same attributes with the same values, the same text. Void
elements are where the compiler writes a tag of its own (one tag ending in
`/>`), so they come with every kind of last attribute: unquoted values
(with `/` in them too), empty and valueless ones, entities, and the
author's own `/`."""

from __future__ import annotations

import pytest
from hypothesis import HealthCheck, assume, given, settings
from hypothesis import strategies as st

from compile_template_support import run_generated
from zarvo_core import template_parser

pytest.importorskip("html5lib")
from browser_reading import reading  # noqa: E402


def rendered(template: str) -> str:
    body = run_generated(template_parser.compile_template(template_parser.parse_template(template)))
    assert all(isinstance(item, str) for item in body)
    return "".join(body)


@pytest.mark.parametrize("template, output", [
    ("<meta charset=utf-8>", "<meta charset=utf-8 />"),
    ("<link rel=stylesheet href=a.css>", "<link rel=stylesheet href=a.css />"),
    ("<img src=x.png>", "<img src=x.png />"),
    ("<hr id=a >", "<hr id=a />"),
    ("<br title=a />", "<br title=a />"),
    ("<img\r\nsrc=x\r\n>", "<img src=x />"),
    ("<img src=x.png/>", "<img src=x.png/ />"),
    ("<br title={{t}}/>", "<br title={{t}}/ />"),
    # A quoted, an empty or a valueless last attribute needs no blank.
    ('<img src="x.png">', '<img src="x.png"/>'),
    ("<input value='on'>", "<input value='on'/>"),
    ('<br title="">', "<br title/>"),
    ("<input disabled>", "<input disabled/>"),
    ("<input value=on disabled>", "<input value=on disabled/>"),
    ("<br>", "<br/>"),
    # Through the other ways a void element is written.
    ("<img src=x #c-ignore>", '<img src=x data-zarvo-morph="ignore"/>'),
    ("<img src=x {# c #}>", "<img src=x />"),
    ('<c-element is="img" src=x></c-element>', "<img src=x />"),
])
def test_void_element_reads_as_written(template, output):
    assert rendered(template) == output


@pytest.mark.parametrize("template", ['<img c-if="ok" src=x>', '<img c-for="i in xs" src=x>',
                                      '<img #c-key="k" src=x>'])
def test_void_element_beside_runtime_nodes(template):
    code = template_parser.compile_template(template_parser.parse_template(template))
    assert ' />"""' in code, code


blank = st.sampled_from([" ", "\n", "\t", "\r\n", "  "])
unquoted = st.sampled_from(["x.png", "utf-8", "a/", "/", "a&amp;b", "1", "{{t}}", "x.png/", "a//"])
quoted = st.sampled_from(['"x"', "'y z'", '""', "''", '"a/"', '"&amp;"', "'/>'"])
names = st.sampled_from(["src", "id", "alt", "title", "charset", "value", "data-k", "HREF"])


@st.composite
def void_element(draw) -> str:
    name = draw(st.sampled_from(["br", "img", "meta", "input", "hr", "link", "wbr", "Source"]))
    text = "<" + name
    for attribute in draw(st.lists(names, max_size=3, unique_by=str.lower)):
        form = draw(st.sampled_from(["bare", "unquoted", "quoted"]))
        text += draw(blank) + attribute
        if form != "bare":
            text += "=" + draw(unquoted if form == "unquoted" else quoted)
    return text + draw(st.sampled_from(["", " ", "\n", "/", " /", "\r\n/"])) + ">"


fragment = st.lists(st.one_of(void_element(), st.sampled_from(["x", "<p>a</p>", "<b>&amp;</b>", " "])),
                    min_size=1, max_size=4).map("".join)


@settings(max_examples=300, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(fragment)
def test_plain_templates_read_alike_in_a_browser(template):
    try:
        output = rendered(template)
    except (SyntaxError, ValueError):
        assume(False)
    assert reading(output) == reading(template), (template, output)


RAW_TEXT_ELEMENTS = ["script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes"]


@pytest.mark.parametrize("name", RAW_TEXT_ELEMENTS)
@pytest.mark.parametrize("content", ['a <b> c', '<p title="">x</p>', 'no <{name}>s', '</p><img src=x>',
                                     '<!-- x --> & <c-if cond="a">'])
def test_text_holding_elements_keep_markup_as_text(name, content):
    # A browser reads what these elements hold as text up to their own end
    # tag: so does the parser, and the rendered page holds it as written.
    template = f'<div><{name.upper() if name == "xmp" else name} id=a>{content.format(name=name)}</{name}></div>'
    element = template_parser.parse_template(template).elements[0]._0.body.elements[0]._0
    assert [type(part._0).__name__ for part in element.body.elements] == ["Text"]
    assert rendered(template).lower() == template.lower()
    assert reading(rendered(template)) == reading(template)


def test_text_holding_elements_read_expressions_and_their_own_end_tag():
    body = template_parser.parse_template("<xmp>a {{ b }} <c></xmp>d").elements
    assert [type(part._0).__name__ for part in body[0]._0.body.elements] == ["Text", "Expr", "Text"]
    assert body[1]._0.token.content == "d"
