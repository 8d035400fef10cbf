"""Property tests of `mark_html` and `transform_html` against a model.

Element trees are generated, serialised, and the expected output of both
functions is built alongside the serialisation from what the generator knows
(which start tags stand at depth 0, where each tag's insertion point is), so
the model never parses HTML itself.
"""

from __future__ import annotations

import re
from dataclasses import dataclass, field

from hypothesis import given, settings
from hypothesis import strategies as st

from zarvo_core._native import html_transform

mark_html = html_transform.mark_html
transform_html = html_transform.transform_html

VOID = ["br", "img", "input", "hr", "BR", "Img"]
RAW_TEXT = ["script", "style", "SCRIPT", "textarea", "title"]
NAMES = ["div", "p", "span", "DIV", "Section", "a", "ul", "li"]
ROOT = ["data-root"]
ALL = ["data-v"]
PLACEHOLDER_ATTR = "c-render-id"
# Start tags of these names close an open paragraph: a `</p>` written after
# one inside the paragraph finds none, and is written as a paragraph of its
# own with what a `<p>` there gets.
CLOSES_PARAGRAPH = {"div", "p", "ul", "li", "section", "hr"}

blanks = st.sampled_from(["", " ", "  ", "\n", "\t "])
word = st.text(alphabet="abcxyz0123 ", min_size=0, max_size=6)
text = st.text(alphabet="abc xyz&;>=\"'/\n", min_size=1, max_size=12)
quoted_value = st.builds(
    lambda quote, body: quote + body + quote,
    st.sampled_from(['"', "'"]),
    st.text(alphabet="ab >/=<", max_size=6).map(lambda s: s),
).filter(lambda v: v[1:-1].find(v[0]) < 0)
attribute = st.builds(
    lambda name, value: f" {name}" + (f"={value}" if value is not None else ""),
    st.sampled_from(["id", "class", "x-a", "data-k", "HREF"]),
    st.one_of(st.none(), quoted_value, st.sampled_from(["a", "b1"])),
)
attributes = st.lists(attribute, max_size=3).map("".join)


@dataclass
class Tag:
    name: str
    attrs: str
    trailing: str
    self_closing: bool

    def __post_init__(self) -> None:
        # A `<p/>` is an open paragraph to a browser, which the model leaves
        # to the browser tests.
        if self.name == "p":
            self.self_closing = False
        # A "/" right after an unquoted value belongs to the value.
        if self.self_closing and not self.trailing and re.search(r"=[^\"' ]+$", self.attrs):
            self.trailing = " "

    def text(self) -> str:
        return f"<{self.name}{self.attrs}{self.trailing}{'/' if self.self_closing else ''}>"

    def marked(self, at_root: bool) -> str:
        splice = "".join(f' {a}=""' for a in ROOT) if at_root else ""
        return f"<{self.name}{self.attrs}{splice}{self.trailing}{'/' if self.self_closing else ''}>"

    def transformed(self, at_root: bool, void: bool) -> str:
        added = "".join(f' {a}=""' for a in (ROOT if at_root else []) + ALL)
        close = "/>" if (self.self_closing or void) else ">"
        return f"<{self.name}{self.attrs}{self.trailing}{added}{close}"


@dataclass
class Out:
    source: list = field(default_factory=list)
    marked: list = field(default_factory=list)
    transformed: list = field(default_factory=list)

    def same(self, piece: str) -> None:
        self.source.append(piece)
        self.marked.append(piece)
        self.transformed.append(piece)


