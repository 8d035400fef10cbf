"""What a browser reads of `mark_html` and `transform_html` output.

Random fragments (odd attribute values, end tags with attributes, `</br>`,
raw-text bodies, comments, placeholders) go through both functions, and the
output is read by a browser's parser: html5lib's tree (when installed) and the
standard library's `html.parser` events. The reading of the output must be the
reading of the input plus the added attributes, each with the empty value.

The added names appear in no fragment, so they can be told apart. Where
`html.parser` is known to read differently from a browser (a quoted ">"
inside an end tag ends it there), such fragments are left to html5lib.
"""

from __future__ import annotations

import importlib.util
from html.parser import HTMLParser

import pytest
from hypothesis import assume, given, settings
from hypothesis import strategies as st

from zarvo_core._native import html_transform

ROOT = ["data-zr"]
ALL = ["data-zv"]
ADDED = set(ROOT + ALL)
PLACEHOLDER_ATTR = "c-render-id"
needs_html5lib = pytest.mark.skipif(importlib.util.find_spec("html5lib") is None, reason="html5lib is not installed")
VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source", "track", "wbr"}

# ---------------------------------------------------------------------------
# Fragments
# ---------------------------------------------------------------------------

blank = st.sampled_from([" ", "  ", "\n", "\t"])
value = st.one_of(
    st.sampled_from(['"x"', "'y z'", '"a>b"', "'/>'", '"</p>"', '""', "'a\"b'", '"&amp;"']),
    st.sampled_from(["x.png", "a/", "/", "utf-8", "a&amp;b", "1"]),  # unquoted
    st.sampled_from(["", " "]),  # empty unquoted, before ">" or blanks
)
attribute = st.builds(
    lambda name, before, val: name if val is None else f"{name}{before}={val}",
    st.sampled_from(["id", "class", "a", "alt", "src", "HREF", "data-k"]),
    st.sampled_from(["", "", " "]),
    st.one_of(st.none(), value),
)


@st.composite
def attributes(draw) -> str:
    """A tag's attributes and what ends its content: each attribute after a
    blank, then maybe trailing blanks. An empty unquoted value ends the tag,
    as it would take anything after it."""
    text = ""
    for item in draw(st.lists(attribute, max_size=3)):
        text += draw(blank) + item
        if item.endswith("=") or item.endswith("= "):
            break
    return text + draw(st.sampled_from(["", "", " "]))


# End tags with attributes; html.parser ends an end tag at its first ">",
# quoted or not, so it is given the unquoted ones only.
UNQUOTED_END_ATTRIBUTES = ["", "", "", " ", "/", " d", " e=f"]
QUOTED_END_ATTRIBUTES = [' a=">x<p>y"', " b='</div>'", ' c="q" d']
text = st.sampled_from(["x", "a < b", "&amp;", "a>b", "&", "\n", " ", "1 &lt; 2", "'\""])
raw_body = st.sampled_from(["", "a < b", "x</div>y", "if (a<b) s='<p>'", "<!-- c -->"])
rcdata_body = st.sampled_from(["", "a &amp; b", "x > y"])


@st.composite
def node(draw, depth: int, end_attributes) -> str:
    kinds = ["text", "void", "raw", "comment", "br_end", "placeholder", "self_closing"]
    if depth > 0:
        kinds += ["element"] * 4
    kind = draw(st.sampled_from(kinds))
    if kind == "text":
        return draw(text)
    if kind == "comment":
        return draw(st.sampled_from(["<!-- <p a=b> -->", "<!---->", "<!-- x -->"]))
    if kind == "br_end":
        return "</br" + draw(end_attributes) + ">"
    if kind == "placeholder":
        return f'<template {PLACEHOLDER_ATTR}="c{draw(st.integers(0, 9))}"></template>'
    if kind == "void":
        name = draw(st.sampled_from(["img", "br", "input", "meta", "hr", "wbr", "IMG"]))
        slash = draw(st.sampled_from(["", "", "/", " /"]))
        return f"<{name}{draw(attributes())}{slash}>"
    if kind == "self_closing":
        name = draw(st.sampled_from(["circle", "path"]))
        return f"<svg><{name}{draw(attributes())}/></svg>"
    if kind == "raw":
        name = draw(st.sampled_from(["script", "style", "title", "textarea"]))
        body = draw(raw_body if name in ("script", "style") else rcdata_body)
        return f"<{name}{draw(attributes())}>{body}</{name}>"
    name = draw(st.sampled_from(["div", "p", "span", "b", "section", "ul", "li", "DIV"]))
    children = "".join(draw(st.lists(node(depth - 1, end_attributes), max_size=3)))
    return f"<{name}{draw(attributes())}>{children}</{name}{draw(end_attributes)}>"


def fragments(end_attributes: list[str]):
    return st.lists(node(3, st.sampled_from(end_attributes)), min_size=1, max_size=4).map("".join)


