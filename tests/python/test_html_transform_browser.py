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
import os
import re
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
    `</br>` as a line break (a `<br>` without attributes of its own), and end
    tags of other void elements as nothing."""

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
    # A `</p>` the output writes as an empty paragraph with the names reads
    # as a start and an end.
    for i, event in enumerate(read):
        if event[:2] == ("start", "p") and i + 1 < len(read) and read[i + 1] == ("end", "p") and (
                i >= len(expected) or expected[i] == ("end", "p")) and all(name in ADDED for name, _ in event[2]):
            assert [name for name, _ in event[2]] in suffixes and all(v == "" for _, v in event[2]), output
            del read[i]
    assert len(read) == len(expected), output
    for got, want in zip(read, expected):
        if want == ("line break",):
            # A line break takes what a `<br>` there would.
            assert got == want or (got[:2] == ("start", "br") and [name for name, _ in got[2]] in suffixes
                                   and all(v == "" for _, v in got[2])), output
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


# ---------------------------------------------------------------------------
# Tokenizer states: where a tag, a comment or raw text starts and ends
# ---------------------------------------------------------------------------
#
# Every start tag a fragment means as a tag carries `data-i="N"`, and the
# generator records whether the transforms count it at depth 0; `</br>`, a
# line break without attributes, is recorded in document order. Markup that
# a browser does not read as a tag (comments, raw text, bogus comments) is
# written without numbers: were a function to add attributes there, the
# browser's reading of the text would change. html5lib reads input and
# output; the output must read as the input with, on each element, the names
# the docs name for it (each once, none the element already has), in order
# after its own attributes.

# Examples per class and function; a hand run sets a larger number.
TOKEN_EXAMPLES = int(os.environ.get("ZARVO_HTML_TOKEN_EXAMPLES", "40"))
# The names to add: the class of repeated names repeats them within and
# across the lists (in other letter case too); the other classes add each
# once.
TOKEN_NAMES = {
    "names added twice": (["data-zr", "DATA-ZR", "data-zv"], ["data-zv", "data-zw", "Data-Zw"]),
    "other": (["data-zr"], ["data-zv"]),
}
TRACKED = "Data-ID"

TOKEN_CLASSES = {
    "short comments": ["<!-->", "<!--->", "<!-- a --!>", "<!-- <i> --!>", "<!---->", "<!-- x ---!>"],
    "bogus comments": ["<?x>", "<?php a ?>", "<![CDATA[x>", "<![CDATA[<i]]>", "<?a b='>", "<!>", "<!-x>"],
    "end-tag opens": ["</ p>", "</1>", "</>", "</<b>", "</=x>", "</\t>", "</ div a='>"],
    "end-tag names": ["</br/>", "</img/>", "</br>", "</BR x='>'>", "</br\n>", "</hr>"],
    "script escapes": [],
    "foreign raw-text names": [],
    "names added twice": [],
    "tracked spellings": [],
    "placeholders": [],
    "more raw-text elements": [],
}
# What ends the misreadings above: later text that a reader running on too
# far would stop at.
CLOSERS = ["-->", "?>", "]]>", " x='>' "]
OPENERS = [("<!--", "-->"), ("<?", "?>"), ("<![CDATA[", "]]>")]
PLAIN_SCRIPT_BODIES = ["a < b", "x</scriptx>", "if (a<b) s='<p>'"]
SCRIPT_BODIES = [
    "a < b", "<!--<script></script><p>x</p>-->", "<!-- <p> -->", "<!--<script>--><p>", "<!--x",
    "<!--<script>a</script>b", "<!-->", "<!--->", "x</scriptx>", "<!--<script/></script>--",
    "<!--<SCRIPT\t></SCRIPT>-->", "<!--<scripts></script",
]
OTHER_RAW_BODIES = {
    "style": ["p > a {}", "<p>x</p>", "a</stylex>"],
    "title": ["a &amp; b", "<b>x</b>", "</titles>"],
    "textarea": ["<p>", "x</textareax>"],
}
MORE_RAW_BODIES = {"xmp": ["<p>x</p>"], "iframe": ["<b>"], "noembed": ["<i>x</i>"], "noframes": ["<p>"]}
ADDED_NAME_ATTRIBUTES = [' DATA-ZR=x', " data-zv", " Data-Zw='y'", ' data-zr="1" data-zr="2"', " data-zw="]
TRACKED_ATTRIBUTES = [
    " data-id=1", " DATA-ID='a&amp;b'", " Data-Id", ' data-id="x" data-id="y"', " data-id=&lt;",
    ' data-id="&#65;&copy=&notin;"', " data-id='1'", ' data-ID="x"',
]
END_TAG_SUFFIXES = ["", "", "/", " x='>'", "\t", "\n a"]


class Draft:
    """A fragment being written: its text, and per numbered start tag
    whether it stands at depth 0."""

    def __init__(self, draw, cls: str) -> None:
        self.draw = draw
        self.cls = cls
        self.pieces: list[str] = []
        self.at_root: dict[int, bool] = {}
        self.br_at_root: list[bool] = []
        # The depth of the content of an HTML point named in lower case
        # (desc, mi, mtext), where html5lib's reading departs from a
        # browser's: its end tag, met with an HTML element left open there,
        # closes the point for html5lib, which matches names without their
        # namespace, and is ignored by a browser (the hand cases hold it).
        # The content written there leaves no such element open.
        self.point_content_depth = -1

    def pick(self, options):
        return self.draw(st.sampled_from(options))

    def attributes(self) -> str:
        text = ""
        for _ in range(self.draw(st.integers(0, 2))):
            if self.cls == "names added twice" and self.draw(st.booleans()):
                text += self.pick(ADDED_NAME_ATTRIBUTES)
            elif self.cls == "tracked spellings" and self.draw(st.booleans()):
                text += self.pick(TRACKED_ATTRIBUTES)
            else:
                text += self.pick([' class="a>b"', " id=x", " title='</p>'", " alt", ' data-k="&amp;"'])
            if text.endswith("="):
                break  # an empty unquoted value takes what follows it
        return text

    def start(self, name: str, depth: int, close: str = ">", attributes: str | None = None) -> None:
        number = len(self.at_root)
        self.at_root[number] = depth == 0
        more = self.attributes() if attributes is None else attributes
        if "/" in close and more.rstrip().endswith("="):
            more += '""'  # the "/" would be the value
        elif "/" in close and re.search(r"=\s*[^\"'\s>]*$", more):
            more += " z"  # the "/" would belong to an unquoted value
        self.pieces.append(f'<{name} data-i="{number}"{more}{close}')

    def end(self, name: str) -> None:
        suffix = self.pick(END_TAG_SUFFIXES) if self.cls == "end-tag names" else ""
        self.pieces.append(f"</{name}{suffix}>")

    def html_nodes(self, depth: int, budget: int) -> None:
        for _ in range(self.draw(st.integers(0 if depth else 1, 3))):
            self.html_node(depth, budget)

    def html_node(self, depth: int, budget: int) -> None:
        kinds = ["text", "text", "void", "comment", "raw", "own"]
        if budget > 0:
            kinds += ["element"] * 3
            if self.cls == "foreign raw-text names":
                kinds += ["svg", "math"]
        kind = self.pick(kinds)
        if kind == "text":
            self.pieces.append(self.pick(["x", "a < b", "&amp;", "a>b", " ", "\n"] + CLOSERS))
        elif kind == "comment":
            self.pieces.append(self.pick(["<!-- c -->", "<!---->", "<!-- <b> -->"]))
        elif kind == "void":
            name = self.pick(["img", "br", "input", "hr", "IMG"])
            self.start(name, depth, self.pick([">", "/>", " />"]))
        elif kind == "element":
            name = self.pick(["div", "p", "span", "b", "section", "ul", "li", "DIV", "em"])
            left_open_in_point = depth == self.point_content_depth and name in ("span", "b", "em")
            if self.draw(st.integers(0, 5)) == 0 and not left_open_in_point:
                self.start(name, depth, "/>")  # written self-closing: the depth as written stays
                return
            self.start(name, depth)
            self.html_nodes(depth + 1, budget - 1)
            self.end(name)
        elif kind == "raw":
            self.raw_text(depth)
        elif kind == "svg":
            self.start("svg", depth)
            self.foreign_nodes("svg", depth + 1, budget - 1)
            self.end("svg")
        elif kind == "math":
            self.start("math", depth)
            self.foreign_nodes("math", depth + 1, budget - 1)
            self.end("math")
        else:
            self.own_construct(depth)

    def raw_text(self, depth: int) -> None:
        bodies = dict(OTHER_RAW_BODIES, script=SCRIPT_BODIES if self.cls == "script escapes" else PLAIN_SCRIPT_BODIES)
        if self.cls == "more raw-text elements":
            bodies.update(MORE_RAW_BODIES)
        name = self.pick(sorted(bodies))
        body = self.pick(bodies[name])
        if self.draw(st.booleans()):
            name = name.upper()
        self.start(name, depth, self.pick([">", ">", "/>"]))
        self.pieces.append(body)
        self.end(name)

    def own_construct(self, depth: int) -> None:
        if self.cls in ("script escapes", "more raw-text elements"):
            # Inside an element, so that an end tag read too early is no
            # refusal.
            self.start("div", depth)
            self.raw_text(depth + 1)
            self.end("div")
        elif self.cls == "placeholders":
            quote = self.pick(['"', "'"])
            ids = self.pick(["c1", "a&amp;b", "&lt;x", "c1' c-render-id='c2"])
            self.start("template", depth, attributes=f" c-render-id={quote}{ids}{quote}")
            self.pieces.append(self.pick(["", " ", "\n"]) + self.pick(["</template>", "</template foo>",
                                                                        "</template/>", "</TEMPLATE x='>'>"]))
        elif self.cls == "end-tag names":
            piece = self.pick(TOKEN_CLASSES[self.cls])
            self.pieces.append(piece)
            if piece.lower().startswith("</br"):
                self.br_at_root.append(depth == 0)
        elif TOKEN_CLASSES[self.cls]:
            # The construct, then what a reader that ran on would take for
            # its end, with an element between.
            piece = self.pick(TOKEN_CLASSES[self.cls])
            self.pieces.append(piece)
            if self.draw(st.booleans()):
                self.start("p", depth)
                self.pieces.append("x")
                self.end("p")
                self.pieces.append(next((closer for opener, closer in OPENERS if piece.startswith(opener)),
                                        self.pick(CLOSERS)))
        else:
            self.pieces.append("<!-- c -->")

    def foreign_nodes(self, space: str, depth: int, budget: int) -> None:
        for _ in range(self.draw(st.integers(0, 3))):
            kinds = ["text", "cdata", "raw name"] + (["element", "html point"] if budget > 0 else [])
            kind = self.pick(kinds)
            if kind == "text":
                self.pieces.append(self.pick(["t", "a < b", "&amp;"]))
            elif kind == "cdata":
                self.pieces.append(self.pick(["<![CDATA[<p>x</p>]]>", "<![CDATA[a>b]]>"]))
            elif kind == "raw name":
                name = self.pick(["script", "style", "title", "textarea"] if space == "svg" else ["script", "style"])
                if self.draw(st.booleans()):
                    self.start(name, depth, "/>")
                else:
                    self.start(name, depth)
                    if name == "title":  # an HTML point in SVG
                        self.html_nodes(depth + 1, budget - 1)
                    else:
                        self.foreign_nodes(space, depth + 1, budget - 1)
                    self.end(name)
            elif kind == "element":
                name = self.pick(["g", "rect", "text"] if space == "svg" else ["mrow", "msup"])
                self.start(name, depth)
                self.foreign_nodes(space, depth + 1, budget - 1)
                self.end(name)
            else:
                name = self.pick(["foreignObject", "desc"] if space == "svg" else ["mi", "mtext"])
                self.start(name, depth)
                outer, self.point_content_depth = self.point_content_depth, (-1 if name == "foreignObject" else depth + 1)
                self.html_nodes(depth + 1, budget - 1)
                self.point_content_depth = outer
                self.end(name)


@st.composite
def numbered_fragments(draw, cls: str):
    draft = Draft(draw, cls)
    draft.html_nodes(0, 3)
    return "".join(draft.pieces), draft.at_root, draft.br_at_root


def once(names: list[str]) -> list[str]:
    """`names` without repeats, ASCII case-insensitively, first spelling kept."""
    seen: set[str] = set()
    return [name for name in names if not (name.lower() in seen or seen.add(name.lower()))]


def html5lib_elements(html: str, root_level: set[int] | None = None) -> list:
    """The elements html5lib builds, in document order (comments included,
    as elements with their own tag); the ids of the body's children go in
    `root_level`."""
    import html5lib

    root = html5lib.parse(html, treebuilder="etree", namespaceHTMLElements=False)
    if root_level is not None:
        root_level.update(id(child) for part in root if part.tag == "body" for child in part)
    order, stack = [], [root]
    while stack:
        element = stack.pop()
        order.append(element)
        stack.extend(reversed(list(element)))
    return order


def expected_additions(element, at_root: dict[int, bool], br_at_root: list[bool], names_at,
                       root_level: set[int]) -> list[str]:
    """The names the docs add to `element` of the input's reading."""
    if "data-i" in element.attrib:
        names = names_at(at_root[int(element.attrib["data-i"])])
    elif element.tag == "br" and not element.attrib:
        names = names_at(br_at_root.pop(0))  # a `</br>`
    elif element.tag == "p" and not element.attrib:
        # A `</p>` with no paragraph open: what a `<p>` gets there.
        names = names_at(id(element) in root_level)
    else:
        return []
    return [name for name in names if name.lower() not in element.attrib]


