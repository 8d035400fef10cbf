"""Messages of catalogs compiled by CatalogCompiler from small FTL sources:
en, de, ru and ar with their plural rules, fr falling back to en, NUMBER,
exact plural values, attributes and Slots."""

import json

import pytest

from i18n_locale_runs import request_json
from zarvo_core import i18n

if not hasattr(i18n.CatalogCompiler, "compile"):
    pytest.skip("CatalogCompiler.compile is not built yet", allow_module_level=True)

# Number literals, written as they stand in every locale.
LITERALS = "{ 1234.5 } { -0.50 } { 007 } { -0 } { 12345678901234567890.25 }"

# Declarations belong to the source locale's messages only.
COMMON = "literal = " + LITERALS + """
greet = Hi { $name }
    .title = Greeting
terms = Read { $link }, { $who }. { $link }
"""
DECLARED = "literal = " + LITERALS + """
# @param {str} $name - who is greeted
greet = Hi { $name }
    .title = Greeting
# @param {Slot} $link - the terms link
# @param {str} $who - the reader
terms = Read { $link }, { $who }. { $link }
"""

SOURCES = {
    "en": """hello = Hello
# @param {Decimal} $n - file count
files = { $n ->
    [0] no files
    [one] { NUMBER($n, profile: "plain") } file
   *[other] { NUMBER($n, profile: "plain") } files
}
""" + DECLARED,
    "de": """hello = Hallo
files = { $n ->
    [one] { NUMBER($n, profile: "plain") } Datei
   *[other] { NUMBER($n, profile: "plain") } Dateien
}
""" + COMMON,
    "ru": """hello = Привет
files = { $n ->
    [one] { NUMBER($n, profile: "plain") } файл
    [few] { NUMBER($n, profile: "plain") } файла
    [many] { NUMBER($n, profile: "plain") } файлов
   *[other] { NUMBER($n, profile: "plain") } файла
}
""" + COMMON,
    "ar": """hello = مرحبا
files = { $n ->
    [zero] لا ملفات
    [one] ملف واحد
    [two] ملفان
    [few] { NUMBER($n, profile: "plain") } ملفات
   *[other] { NUMBER($n, profile: "plain") } ملف
}
""" + COMMON,
}


@pytest.fixture(scope="module")
def catalog():
    request = {
        "schema_version": 1,
        "active_locales": ["ar", "de", "en", "fr", "ru"],
        "fallbacks": {"fr": ["en"]},
        "packages": [{"name": "app", "source_locale": "en"}],
        "catalogs": [{"path": f"app/{locale}.ftl", "package": "app", "layer": "base", "precedence": 0,
                      "locale": locale, "source": source} for locale, source in SOURCES.items()],
        "formats": {"number": {"plain": {}}, "date": {"day": {"length": "short"}},
                    "currency": {"money": {}}, "percent": {"pct": {"input": {"affix": "required"}}}},
    }
    return i18n.CatalogCompiler().compile(json.dumps(request))


def refusal(call, *args, **kwargs):
    with pytest.raises(i18n.I18nCompileError) as raised:
        call(*args, **kwargs)
    error = raised.value
    assert json.loads(error.diagnostic_json) == {
        "code": error.code, "message": str(error), "path": None, "start": None, "end": None, "line": None,
        "column": None, "message_id": None, "related": []}
    return error.code, str(error)


@pytest.mark.parametrize("locale, n, text", [
    ("en", "0", "no files"), ("en", "0.0", "no files"), ("en", "1", "\u20681\u2069 file"),
    ("en", "1.0", "\u20681.0\u2069 files"), ("en", "1234.5", "\u20681,234.5\u2069 files"),
    ("de", "1", "\u20681\u2069 Datei"), ("de", "1234.5", "\u20681.234,5\u2069 Dateien"),
    ("ru", "1", "\u20681\u2069 файл"), ("ru", "3", "\u20683\u2069 файла"), ("ru", "5", "\u20685\u2069 файлов"),
    ("ru", "1.5", "\u20681,5\u2069 файла"), ("ar", "0", "لا ملفات"), ("ar", "2", "ملفان"),
    ("fr", "2", "\u20682\u2069 files"),
])
def test_plural_and_number(catalog, locale, n, text):
    assert catalog.format(locale, "files", json.dumps({"n": ["decimal", n]})) == text