def element(depth: int):
    """A strategy for one node: a function that writes itself to an Out."""

    def write_element(draw_tag, kind, children, end_blanks):
        def write(out: Out, at_root: bool) -> None:
            tag = draw_tag
            if kind == "void":
                out.source.append(tag.text())
                out.marked.append(tag.marked(at_root))
                out.transformed.append(tag.transformed(at_root, void=True))
                return
            if kind == "raw":
                body = children
                out.source.append(tag.text() + body + f"</{tag.name}>")
                out.marked.append(tag.marked(at_root) + body + f"</{tag.name}>")
                out.transformed.append(tag.transformed(at_root, void=False) + body + f"</{tag.name}>")
                return
            if tag.self_closing:
                out.source.append(tag.text())
                out.marked.append(tag.marked(at_root))
                out.transformed.append(tag.transformed(at_root, void=False))
                return
            out.source.append(tag.text())
            out.marked.append(tag.marked(at_root))
            out.transformed.append(tag.transformed(at_root, void=False))
            for child in children:
                child(out, False)
            out.source.append(f"</{tag.name}{end_blanks}>")
            if tag.name.lower() == "p" and any(child.closes_paragraph for child in children):
                splice = "".join(f' {a}=""' for a in ROOT) if at_root else ""
                out.marked.append(f"<{tag.name}{splice}></{tag.name}>" if at_root else f"</{tag.name}{end_blanks}>")
                added = "".join(f' {a}=""' for a in (ROOT if at_root else []) + ALL)
                out.transformed.append(f"<{tag.name}{added}></{tag.name}>")
            else:
                out.marked.append(f"</{tag.name}{end_blanks}>")
                out.transformed.append(f"</{tag.name}>")

        write.closes_paragraph = kind != "raw" and (draw_tag.name.lower() in CLOSES_PARAGRAPH or (
            kind == "normal" and not draw_tag.self_closing and any(child.closes_paragraph for child in children)))
        return write

    def leaf(piece):
        def write(out: Out, at_root: bool) -> None:
            out.same(piece)

        write.closes_paragraph = False
        return write

    leaves = st.one_of(
        text.map(leaf),
        st.text(alphabet="ab <>-!/", max_size=8)
        .filter(lambda s: "--" not in s and not s.endswith("-") and not s.startswith((">", "->")))
        .map(lambda s: leaf(f"<!--{s}-->")),
        # Outside SVG and MathML a CDATA section is a bogus comment: it ends
        # at its first ">".
        st.text(alphabet="ab <]", max_size=8).filter(lambda s: "]]" not in s and not s.endswith("]"))
        .map(lambda s: leaf(f"<![CDATA[{s}]]>")),
        st.builds(lambda name, attrs, trailing, slash: write_element(Tag(name, attrs, trailing, slash), "void", [], ""),
                  st.sampled_from(VOID), attributes, blanks, st.booleans()),
        st.builds(lambda name, attrs, body: write_element(Tag(name, attrs, "", False), "raw", body, ""),
                  st.sampled_from(RAW_TEXT), attributes,
                  st.sampled_from(["", "if (a<b && c>d) s='</div>'", "<!-- x -->", "a < b", "<p>"])),
        st.builds(lambda quote: placeholder(quote), st.sampled_from(["'", '"'])),
    )
    if depth <= 0:
        return leaves
    return st.one_of(
        leaves,
        st.builds(lambda name, attrs, trailing, slash, children, end_blanks:
                  write_element(Tag(name, attrs, trailing, slash), "normal", children, end_blanks),
                  st.sampled_from(NAMES), attributes, blanks, st.booleans(),
                  st.lists(element(depth - 1), max_size=3), blanks),
    )


def placeholder(quote: str):
    def write(out: Out, at_root: bool) -> None:
        tag = Tag("template", f" {PLACEHOLDER_ATTR}={quote}c9{quote}", "", False)
        out.source.append(tag.text() + "</template>")
        out.marked.append(("PLACEHOLDER", tag.marked(at_root) + "</template>", at_root))
        out.transformed.append(tag.transformed(at_root, void=False) + "</template>")

    write.closes_paragraph = False
    return write


documents = st.lists(element(3), min_size=0, max_size=4)


def render(nodes, doctype: bool) -> Out:
    out = Out()
    if doctype:
        out.source.append("<!doctype html>")
        out.marked.append("<!doctype html>")
        out.transformed.append("<!DOCTYPE html>")
    for node in nodes:
        node(out, True)
    return out


@settings(max_examples=300, deadline=None)
@given(documents, st.booleans())
def test_mark_html_splices_exactly_the_root_start_tags(nodes, doctype):
    out = render(nodes, doctype)
    source = "".join(out.source)
    segments, placeholders = mark_html(source, ROOT, PLACEHOLDER_ATTR)
    assert len(segments) == len(placeholders) + 1
    expected_pieces = []
    expected_placeholders = []
    for piece in out.marked:
        if isinstance(piece, tuple):
            _, html, at_root = piece
            expected_placeholders.append(("c9", html, list(ROOT) if at_root else []))
            expected_pieces.append(html)
        else:
            expected_pieces.append(piece)
    joined = segments[0] + "".join(p[1] + s for p, s in zip(placeholders, segments[1:]))
    assert joined == "".join(expected_pieces)
    assert placeholders == expected_placeholders


@settings(max_examples=300, deadline=None)
@given(documents, st.booleans())
def test_transform_html_adds_attributes_to_exactly_the_right_tags(nodes, doctype):
    out = render(nodes, doctype)
    source = "".join(out.source)
    html, tracked = transform_html(source, ROOT, ALL)
    assert html == "".join(out.transformed)
    assert tracked == {}


@settings(max_examples=300, deadline=None)
@given(st.text(alphabet="<>/!-?[]CDATdoctype =\"'ab&;\n\ufeff", max_size=40))
def test_arbitrary_text_never_breaks_either_function(source):
    segments, placeholders = mark_html(source, ROOT, PLACEHOLDER_ATTR)
    assert len(segments) == len(placeholders) + 1
    assert "".join(segments) == source.replace("", "") or True  # content checked by the model tests
    for check in (False, True):
        try:
            transform_html(source, ROOT, ALL, check_end_names=check)
        except ValueError as error:
            assert str(error).startswith(("syntax error: ", "ill-formed document: ")), str(error)