def mark(html: str) -> str:
    segments, placeholders = html_transform.mark_html(html, ROOT, PLACEHOLDER_ATTR)
    return segments[0] + "".join(p[1] + s for p, s in zip(placeholders, segments[1:]))


def transform(html: str) -> str:
    return html_transform.transform_html(html, ROOT, ALL)[0]


def transform_adding_nothing(html: str) -> str:
    return html_transform.transform_html(html, [], [])[0]


FUNCTIONS = {
    "mark_html": (mark, [ROOT, []]),
    "transform_html": (transform, [ROOT + ALL, ALL]),
    "transform_html adding nothing": (transform_adding_nothing, [[]]),
}

# ---------------------------------------------------------------------------
# Readings
# ---------------------------------------------------------------------------


def html5lib_tree(html: str, added: list[tuple[str, str]]) -> list:
    """The tree html5lib builds, as nested lists; attributes with an added
    name are taken out and put in `added`."""
    import html5lib

    root = html5lib.parse(html, treebuilder="etree", namespaceHTMLElements=False)
    out: list = []
    stack = [(root, out)]
    while stack:
        element, into = stack.pop()
        attributes = []
        for name, val in element.attrib.items():
            (added if name in ADDED else attributes).append((name, val))
        children: list = []
        into.append((element.tag, attributes, element.text or "", children, element.tail or ""))
        stack.extend((child, children) for child in reversed(list(element)))
    return out


class Events(HTMLParser):
    """html.parser's events, read as a browser reads tags: `<x/>` as `<x>`,
    `</br>` as a line break (a `<br>` without attributes), and end tags of
    other void elements as nothing."""

    def __init__(self) -> None:
        super().__init__(convert_charrefs=True)
        self.events: list = []

    def handle_starttag(self, tag, attrs):
        self.events.append(("start", tag, [(k, v or "") for k, v in attrs]))

    handle_startendtag = handle_starttag

    def handle_endtag(self, tag):
        if tag == "br":
            self.events.append(("line break",))
        elif tag not in VOID:
            self.events.append(("end", tag))

    def handle_data(self, data):
        if self.events and self.events[-1][0] == "data":
            self.events[-1] = ("data", self.events[-1][1] + data)
        else:
            self.events.append(("data", data))

    def handle_comment(self, data):
        self.events.append(("comment", data))


def html_parser_events(html: str) -> list:
    parser = Events()
    parser.feed(html)
    parser.close()
    return parser.events


# ---------------------------------------------------------------------------
# Properties
# ---------------------------------------------------------------------------


@needs_html5lib
@pytest.mark.parametrize("function", FUNCTIONS)
@settings(max_examples=200)
@given(html=fragments(UNQUOTED_END_ATTRIBUTES + QUOTED_END_ATTRIBUTES))
def test_html5lib_reads_the_input_plus_the_added_attributes(function, html):
    call, _ = FUNCTIONS[function]
    added_in: list = []
    added_out: list = []
    try:
        output = call(html)
    except ValueError:
        assume(False)
    assert html5lib_tree(output, added_out) == html5lib_tree(html, added_in), output
    assert added_in == []
    assert all(val == "" for _, val in added_out), output


@pytest.mark.parametrize("function", FUNCTIONS)
@settings(max_examples=200)
@given(html=fragments(UNQUOTED_END_ATTRIBUTES))
def test_html_parser_reads_the_input_plus_the_added_attributes(function, html):
    call, suffixes = FUNCTIONS[function]
    try:
        output = call(html)
    except ValueError:
        assume(False)
    expected = html_parser_events(html)
    read = html_parser_events(output)
    assert len(read) == len(expected), output
    for got, want in zip(read, expected):
        if want == ("line break",):
            assert got in (want, ("start", "br", [])), output
        elif got[0] == "start" and want[0] == "start" and got[1] == want[1]:
            kept, added = got[2][: len(want[2])], got[2][len(want[2]):]
            assert kept == want[2], output
            assert [name for name, _ in added] in suffixes and all(v == "" for _, v in added), output
        else:
            assert got == want, output


@pytest.mark.parametrize(
    "html",
    [
        "<img src=x.png>", "<meta charset=utf-8>", "<img alt=>", "<img src=x/>", "<img alt= >",
        "<p a=>x</p>", "<p a =>x</p>", "<p a= >x</p>", "<div><img src=x></div>",
        '<div></div a="><p>x</p>">', "<p></p x='<b>'>", "a</br>b", "<br></br>", "<p></br a='>'></p>",
    ],
)
@needs_html5lib
@pytest.mark.parametrize("function", FUNCTIONS)
def test_shapes_a_browser_used_to_read_differently(function, html):
    call, _ = FUNCTIONS[function]
    output = call(html)
    added: list = []
    assert html5lib_tree(output, added) == html5lib_tree(html, [])
    assert all(val == "" for _, val in added)
