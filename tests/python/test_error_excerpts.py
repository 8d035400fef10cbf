"""Error texts quote a bounded part of any input: a quoted text past 200
characters keeps its first 160 and last 40 around "…", a source line its
window around the error's column, and a whole message at most 1,000
characters of what it quotes besides. A client-chosen id, name or template
of a megabyte gives a message of a few hundred characters, in every
submodule."""

from __future__ import annotations

import functools
import json

import pytest

from i18n_projects import catalog as project_catalog, request
from zarvo_core import html_transform, i18n, safe_eval, sandbox, template_formatter, template_parser

MARK = "\u2026"
BIG = 1_000_000
LONG = "a" * BIG


@functools.cache
def catalog() -> i18n.CompiledCatalog:
    formats = {"number": {"plain": {}}}
    return i18n.CatalogCompiler().compile(request([project_catalog("app/en.ftl", "m = x { $n }\n")], formats=formats))


CALLS = {
    "canonicalize_locale": lambda: i18n.canonicalize_locale("en-" + LONG),
    "locale_direction": lambda: i18n.locale_direction("en-" + LONG),
    "format_number, locale": lambda: catalog().format_number("en-" + LONG, "plain", "1"),
    "format_number, value": lambda: catalog().format_number("en", "plain", "1x" + LONG),
    "format_number, profile": lambda: catalog().format_number("en", LONG, "1"),
    "format, message id": lambda: catalog().format("en", LONG, "{}"),
    "format, argument names": lambda: catalog().format("en", "m", json.dumps({f"n{i}": ["str", "x"] for i in range(50_000)})),
    "TextCatalog, locale": lambda: i18n.TextCatalog("x" + LONG, "m = a", "o"),
    "TextCatalog, origin": lambda: i18n.TextCatalog("en", "m = {", LONG),
    "TextCatalog, errors": lambda: i18n.TextCatalog("en", "m = {\n" * 50_000, "o"),
    "TextCatalog, message id": lambda: i18n.TextCatalog("en", "m = a", "o").format(LONG),
    "parse, a bad {{ }}": lambda: template_parser.parse_template("{{ " + LONG + " +}}"),
    "parse, one long line": lambda: template_parser.parse_template("<div " + LONG + "=1 <"),
    "parse, a long tag name": lambda: template_parser.parse_template("<" + LONG + ">"),
    "parse, lang": lambda: template_parser.parse_template("x", lang=LONG),
    "compile, lang": lambda: template_parser.compile_template(template_parser.parse_template("x"), lang=LONG),
    "compile, a static is": lambda: template_parser.compile_template(
        template_parser.parse_template('<c-component is="' + LONG + ' x"></c-component>')),
    "safe_eval, an unclosed string": lambda: safe_eval.safe_eval("'" + LONG),
    "safe_eval, a rebound loop name": lambda: safe_eval.safe_eval(f"[({LONG} := 1) for {LONG} in x]"),
    "a keyword argument's name": lambda: template_parser.parse_template("x", **{LONG: 1}),
    "browser analysis mode": lambda: template_parser.analyze_browser_source("x", LONG),
    "format_template": lambda: template_formatter.format_template("{{ " + LONG + " +}}"),
    "transform_html": lambda: html_transform.transform_html("</" + LONG + ">", ["r"], ["v"]),
    "sandbox, a name": lambda: sandbox.Sandbox().evaluate(LONG, {}),
    "sandbox, an attribute": lambda: sandbox.Sandbox().evaluate("x._" + LONG, {"x": 1}),
}


@pytest.mark.parametrize("name", CALLS)
def test_an_error_on_a_huge_input_quotes_a_bounded_part(name):
    with pytest.raises(Exception) as raised:
        CALLS[name]()
    text = str(raised.value)
    assert len(text) < 2_500, (name, len(text))
    assert MARK in text, name
    # A located SyntaxError's text ends with its line; the message is its first argument.
    message = str(raised.value.args[0])
    diagnostic = getattr(raised.value, "diagnostic", None)
    if diagnostic is not None:
        assert diagnostic.message == message.removeprefix("Compile error: ")
    # The line a traceback prints under a located error is bounded too.
    assert len(getattr(raised.value, "text", None) or "") < 2_500, name


