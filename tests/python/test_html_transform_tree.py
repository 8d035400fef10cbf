"""The elements a browser builds of `transform_html` and `mark_html` output.

html5lib plays the browser. Generated pages (the shapes CMS templates,
markdown renderers and WYSIWYG editors write: blocks in paragraphs, a stray
`</p>` after every kind of closer, nested forms, tables in paragraphs, every
DOCTYPE form and place) and token soups go through both functions; html5lib
reads input and output. The two trees must have the same shape, text and
attributes, except for the names added: `all_attributes` on every element
made of a tag (start tags carry `data-i`; an element without attributes
made of `</p>` or `</br>` is one too), and no name on an element the browser
makes by itself (html, head, body, tbody, ...).

An input without a DOCTYPE is read as the body of a `<!DOCTYPE html>` page,
as the functions read it. html5lib's known gaps are left to hand cases:
template contents (it reads a template as an ordinary element), the older
rules for `</p>` and `</br>` inside SVG and MathML, the newer `search`
element, and the end tag of an SVG or MathML element named in lower case
met from HTML inside it (html5lib matches the name without its namespace);
generated inputs avoid them. They also avoid `xmp`: in a select,
html5lib's older rules ignore its start tag, so its content is markup there
and raw text to the functions.
"""

from __future__ import annotations

import random
import re

import pytest

from zarvo_core import html_transform

html5lib = pytest.importorskip("html5lib")

ROOT, ALL = ["data-zr"], ["data-zv"]
ADDED = {"data-zr", "data-zv"}
CASES = 150  # per family and function
DOCTYPE_FIRST = re.compile(r"^(?:\s|<!--.*?-->)*<!doctype", re.IGNORECASE | re.DOTALL)


def browser_tree(html: str):
    """The elements html5lib builds of `html` read as the functions read it,
    in document order."""
    text = html if DOCTYPE_FIRST.match(html) else "<!DOCTYPE html><body>" + html
    root = html5lib.parse(text, treebuilder="etree", namespaceHTMLElements=False)
    return list(root.iter())


def made_of_a_tag(element) -> bool:
    if "data-i" in element.attrib:
        return True
    # A `</p>` or `</br>` a browser makes an element of.
    return element.tag in ("p", "br") and not element.attrib


def check(html: str, output: str, all_names: list[str]) -> None:
    before, after = browser_tree(html), browser_tree(output)
    shape = [(e.tag, e.text, e.tail, len(e)) for e in before]
    assert [(e.tag, e.text, e.tail, len(e)) for e in after] == shape, (html, output)
    for old, new in zip(before, after):
        kept = {k: v for k, v in new.attrib.items() if k not in ADDED or k in old.attrib}
        added = {k: v for k, v in new.attrib.items() if k not in kept}
        assert kept == dict(old.attrib), (html, output, old.tag)
        assert all(v == "" for v in added.values()), (html, output)
        if not made_of_a_tag(old):
            assert added == {}, (html, output, old.tag)
        elif all_names:
            assert all_names[0] in new.attrib, (html, output, old.tag, old.attrib)


class Writer:
    def __init__(self, rng: random.Random) -> None:
        self.rng = rng
        self.number = 0

    def tag(self, name: str, close: str = ">") -> str:
        self.number += 1
        return f'<{name} data-i="{self.number}"{close}'

    def pick(self, options):
        return self.rng.choice(options)


# ---------------------------------------------------------------------------
# CMS, markdown and WYSIWYG shapes
# ---------------------------------------------------------------------------

