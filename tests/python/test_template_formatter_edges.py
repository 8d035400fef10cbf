"""The edges of a document and bodies of blanks: a document of block-level
content starts at column 0 and ends with one line ending, or none, as it
did; a block body of blank lines puts its end tag at the indentation of its
start tag's line; comments there are block content.
Each case is also held to the step-by-step reference and formats to
itself."""

import pytest

from zarvo_core import template_formatter

from template_mutations import outcome

TemplateFormatError = template_formatter.TemplateFormatError
format_template = template_formatter.format_template

CASES = [
    # Leading blanks go, levels count from column 0, the end keeps one line ending.
    ("  <div><p>x</p></div>\n", "<div>\n  <p>x</p>\n</div>\n"),
    ("\t<div></div>\n", "<div></div>\n"),
    ("\n\n<div></div>\n\n\n", "<div></div>\n"),
    ("<div></div>   ", "<div></div>"),
    ("\r\n  <div><p>x</p></div>\r\n \r\n", "<div>\r\n  <p>x</p>\r\n</div>\r\n"),
    ("\r  <div><p>x</p></div>\r\r", "<div>\r  <p>x</p>\r</div>\r"),
    (" <!DOCTYPE html>\n<html><body></body></html>\n\n", "<!DOCTYPE html>\n<html>\n  <body></body>\n</html>\n"),
    # Only blanks: one line ending if they held one.
    ("   \n  ", "\n"),
    ("   ", ""),
    # Comments first: the blanks before them go too.
    ("  {# c #}<div></div>\n", "{# c #}\n<div></div>\n"),
    ("  <!-- c -->\n  <div></div>\n", "<!-- c -->\n<div></div>\n"),
    # Comments are block content: each on a line of its own, at its level,
    # at the top level and in a body of comments alone, whatever line breaks
    # the input had.
    ("<!-- c --><p>a</p>\n", "<!-- c -->\n<p>a</p>\n"),
    ("<p>a</p><p>b</p><!-- c -->\n", "<p>a</p>\n<p>b</p>\n<!-- c -->\n"),
    ("<!-- a --><!-- b -->\n", "<!-- a -->\n<!-- b -->\n"),
    ("<div><p>a</p><!-- c --></div>\n", "<div>\n  <p>a</p>\n  <!-- c -->\n</div>\n"),
    ("<div>\n<!-- a -->\n<!-- b -->\n</div>\n", "<div>\n  <!-- a -->\n  <!-- b -->\n</div>\n"),
    ("<ul><li>{# a #}   <!-- b --></li></ul>", "<ul>\n  <li>\n    {# a #}\n    <!-- b -->\n  </li>\n</ul>"),
    ('<p c-label="<div>x</div><!-- a --><p>y</p>">x</p>',
     '<p\n  c-label="<div>x</div>\n  <!-- a -->\n  <p>y</p>"\n>x</p>'),
    ('<p c-label="<><!-- a --><!-- b --></>">x</p>', '<p\n  c-label="<><!-- a -->\n    <!-- b --></>"\n>x</p>'),
    # A comment that shares a line with inline content stays as that does.
    ("hello <!-- c --><div></div>\n", "hello <!-- c --><div></div>\n"),
    ("<div>a <!-- c --></div>", "<div>a <!-- c --></div>"),
    ("<span><!-- a --><!-- b --></span>", "<span><!-- a --><!-- b --></span>"),
    ('<p c-label="<b>x</b><!-- a --><b>y</b>">x</p>', '<p c-label="<b>x</b><!-- a --><b>y</b>">x</p>'),
    # Before a region kept as written; the region itself keeps its bytes,
    # up to the end of the document when it is never closed.
    ("  {# fmt: off #}<p   >x</p>{# fmt: on #}\n<div></div>\n", "{# fmt: off #}<p   >x</p>{# fmt: on #}\n<div></div>\n"),
    ("\n{# fmt: off #}\n<div  ></div>\n  ", "{# fmt: off #}\n<div  ></div>\n  "),
    # Inline content at the top level stays where it is, blanks included.
    ("  hello <div><p>x</p></div>\n", "  hello <div>\n    <p>x</p>\n  </div>\n"),
    ("  {{ x }}\n", "  {{ x }}\n"),
    # A block body of blank lines: the end tag at the indentation of its
    # start tag's line, in its characters (tabs stay tabs).
    ('<main>\n<div id="root">\n</div>\n</main>\n', '<main>\n  <div id="root">\n  </div>\n</main>\n'),
    ("<span>\n\t<div>\n\t</div></span>", "<span>\n\t<div>\n\t</div></span>"),
    ('<b>\n\t\t<div class="x">\n\t\t\n\t\t</div>\n</b>', '<b>\n\t\t<div class="x">\n\t\t</div>\n</b>'),
    ("<span>\n\t<div>\n  </div></span>", "<span>\n\t<div>\n\t</div></span>"),
    ("<b>\n\t<p>x</p><div>\n</div></b>", "<b>\n\t<p>x</p><div>\n\t</div></b>"),
    ("<ul><li>\n\n    </li></ul>", "<ul>\n  <li>\n  </li>\n</ul>"),
    ("<div>\r\n<p>\r\n</p></div>", "<div>\r\n  <p>\r\n  </p>\r\n</div>"),
    # Blanks without a line break, and inline and verbatim bodies, as written.
    ("<div>  </div>", "<div>  </div>"),
    ("<div><span>\n  </span></div>", "<div><span>\n  </span></div>"),
    ("<div><pre>\n  </pre></div>", "<div>\n  <pre>\n  </pre>\n</div>"),
    ("<textarea>\n</textarea>\n", "<textarea>\n</textarea>\n"),
    # A template nested in an attribute value keeps the indentation of its place.
    ('<p c-title="<><div><p>x</p></div></>">x</p>',
     '<p\n  c-title="<><div>\n      <p>x</p>\n    </div></>"\n>x</p>'),
]


@pytest.mark.parametrize(("source", "formatted"), CASES)
def test_document_edges_and_blank_bodies(probe, source, formatted):
    assert format_template(source) == formatted
    assert format_template(formatted) == formatted
    assert tuple(probe.format_reference(source)) == outcome(format_template, TemplateFormatError, source)
