"""Argument errors as a caller reads them: each names the argument it is
about (a str holding a lone surrogate, which has no UTF-8 form, in the
exception's note, as an out-of-range integer does), names the Python type
that was wanted, and quotes a caller's value with its control characters
escaped."""

from __future__ import annotations

import json
from types import MappingProxyType
from typing import Any, Callable

import pytest

from zarvo_core import html_transform, i18n, safe_eval, template_formatter, template_parser

LONE = "a\ud800b"


@pytest.fixture(scope="module")
def catalog() -> i18n.CompiledCatalog:
    request = {
        "schema_version": 1, "active_locales": ["en"], "packages": [{"name": "app", "source_locale": "en"}],
        "catalogs": [{"path": "app/en.ftl", "package": "app", "layer": "base", "precedence": 0, "locale": "en",
                      "source": "hello = Hello\n"}],
        "formats": {"number": {"plain": {}}, "date": {"day": {"length": "long"}}}}
    return i18n.CatalogCompiler().compile(json.dumps(request))


SURROGATE_CALLS: list[tuple[str, Callable[[Any], object]]] = [
    ("input", lambda _: template_parser.parse_template(LONE)),
    ("lang", lambda _: template_parser.parse_template("x", lang=LONE)),
    ("lang", lambda _: template_parser.compile_template(template_parser.parse_template("x"), LONE)),
    ("mode", lambda _: template_parser.analyze_browser_source("a", LONE)),
    ("content", lambda _: template_parser.Token(LONE, 0, 1, (1, 1))),
    ("source", lambda _: template_formatter.format_template(LONE)),
    ("html", lambda _: html_transform.mark_html(LONE, [], "x")),
    ("placeholder_attr", lambda _: html_transform.mark_html("<p></p>", [], LONE)),
    ("source", lambda _: safe_eval.safe_eval(LONE)),
    ("value", lambda _: i18n.canonicalize_locale(LONE)),
    ("origin", lambda _: i18n.TextCatalog("en", "a = b\n", LONE)),
    ("locale", lambda catalog: catalog.format_number(LONE, "plain", "1")),
    ("profile", lambda catalog: catalog.format_number("en", LONE, "1")),
    ("value", lambda catalog: catalog.format_number("en", "plain", LONE)),
    ("message_id", lambda catalog: catalog.format_map("en", LONE, {})),
]


@pytest.mark.parametrize("argument, call", SURROGATE_CALLS,
                         ids=[f"{index}-{argument}" for index, (argument, _) in enumerate(SURROGATE_CALLS)])
def test_a_lone_surrogate_names_its_argument(catalog, argument, call):
    with pytest.raises(UnicodeEncodeError) as raised:
        call(catalog)
    assert raised.value.__notes__ == [f"argument '{argument}'"]
    assert raised.value.reason == "surrogates not allowed"  # the interpreter's own error, unchanged


@pytest.mark.parametrize("call, message", [
    (lambda: template_parser.parse_template("x", user_rules=MappingProxyType({})),
     "argument 'user_rules': 'mappingproxy' object cannot be cast as 'dict'"),
    (lambda: template_parser.parse_template("x", user_rules=[]),
     "argument 'user_rules': 'list' object cannot be cast as 'dict'"),
])
def test_a_wrong_type_is_named_as_python_names_it(call, message):
    with pytest.raises(TypeError) as raised:
        call()
    assert str(raised.value) == message


@pytest.mark.parametrize("lang, shown", [
    ("python\x00", r"'python\0'"),
    ("py\nthon", r"'py\nthon'"),
    ("py\x1b[2Jthon", r"'py\u{1b}[2Jthon'"),
    ("it's", r"'it\'s'"),
    ("a\\b", r"'a\\b'"),
    ("pyth\u200bon", r"'pyth\u{200b}on'"),
    ("pythön", "'pythön'"),
])
@pytest.mark.parametrize("call", [
    lambda lang: template_parser.parse_template("x", lang=lang),
    lambda lang: template_parser.compile_template(template_parser.parse_template("x"), lang),
], ids=["parse_template", "compile_template"])
def test_an_unknown_language_is_quoted_with_its_controls_escaped(call, lang, shown):
    with pytest.raises(ValueError) as raised:
        call(lang)
    assert str(raised.value) == f"Unknown language: {shown}. Supported: python, js, php, go, rust"


@pytest.mark.parametrize("request_json, message", [
    ('{"schema_version": 4294967296}',
     "invalid compile request: invalid value: integer `4294967296`, expected an integer from 0 to 4294967295 "
     "at line 1 column 29"),
    ('{"schema_version": -1}',
     "invalid compile request: invalid value: integer `-1`, expected an integer from 0 to 4294967295 "
     "at line 1 column 21"),
])
def test_a_request_number_out_of_range_is_refused_with_its_range(request_json, message):
    with pytest.raises(i18n.I18nCompileError) as raised:
        i18n.CatalogCompiler().compile(request_json)
    assert (raised.value.code, str(raised.value)) == ("I18N_REQUEST_JSON", message)