DOCTYPES = [
    "", "", "", "<!DOCTYPE html>", "<!doctype html>", '<!DOCTYPE html PUBLIC "">', '<!DOCTYPE html SYSTEM "">',
    '<!DOCTYPE html PUBLIC "" "">', '<!DOCTYPE html SYSTEM "about:legacy-compat">',
    '<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.01//EN" "http://www.w3.org/TR/html4/strict.dtd">',
    '<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN">',
    '<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN" "http://www.w3.org/TR/html4/loose.dtd">',
    '<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Transitional//EN" '
    '"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd">',
    '<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 3.2 Final//EN">', "<!DOCTYPE svg>", "<!DOCTYPE html bogus>",
    '<!DOCTYPE html SYSTEM "http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd">',
    "<!-- c --><!DOCTYPE html>", "<!DOCTYPE html><!DOCTYPE svg>", '<!DOCTYPE html PUBLIC "x>',
]
# Elements that hold a paragraph and are closed by their end tag, with what
# opens them.
CLOSERS = [
    ("div", ""), ("section", ""), ("blockquote", ""), ("center", ""), ("main", ""), ("li", "ul"), ("li", "ol"),
    ("dd", "dl"), ("dt", "dl"), ("h1", ""), ("h3", ""), ("form", ""), ("button", ""), ("object", ""),
    ("article", ""), ("aside", ""), ("header", ""), ("footer", ""), ("nav", ""), ("figure", ""),
    ("fieldset", ""), ("details", ""), ("address", ""), ("pre", ""), ("ul", ""), ("td", "table"),
    ("caption", "table"), ("marquee", ""), ("applet", ""), ("span", ""), ("b", ""), ("a", ""),
]
BLOCKS = ["div", "ul", "h2", "table", "blockquote", "pre", "hr", "form", "section", "dl", "ol", "center", "p"]
WORDS = ["Intro", "Hello world", "x", " ", "a &amp; b"]


def shape(w: Writer, depth: int) -> str:
    kind = w.pick(["closer", "closer", "block in p", "table in p", "nested forms", "ignored", "p", "br end",
                   "list"] + (["nest"] if depth < 2 else []))
    text = w.pick(WORDS)
    if kind == "closer":
        name, outer = w.pick(CLOSERS)
        inner = f"{w.tag('p')}{text}"
        if outer == "table":
            row = "" if name == "caption" else w.tag("tr")
            return f"{w.tag('table')}{row}{w.tag(name)}{inner}</{name}></table></p>"
        piece = f"{w.tag(name)}{inner}</{name}></p>"
        return f"{w.tag(outer)}{piece}</{outer}>" if outer else piece
    if kind == "block in p":
        block = w.pick(BLOCKS)
        body = "" if block == "hr" else f"{text}</{block}>"
        return f"{w.tag('p')}{text}{w.tag(block)}{body}</p>"
    if kind == "table in p":
        cell = w.pick(["td", "th"])
        end = w.pick(["</td></tr></table>", "</table>", "</tr></table>", "</tbody></table>"])
        return f"{w.tag('p')}{text}{w.tag('table')}{w.tag('tbody')}{w.tag('tr')}{w.tag(cell)}x{end}</p>"
    if kind == "nested forms":
        return f"{w.tag('form')}{w.tag('p')}a{w.tag('form')}b</p></form>"
    if kind == "ignored":
        name = w.pick(["td", "th", "caption", "tr", "html", "body", "col", "tbody", "head", "frame"])
        return f"{w.tag('p')}a{w.tag(name)}b</p>"
    if kind == "br end":
        return f"{text}</br></p>"
    if kind == "list":
        item = w.pick(["li", "dd", "dt"])
        return f"{w.tag('ul' if item == 'li' else 'dl')}{w.tag(item)}{w.tag('p')}a{w.tag(item)}b</p></{item}></p>"
    if kind == "nest":
        name = w.pick(["div", "section", "td", "li", "blockquote"])
        return f"{w.tag(name)}{shape(w, depth + 1)}{shape(w, depth + 1)}</{name}>"
    return f"{w.tag('p')}{text}</p>"


def cms_page(rng: random.Random) -> str:
    w = Writer(rng)
    body = "".join(shape(w, 0) for _ in range(rng.randint(1, 4)))
    doctype = w.pick(DOCTYPES)
    if rng.random() < 0.2:
        return f"{doctype}{w.tag('html')}{w.tag('head')}{w.tag('title')}t</title></head>{w.tag('body')}{body}</body></html></p>"
    if rng.random() < 0.1:
        return body + "<!DOCTYPE html>" + shape(w, 0)  # a DOCTYPE after content counts for nothing
    return doctype + body