def test_number_literals_stand_as_written(catalog):
    # No profile, no grouping, no locale digits; and no digit lost to a double.
    written = LITERALS.replace("{ ", "").replace(" }", "")
    for locale in ("en", "de", "ru", "ar", "fr"):
        assert catalog.format(locale, "literal") == written


def test_defaults_attributes_and_resolution(catalog):
    assert catalog.schema_version == 1
    assert catalog.format("en", "hello") == catalog.format("en", "hello", "{}", None) == "Hello"
    assert catalog.format("de", "greet", '{"name":["str","Ada"]}') == "Hi \u2068Ada\u2069"
    assert catalog.format("en", "greet", attribute="title") == "Greeting"
    resolved = json.loads(catalog.resolve_json("fr", "hello"))
    assert (resolved["text"], resolved["selected_locale"], resolved["used_fallback"]) == ("Hello", "en", True)
    assert json.loads(catalog.resolve_json("ru", "hello"))["used_fallback"] is False
    assert refusal(catalog.format, "fr_FR", "hello") == (
        "I18N_OUTPUT_MISSING",
        'no compiled output "hello" for "fr_FR" (active locales: "ar", "de", "en", "fr", "ru")')
    assert refusal(catalog.format, "en", "hello", '{"x":["str","1"]}') == (
        "I18N_ARGUMENT_SET", 'message "hello" expected args {}, got {"x"}')
    assert refusal(catalog.format, "en", "files", '{"n":["int","1"]}') == (
        "I18N_ARGUMENT_TAG", '$n expects wire type "decimal", got "int"')
    assert refusal(catalog.format, "en", "greet", '{"name":["str","a\\u2066\\n"]}') == (
        "I18N_ARGUMENT_BIDI", "$name contains a prohibited bidi-control character")
    with pytest.raises(TypeError, match="^argument 'args_json': "):
        catalog.format("nowhere", "missing", None)


# What the package itself writes for right-to-left locales, with the
# implicit direction marks it carries.
RIGHT_TO_LEFT = [
    ("ar", "format_date", ("day", 2024, 7, 10), "\u200f"),
    ("ar", "format_currency", ("money", "-1234.5", "EGP"), "\u061c"),
    ("ar", "format_percent", ("pct", "0.5"), "\u061c"),
    ("he", "format_currency", ("money", "1234.5", "ILS"), "\u200f"),
    ("fa", "format_currency", ("money", "-1234.5", "IRR"), "\u200e"),
    ("ur", "format_currency", ("money", "-3", "PKR"), "\u200e"),
]


@pytest.mark.parametrize("locale, method, args, mark", RIGHT_TO_LEFT)
def test_right_to_left_output_passes_as_an_argument(catalog, locale, method, args, mark):
    text = getattr(catalog, method)(locale, *args)
    assert mark in text or set(text) & {"\u200e", "\u200f", "\u061c"}, text
    assert catalog.format("en", "greet", json.dumps({"name": ["str", text]})) == f"Hi \u2068{text}\u2069"


@pytest.mark.parametrize("control", ["\u202a", "\u202b", "\u202c", "\u202d", "\u202e",
                                     "\u2066", "\u2067", "\u2068", "\u2069"])
def test_embedding_override_and_isolate_controls_stay_refused(catalog, control):
    for value in (control, f"\u200f{control}x"):
        assert refusal(catalog.format, "en", "greet", json.dumps({"name": ["str", value]})) == (
            "I18N_ARGUMENT_BIDI", "$name contains a prohibited bidi-control character")


