"""Mistakes authors bring from other template languages and from plain
HTML: each refusal keeps its own text first and then says what was meant,
placed where the mistake is."""

from __future__ import annotations

import pytest

from zarvo_core import template_parser as tp

RAW = "Tag name 'c-raw' is reserved and cannot be used as a regular HTML tag. Use the special syntax instead."
NO_ATTRIBUTES = "Tag '<{}>' can only have the following attributes: ''. Found invalid attributes: {}."
GRAMMAR = "Failed to parse template: expected "
EXPRESSION = "Failed to parse expression: Parse error: "

MISTAKES = [
    # (template, the refusal's own text, the advice after it, line, column)
    ("<c-raw>{{ x }}", RAW, "This '<c-raw>' is not closed: expected '</c-raw>'.", 1, 2),
    ("<p><c-raw>x</p>", RAW, "This '<c-raw>' is not closed: expected '</c-raw>'.", 1, 5),
    ('<c-if cond="a">x</c-if><c-else cond="b">y</c-else>', NO_ATTRIBUTES.format("c-else", "cond"),
     "'<c-else>' takes no attributes: for a condition, write '<c-elif cond=\"...\">'.", 1, 24),
    ('<c-for each="x in y">a</c-for><c-empty x="1">b</c-empty>', NO_ATTRIBUTES.format("c-empty", "x"),
     "'<c-empty>' takes no attributes.", 1, 31),
    ('<p title="a"class="b">', GRAMMAR + "template_comment",
     "Attributes are separated by white space: write a space before 'class'", 1, 13),
    ('<input type="text"name="q">', GRAMMAR + "template_comment",
     "Attributes are separated by white space: write a space before 'name'", 1, 19),
    ("{#if ok}x", GRAMMAR + "template", "The '{#' at 1:1 opens a template comment that no '#}' closes", 1, 1),
    ("<p>{# x</p>", GRAMMAR + "EOI or template_element",
     "The '{#' at 1:4 opens a template comment that no '#}' closes", 1, 4),
    ("<p>{{ name </p>", GRAMMAR + "python_comment", "The '{{' at 1:4 is not closed by '}}'", 1, 4),
    ("<p>x</p>\n<!-- note\n<p>y</p>", "Unexpected closing tag '</p>': no matching opening tag",
     "The '<!--' at 2:1 is never closed by '-->', so what follows it is read as markup", 3, 5),
    ('<a href="x>y</a>', GRAMMAR + "double_quoted_value", "The quote at 1:9 is never closed", 1, 9),
    ("<br></br>", "Unexpected closing tag '</br>': no matching opening tag",
     "'br' is a void element: it has no end tag", 1, 5),
    ("{{ v|default:'n/a' }}", EXPRESSION + "Expected `)`, found `:`",
     "Templates have no filters: call a function instead, such as default(v, 'n/a')", 1, 13),
    ("{{ d | date:'short' }}", EXPRESSION + "Expected `)`, found `:`",
     "Templates have no filters: call a function instead, such as date(d, 'short')", 1, 12),
    ("{{- name -}}", EXPRESSION + "Expected an expression",
     "'{{-' and '-}}' trim nothing here: write '{{ name }}'", 1, 11),
    ("{{ name -}}", EXPRESSION + "Expected an expression", "'-}}' trims nothing here: write '{{ name }}'", 1, 10),
    ('<c-card c-label="Hi <b>x</b>"></c-card>', EXPRESSION + "Expected an expression",
     "To give a template as the value, wrap it in '<>...</>': c-label=\"<>Hi <b>x</b></>\"", 1, 26),
    ("<p c-title={{ t }}>x</p>", "Attribute 'c-title' has a '{{ }}' expression as its unquoted value",
     "Here, write c-title=\"t\": a computed attribute's value is the expression alone.", 1, 4),
]


@pytest.mark.parametrize("source, own, advice, line, column", MISTAKES, ids=[row[0] for row in MISTAKES])
def test_refusal_says_what_was_meant(source, own, advice, line, column):
    with pytest.raises(SyntaxError) as caught:
        tp.parse_template(source)
    message = caught.value.msg.split("\n")[-1].removeprefix("  = ")
    assert message.startswith(own) and message.endswith((". " + advice, " " + advice)), message
    assert (caught.value.lineno, caught.value.offset) == (line, column)


@pytest.mark.parametrize("source", ['<p title="a" class="b">x</p>', "{# a #}x", "<p>{{ a | b }}</p>",
                                    "<p>{{ -a }}</p>", '<c-card c-label="<b>x</b>"></c-card>', "<br>",
                                    "<!-- a --><p>x</p>"])
def test_what_the_mistakes_look_like_when_right(source):
    tp.parse_template(source)