def test_the_cut_form():
    with pytest.raises(ValueError) as raised:
        i18n.canonicalize_locale("en-" + "b" * 300 + "-z")
    quoted = str(raised.value).split('"')[1]
    assert quoted == "en-" + "b" * 157 + MARK + "b" * 38 + "-z"
    # 200 characters are quoted whole; a cut never splits a character.
    with pytest.raises(ValueError, match='"en-' + "é" * 197 + '"'):
        i18n.canonicalize_locale("en-" + "é" * 197)
    with pytest.raises(ValueError) as raised:
        template_parser.parse_template("x", lang="é" * 201)
    assert str(raised.value) == f"Unknown language: '{'é' * 160}{MARK}{'é' * 40}'. Supported: python, js, php, go, rust"


def test_a_long_line_shows_as_a_window_around_the_column():
    text = "<p>" + "a" * 5_000 + "{{ 1 + }}" + "b" * 5_000 + "</p>"
    with pytest.raises(SyntaxError) as raised:
        template_parser.parse_template(text)
    lines = str(raised.value).splitlines()
    shown = lines[2].split(" | ", 1)[1]
    assert shown.startswith(MARK) and shown.endswith(MARK) and "{{ 1 + }}" in shown
    caret = lines[3].split(" | ", 1)[1]
    # The caret stands under the error's column, as it would on the whole line.
    column = raised.value.diagnostic.start_column
    assert shown[caret.index("^")] == text[column - 1]
    assert len(shown) <= 202


@pytest.mark.parametrize("source, shown, underline, quoted", [
    # A control character is written as the catalog side writes it, in the
    # source line and in the message, and the underline stands under it.
    ("<p>{{ a\x1b[2Jb }}</p>", "<p>{{ a\\u{1b}[2Jb }}</p>", "       ^----^", "'\\u{1b}'"),
    ("<p>\t\x07x</p\x9b>", "<p>\t\\u{7}x</p\\u{9b}>", "   \t      ^--------^", "'</p\\u{9b}>'"),
    ("<c-if cond=\"\x00\">x</c-if>", "<c-if cond=\"\\0\">x</c-if>", "            ^^", "'\\0'"),
])
def test_control_characters_are_escaped_in_messages_and_frames(source, shown, underline, quoted):
    with pytest.raises(SyntaxError) as caught:
        template_parser.parse_template(source)
    frame = caught.value.msg.split("\n")
    assert frame[2] == "1 | " + shown and frame[3] == "  | " + underline
    assert quoted in frame[-1]
    assert not any(ord(c) < 0x20 and c not in "\t\n" or 0x7f <= ord(c) <= 0x9f for c in caught.value.msg)


NAME = "n" * 300
QUOTING = {
    # template, user rules, the message's own last words
    "mismatched tags": (f"<{NAME}></div>", None, "found '</div>'"),
    "unclosed tag": (f"<{NAME}>", None, "before end of template"),
    "repeated attribute": (f'<p {NAME}="1" {NAME}="2">x</p>', None, "(except 'c-bind')."),
    "repeated loop variable": (f'<c-for each="{NAME}, {NAME} in xs">x</c-for>', None, "for each loop target."),
    "repeated fill": (f'<c-card><c-fill name="{NAME}">a</c-fill><c-fill name="{NAME}">b</c-fill></c-card>', None,
                      "can only appear once."),
    "slot not allowed": (f'<c-card><c-fill name="{NAME}">a</c-fill></c-card>', {"c-card": ["a"]}, "'."),
    "attribute not allowed": (f'<c-if cond="a">x</c-if><c-else {NAME}>y</c-else>', None, "cond=\"...\">'."),
    "set holding a set": ('<p c-title="{{ ' + NAME + ' }}"></p>', None, "'."),
    "shadowing": (f'<c-for each="{NAME} in xs"><c-for each="{NAME} in ys">x</c-for></c-for>', None,
                  "use a different name."),
}


@pytest.mark.parametrize("name", QUOTING)
def test_a_message_quotes_each_name_as_its_excerpt(name):
    source, slots, ending = QUOTING[name]
    rules = {tag: template_parser.TagRules(allowed_slots=allowed) for tag, allowed in (slots or {}).items()}
    with pytest.raises(SyntaxError) as caught:
        template_parser.parse_template(source, user_rules=rules or None)
    message = caught.value.msg.split("\n")[-1]
    # Each 300-character name comes in as its first 160 and last 40
    # characters; the message's own words follow whole.
    assert NAME not in message and "n" * 160 + MARK + "n" * 40 in message and message.endswith(ending), message