def duplicate_attributes(html: str) -> int:
    """How many attributes html5lib drops as repeats of an earlier name."""
    import html5lib

    parser = html5lib.HTMLParser()
    parser.parse(html)
    return sum(1 for _, code, _ in parser.errors if code == "duplicate-attribute")


def check_reading(html: str, output: str, at_root, br_at_root, names_at) -> dict[int, list[str]]:
    """Compares html5lib's readings of `html` and `output`; returns the names
    added per numbered element."""
    assert duplicate_attributes(output) == duplicate_attributes(html), output
    root_level: set[int] = set()
    before, after = html5lib_elements(html, root_level), html5lib_elements(output)
    assert len(after) == len(before), output
    br_queue = list(br_at_root)
    added: dict[int, list[str]] = {}
    for old, new in zip(before, after):
        assert (new.tag, new.text, new.tail, len(new)) == (old.tag, old.text, old.tail, len(old)), output
        extra = expected_additions(old, at_root, br_queue, names_at, root_level)
        if old.tag == "p" and not old.attrib and "data-i" not in new.attrib:
            # The depth is counted as written, which the tree does not show
            # where a block closed a paragraph or an element was written
            # self-closing: either depth's names will do.
            extra = [name for name, _ in new.attrib.items()]
            assert extra in (once([n.lower() for n in names_at(True)]), once([n.lower() for n in names_at(False)])), output
        assert list(new.attrib.items()) == list(old.attrib.items()) + [(n.lower(), "") for n in extra], output
        if "data-i" in old.attrib:
            added[int(old.attrib["data-i"])] = extra
    return added