# ---------------------------------------------------------------------------
# Token soups
# ---------------------------------------------------------------------------

SOUP_NAMES = [
    "p", "p", "p", "div", "span", "b", "i", "em", "a", "li", "ul", "ol", "dl", "dd", "dt", "h1", "h2", "form",
    "table", "tr", "td", "th", "tbody", "caption", "colgroup", "col", "button", "section", "blockquote",
    "center", "main", "object", "applet", "marquee", "pre", "listing", "html", "body", "br", "hr", "img",
    "select", "option", "optgroup", "nobr", "font", "address", "figure", "menu", "dir", "svg", "math",
    "summary", "details", "fieldset", "u", "rt", "ruby",
]
FOREIGN_NAMES = ["rect", "g", "foreignObject", "desc", "mi", "mtext", "title", "style", "circle"]


def soup(rng: random.Random) -> str:
    w = Writer(rng)
    # Elements around the soup, so that fewer of its end tags find nothing
    # open as written.
    pieces = [w.tag(w.pick(["div", "span", "b", "section", "em"])) for _ in range(rng.randint(0, 4))]
    for _ in range(rng.randint(4, 14)):
        roll = rng.random()
        if roll < 0.35:
            name = w.pick(SOUP_NAMES)
            if name in ("svg", "math"):
                # Closed by its end tag, and never `</p>` or `</br>` inside,
                # which html5lib reads by older rules.
                pieces.append(w.tag(name))
                for _ in range(rng.randint(0, 3)):
                    inner = w.pick(FOREIGN_NAMES)
                    if rng.random() < 0.6:
                        pieces.append(w.tag(inner, w.pick([">", "/>"])))
                    else:
                        pieces.append(f"</{w.pick(FOREIGN_NAMES + ['span', 'div', 'b', 'table'])}>")
                pieces.append(f"</{name}>")
            else:
                pieces.append(w.tag(name, w.pick([">", ">", ">", "/>"])))
        elif roll < 0.7:
            pieces.append(f"</{w.pick(SOUP_NAMES + ['p', 'p', 'p'])}>")
        elif roll < 0.9:
            pieces.append(w.pick(["x", " ", "a b", "\n"]))
        else:
            pieces.append(w.pick(["<!-- c -->", "<![if !mso]>", "<![endif]>"]))
    return "".join(pieces)


def mark(html: str, root: list[str]) -> str:
    segments, placeholders = html_transform.mark_html(html, root, "c-render-id")
    return segments[0] + "".join(p[1] + s for p, s in zip(placeholders, segments[1:]))


FAMILIES = {"cms shapes": (cms_page, 2024), "token soups": (soup, 7)}


@pytest.mark.parametrize("family", FAMILIES)
def test_transform_html_gives_every_element_a_browser_builds_its_names(family):
    make, seed = FAMILIES[family]
    rng = random.Random(seed)
    checked = 0
    for _ in range(CASES):
        html = make(rng)
        try:
            output, _ = html_transform.transform_html(html, ROOT, ALL)
        except ValueError:
            continue  # an end tag with nothing open as written
        check(html, output, ALL)
        checked += 1
    assert checked > CASES // 4


@pytest.mark.parametrize("family", FAMILIES)
def test_mark_html_changes_no_element_a_browser_builds(family):
    make, seed = FAMILIES[family]
    rng = random.Random(seed)
    for _ in range(CASES):
        html = make(rng)
        check(html, mark(html, ROOT), [])


# ---------------------------------------------------------------------------
# Hand cases: where html5lib reads by older rules, or not at all
# ---------------------------------------------------------------------------