def test_rich_segments(catalog):
    for locale in ("en", "ar", "fr"):
        rich = json.loads(catalog.resolve_rich_json(locale, "terms", '{"who":["str","Bo"]}', '["link","link"]'))
        assert rich["segments"] == [
            {"type": "text", "value": "Read "}, {"type": "slot", "name": "link"},
            {"type": "text", "value": ", \u2068Bo\u2069. "}, {"type": "slot", "name": "link"}]
        assert rich["used_fallback"] is (locale == "fr")
        assert list(rich)[1:] == ["requested_locale", "selected_locale", "owner", "owner_source_locale",
                                  "selected_layer", "selected_path", "used_fallback"]
    assert refusal(catalog.resolve_rich_json, "en", "terms", '{"link":["str","x"]}', '["link"]') == (
        "I18N_SLOT_ARGUMENT_COLLISION", "Slot names must not also appear in scalar message arguments")
    assert refusal(catalog.resolve_rich_json, "en", "terms", "{}", "[]") == (
        "I18N_SLOT_SET", 'message "terms" expected Slots {"link"}, got {}')


# Block patterns lose the smallest indent of all their indented lines, the
# first included, in values, attributes, variants and terms alike.
BLOCKS = [
    ("m =\n        deep\n    shallow\n", None, "    deep\nshallow"),
    ("m = v\n    .a =\n            x\n        y\n", "a", "    x\ny"),
    ("m =\n    deep\n        deeper\n", None, "deep\n    deeper"),
    ("m =\n        deep\n\n    shallow\n", None, "    deep\n\nshallow"),
    ("m =\n        { \"x\" } deep\n    shallow\n", None, "    x deep\nshallow"),
    ("-t =\n        deep\n    shallow\nm = { -t }\n", None, "    deep\nshallow"),
    ("# @param {Decimal} $n - count\nm = { $n ->\n   *[other]\n            deep\n        shallow\n  }\n", None,
     "    deep\nshallow"),
]


@pytest.mark.parametrize("source, attribute, text", BLOCKS)
def test_block_patterns_keep_what_the_first_line_indents_past_the_others(source, attribute, text):
    request = {
        "schema_version": 1, "active_locales": ["en"], "packages": [{"name": "app", "source_locale": "en"}],
        "catalogs": [{"path": "app/en.ftl", "package": "app", "layer": "base", "precedence": 0, "locale": "en",
                      "source": source}],
    }
    compiled = i18n.CatalogCompiler().compile(json.dumps(request))
    args = '{"n":["decimal","1"]}' if "$n" in source else "{}"
    assert compiled.format("en", "m", args, attribute) == text


# A locale the catalog was not compiled for (a browser's en-US) is told
# which are, the first eight in byte order and how many more; a compiled
# locale without the output keeps the short message.
def test_a_missing_locale_names_the_active_ones():
    locales = ["en", "de", "fr", "it", "es", "pt", "nl", "sv", "da", "pl", "cs"]
    compiled = i18n.CatalogCompiler().compile(request_json(locales, "hello = Hi\n", {}))
    assert refusal(compiled.format, "en-US", "hello") == (
        "I18N_OUTPUT_MISSING", 'no compiled output "hello" for "en-US" (active locales: "cs", "da", "de", "en", "es", '
                               '"fr", "it", "nl", and 3 more)')
    assert refusal(compiled.resolve_rich_json, "en_US", "hello", "{}", "[]")[1].endswith("and 3 more)")
    assert refusal(compiled.browser_artifact_json, "EN", "{}") == (
        "I18N_BROWSER_LOCALE", 'browser artifact locale "EN" is not compiled (active locales: "cs", "da", "de", "en", '
                               '"es", "fr", "it", "nl", and 3 more)')
    assert refusal(compiled.format, "en", "bye") == ("I18N_OUTPUT_MISSING", 'no compiled output "bye" for "en"')
