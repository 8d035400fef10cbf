"""What a browser reads of formatted templates: html5lib reads a formatted
page as it reads the page as written, the same elements with the same
attributes. Mis-nested markup is where this can fail: a formatting element
(`a`, `b`, `strong`, ...) that a block's start tag closes stays open in the
browser's list, and white space inside it, until its end tag, opens a copy
of it there."""

from __future__ import annotations

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from zarvo_core import template_formatter

pytest.importorskip("html5lib")
from browser_reading import reading  # noqa: E402

format_template = template_formatter.format_template


def elements(markup: str) -> list:
    return reading(markup, texts=False)


@pytest.mark.parametrize("page, kept", [
    ('<p><a href="/x">Read<div><h3>Title</h3><p>text</p></div></a></p>', "whole"),
    ("<p><strong>Warning<ul><li>one</li><li>two</li></ul></strong></p>", "whole"),
    # Closed by li, dd and button as a p is by a block.
    ("<ul><li><em>a<li><div><p>x</p><p>y</p></div></li></em></li></ul>", "<em>"),
    ("<dl><dd><b>a<dt><div><p>x</p><p>y</p></div></dt></b></dd></dl>", "<b>"),
    ("<button><i>a<button><div><p>x</p><p>y</p></div></button></i></button>", "whole"),
    # Deeper inside the formatting element, and two of them.
    ("<section><p><b><i>x<div><div><h3>T</h3><p>t</p></div></div></i></b></p></section>", "<b>"),
])
def test_formatting_element_closed_by_a_block_keeps_its_inside(page, kept):
    formatted = format_template(page)
    assert elements(formatted) == elements(page)
    # The formatting element is kept as written; around it, layout goes on.
    if kept == "whole":
        assert formatted == page
    else:
        start = page.index(kept)
        run = page[start:page.index("</" + kept[1:]) + len(kept) + 1]
        assert run in formatted and formatted != page


@pytest.mark.parametrize("page", [
    '<a href="/x"><div><h3>Title</h3><p>text</p></div></a>',
    "<div><strong><section><p>x</p><p>y</p></section></strong></div>",
])
def test_formatting_element_left_open_by_no_block_is_laid_out(page):
    # A browser never closes these formatting elements early: their insides
    # are laid out as any other.
    formatted = format_template(page)
    assert formatted != page and "\n" in formatted
    assert elements(formatted) == elements(page)


# ---- generated mis-nested pages ----------------------------------------------

FORMATTING = ["a", "b", "strong", "em", "i", "u", "s", "small", "big", "font", "code", "nobr", "strike", "tt"]
BLOCKS = ["div", "h3", "p", "ul", "li", "section", "blockquote", "dd"]
OTHERS = ["button", "span", "label"]
GAPS = st.sampled_from(["", "", "", " ", "\n", "\n  "])


@st.composite
def markup(draw, depth=0):
    """A body: texts, formatting elements and other elements, any of them
    inside any other; some bodies hold block-level elements alone, which
    the formatter lays out on lines of their own."""
    blocks_only = depth < 4 and draw(st.booleans())
    items = []
    for _ in range(draw(st.integers(1, 3 if depth < 4 else 1))):
        kind = 2 if blocks_only else draw(st.integers(0, 3 if depth < 4 else 0))
        if kind == 0:
            items.append(draw(st.sampled_from(["x", "Read", "a b"])))
            continue
        name = draw(st.sampled_from([FORMATTING, BLOCKS, OTHERS][kind - 1]))
        attribute = draw(st.sampled_from(["", ' class="k"', ' href="/x"']))
        body = draw(markup(depth + 1))
        items.append(f"<{name}{attribute}>{body}</{name}>")
    return "".join(draw(GAPS) + item for item in items) + draw(GAPS)


@st.composite
def pages(draw):
    """Markup around an element that a start tag closes, holding a
    formatting element, as often as not."""
    if draw(st.booleans()):
        return draw(markup())
    holder = draw(st.sampled_from(["p", "li", "dd", "button", "div", "section"]))
    formatting = draw(st.sampled_from(FORMATTING))
    inside = f"<{formatting}>{draw(markup(1))}</{formatting}>"
    return draw(markup(3)) + f"<{holder}>{draw(GAPS)}{inside}{draw(GAPS)}</{holder}>" + draw(markup(3))


@settings(max_examples=200, derandomize=True)
@given(pages())
def test_formatted_pages_read_as_written(page):
    assert elements(format_template(page)) == elements(page)


# ---- gaps a browser moves out of elements it closes early ---------------------

def words(markup: str) -> list:
    """html5lib's tree with each text's white space runs made one blank and
    its ends trimmed (blank texts dropped): what layout may change."""
    def normalized(tree: list) -> list:
        out: list = []
        for item in tree:
            if isinstance(item, str):
                if item.split():
                    out.append(" ".join(item.split()))
            else:
                out.append((item[0], item[1], normalized(item[2])))
        return out
    return normalized(reading(markup))


@pytest.mark.parametrize("page", [
    # A start tag closes an element around it, and the gaps after it in the
    # bodies it closed stand beside the text that follows.
    "<button><div><div><button>x</button>b</div></div></button>c",
    "<h2><a><h2><h1>x</h1></h2><form><h1>y</h1></form></a></h2>c",
    "<h1><em><h2><h2>x</h2></h2><h1><li>y</li></h1></em></h1>",
    "<form><div><div><form>x</form>b</div></div><div>q</div></form>c",
    "<li><nobr><dd><li><li>x</li></li></dd></nobr></li>",
    "<p><span><div><div>x</div></div>b</span></p>c",
])
def test_gaps_a_browser_moves_stay_as_written(page):
    assert words(format_template(page)) == words(page)


@pytest.mark.parametrize("page", [
    # Scopes end the reach: a nested list's items, a table's cells.
    "<ul><li>a<ul><li>b</li></ul></li><li><div><ul><li>c</li></ul></div></li></ul>",
    "<button><div><table><tr><td><button>x</button></td></tr></table><div>y</div></div></button>",
])
def test_valid_nesting_is_still_laid_out(page):
    formatted = format_template(page)
    assert "\n" in formatted and words(formatted) == words(page)


CLOSERS = ["div", "p", "button", "h1", "h2", "form", "li", "ul", "dd", "b", "a", "span", "section", "nobr", "em"]


@st.composite
def closing_markup(draw, depth=0):
    """Bodies of elements that close each other early, and text."""
    items = []
    for _ in range(draw(st.integers(1, 3))):
        if depth > 4 or draw(st.integers(0, 9)) < 3:
            items.append(draw(st.sampled_from(["x", "b", "c d", " ", "\n"])))
        else:
            name = draw(st.sampled_from(CLOSERS))
            items.append(f"<{name}>{draw(closing_markup(depth + 1))}</{name}>")
    return "".join(items)


@settings(max_examples=300, derandomize=True)
@given(closing_markup())
def test_formatted_pages_read_the_same_words(page):
    assert words(format_template(page)) == words(page)