@pytest.mark.parametrize(
    "html, transformed",
    [
        # Template contents have no paragraph to close: a `</p>` directly in
        # them is ignored; after a start tag it is read as in a body.
        ("<div><template></p></template></div>", '<div r="" v=""><template v=""></p></template></div>'),
        ("<template><div></div></p></template>",
         '<template r="" v=""><div v=""></div><p v=""></p></template>'),
        ("<p><template><div></div></template></p>", '<p r="" v=""><template v=""><div v=""></div></template></p>'),
        # A `</p>` or `</br>` in SVG or MathML ends it, then reads as in HTML.
        ("<svg></p>", '<svg r="" v=""><p r="" v=""></p>'),
        ("<p><svg><g></p>x", '<p r="" v=""><svg v=""><g v=""></p>x'),
        ("<math><mi></p></mi></math>", '<math r="" v=""><mi v=""><p v=""></p></mi></math>'),
        # search closes a paragraph and its end tag pops one.
        ("<p>a<search>b</search></p>", '<p r="" v="">a<search v="">b</search><p r="" v=""></p>'),
        ("<search><p>a</search></p>", '<search r="" v=""><p v="">a</search><p r="" v=""></p>'),
        # A stray HTML end tag in SVG with nothing of its name open is
        # ignored: the style after it is SVG's, not raw text.
        ("<div><svg></span><style><rect/></style></svg></div><p>x</p>",
         '<div r="" v=""><svg v=""></span><style v=""><rect v=""/></style></svg></div><p r="" v="">x</p>'),
        ("<span><svg></span><style><b></style>", '<span r="" v=""><svg v=""></span><style r="" v=""><b></style>'),
        # The end tag of an HTML point met with an HTML element left open in
        # it is ignored (the search stops at the point, a special element,
        # which as an SVG or MathML element never has the HTML name the end
        # tag looks for), so the style after it is raw text.
        ("<svg><desc>x<em/></desc><style><i></style></svg><p>a</p>",
         '<svg r="" v=""><desc v="">x<em v=""/></desc><style v=""><i></style></svg><p r="" v="">a</p>'),
        ("<math><mi><b></mi><style><i></style></math>",
         '<math r="" v=""><mi v=""><b v=""></mi><style v=""><i></style></math>'),
        # Placeholders and e-mail conditional comments.
        ('<template c-render-id="c2"/></template><p>x</p>',
         '<template c-render-id="c2" r="" v=""/></template><p r="" v="">x</p>'),
        ("<table><![if !mso]><tr><td>x</td></tr><![endif]></table>",
         '<table r="" v=""><![if !mso]><tr v=""><td v="">x</td></tr><![endif]></table>'),
    ],
)
def test_hand_cases(html, transformed):
    assert html_transform.transform_html(html, ["r"], ["v"]) == (transformed, {})


MORE_DOCTYPES = [
    "<!DOCTYPE html5>", "<!DOCTYPE>x", '<!DOCTYPE html PUBLIC "-//W3O//DTD W3 HTML Strict 3.0//EN//">',
    '<!DOCTYPE html PUBLIC "HTML">', '<!DOCTYPE html PUBLIC "-//IETF//DTD HTML 2.0//EN">',
    '<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Frameset//EN">',
    '<!DOCTYPE html PUBLIC "-//W3C//DTD HTML 4.01 Frameset//EN">', "<!DOCTYPE html PUBLIC>", "<!DOCTYPE html SYSTEM>",
    "<!DOCTYPE html PUBLIC 'a' 'b' junk>", "<!DOCTYPE html SYSTEM 'a' junk>", "<!DOCTYPE html junk 'a'>",
    '<!DOCTYPE html PUBLIC "a"junk>', "<!doctype HTML>", "<!DOCTYPE\thtml\n>",
]


@pytest.mark.parametrize("doctype", [d for d in DOCTYPES + MORE_DOCTYPES if d.startswith("<!") and ">x" not in d])
def test_the_page_mode_is_the_browsers(doctype):
    parser = html5lib.HTMLParser()
    parser.parse(doctype + "<p>x")
    quirks = parser.compatMode == "quirks"
    output = html_transform.transform_html(doctype + "<p><table></table></p>", [], ["v"])[0]
    assert output.endswith('<table v=""></table></p>') == quirks, (doctype, parser.compatMode, output)