@needs_html5lib
@pytest.mark.parametrize("cls", TOKEN_CLASSES)
@settings(max_examples=TOKEN_EXAMPLES)
@given(data=st.data())
def test_transform_html_reads_as_a_browser_does(cls, data):
    html, at_root, br_at_root = data.draw(numbered_fragments(cls))
    root, all_ = TOKEN_NAMES.get(cls, TOKEN_NAMES["other"])
    try:
        output, tracked = html_transform.transform_html(
            html, root, all_, track_added_attributes_for_tags_with_this_attribute=TRACKED)
    except ValueError:
        assume(False)
    added = check_reading(html, output, at_root, br_at_root,
                          lambda at_root: once(root + all_) if at_root else once(all_))
    # Tracking reports, per element carrying the tracked name as a browser
    # reads it, the names added to it; a later value replaces the list.
    expected: dict[str, list[str]] = {}
    seen: set[int] = set()
    for element in html5lib_elements(html):
        number = element.attrib.get("data-i")
        if number is not None and int(number) not in seen and TRACKED.lower() in element.attrib:
            seen.add(int(number))
            expected[element.attrib[TRACKED.lower()]] = added[int(number)]
    assert list(tracked.items()) == list(expected.items()), output


@needs_html5lib
@pytest.mark.parametrize("cls", TOKEN_CLASSES)
@settings(max_examples=TOKEN_EXAMPLES)
@given(data=st.data())
def test_mark_html_reads_as_a_browser_does(cls, data):
    html, at_root, br_at_root = data.draw(numbered_fragments(cls))
    root = TOKEN_NAMES.get(cls, TOKEN_NAMES["other"])[0]
    segments, placeholders = html_transform.mark_html(html, root, PLACEHOLDER_ATTR)
    output = segments[0] + "".join(p[1] + s for p, s in zip(placeholders, segments[1:]))
    added = check_reading(html, output, at_root, br_at_root, lambda at_root: once(root) if at_root else [])
    # The placeholders are the template elements a browser reads, with the
    # id it reads and the names added to them.
    templates = {}
    for element in html5lib_elements(html):
        if element.tag == "template" and PLACEHOLDER_ATTR in element.attrib:
            templates.setdefault(int(element.attrib["data-i"]), element.attrib[PLACEHOLDER_ATTR])
    assert [(p[0], p[2]) for p in placeholders] == [(templates[n], added[n]) for n in sorted(templates)], output


# ---------------------------------------------------------------------------
# Dropped void end tags
# ---------------------------------------------------------------------------
#
# Text of the bytes that make markup and character references, cut by void
# end tags: dropping a tag must not make the text on its two sides meet as a
# tag, a comment or a reference. html5lib's reading of the output, as text
# and elements, is that of the input.

VOID_END_TAGS = ["</wbr>", "</img>", "</hr>", "</input>", "</col>", "</image>", "</keygen>"]
joining_text = st.text(alphabet="<>/!?-&#;amptnolgx0123 ", max_size=6)


@needs_html5lib
@settings(max_examples=300)
@given(pieces=st.lists(st.tuples(joining_text, st.sampled_from(VOID_END_TAGS)), min_size=1, max_size=4),
       last=joining_text)
def test_dropped_void_end_tags_join_no_text(pieces, last):
    html = "<div>" + "".join(text + tag for text, tag in pieces) + last + "</div>"
    try:
        output = transform_adding_nothing(html)
    except ValueError:
        assume(False)
    assert html5lib_tree(output, []) == html5lib_tree(html, []), output
