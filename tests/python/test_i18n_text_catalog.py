"""TextCatalog and the locale functions of the i18n submodule."""

import pytest

from zarvo_core import i18n


def refused(locale, source, origin="app.ftl"):
    with pytest.raises(ValueError) as raised:
        i18n.TextCatalog(locale, source, origin)
    assert type(raised.value) is ValueError
    return str(raised.value)


def test_plain_text_catalog():
    catalog = i18n.TextCatalog("en", "# note\nhello = Hello\nonly =\n    .b = B\n    .a = A\n", origin="app.ftl")
    assert catalog.entries() == [("hello", True, []), ("only", False, ["a", "b"])]
    assert catalog.origin == "app.ftl"
    assert catalog.format("hello") == "Hello"
    assert catalog.format("only", attribute="a") == catalog.format("only", "a") == "A"
    assert catalog.format("hello", None) == "Hello"
    for call, message in [
        (lambda: catalog.format("only"), 'message "only" has no main value'),
        (lambda: catalog.format("only", "c"), 'message "only" has no attribute "c"'),
        (lambda: catalog.format("nope"), 'unknown Fluent message ID "nope"'),
    ]:
        with pytest.raises(ValueError, match="^" + message + "$"):
            call()
    assert type(catalog).__doc__.startswith("A checked expression-free source unit kept for compatibility.\n\n")
    assert type(catalog).__text_signature__ == "(locale, source, origin)"
    assert i18n.TextCatalog("en-u-nu-arab", "a = b\n", "x").format("a") == "b"
    with pytest.raises(TypeError, match="^argument 'origin': "):
        i18n.TextCatalog("en", "a = b\n", None)


@pytest.mark.parametrize("locale, source, message", [
    ("x y", "a = b\n", 'invalid Fluent locale "x y": The given language subtag is invalid'),
    ("en", "hello = Hi {$name}\n",
     'unsupported Fluent expression in app.ftl, message "hello"; TextCatalog accepts only text values and attributes'),
    ("en", "hello = Hi\n    .t = {\"{\"}\n",
     'unsupported Fluent expression in app.ftl, message "hello".t; TextCatalog accepts only text values and attributes'),
    ("en", "a = A\n-brand = B\n", 'unsupported Fluent term "brand" in app.ftl; use CatalogCompiler for linked terms'),
    ("en", "a = A\na = B\n", 'duplicate Fluent message ID "a" in app.ftl'),
    ("en", "a = A\n    .t = 1\n    .t = 2\n", 'duplicate Fluent attribute "t" on message "a" in app.ftl'),
    ("en", "a = A\u200fB\n", 'authored bidi-control character in app.ftl, message "a"'),
    ("en", "a = A\n    .t = \u2066\n", 'authored bidi-control character in app.ftl, message "a".t'),
])
def test_refusals(locale, source, message):
    assert refused(locale, source) == message


def test_syntax_errors_report_the_parser_list():
    message = refused("en", "a = A\n= broken\n")
    assert message.startswith("invalid Fluent source in app.ftl: [") and message.endswith("]")
    assert "Junk" not in message
    assert i18n.TextCatalog("en", "# \u200f in a comment\na = A\n", "x").format("a") == "A"


@pytest.mark.parametrize("value, canonical", [
    ("iw-il", "he-IL"), ("EN_us", "en-US"), ("in", "id"), ("de-DD", "de-DE"), ("und", "und"),
])
def test_canonicalize_locale(value, canonical):
    assert i18n.canonicalize_locale(value) == canonical
    assert i18n.canonicalize_locale(value=canonical) == canonical


@pytest.mark.parametrize("value, direction", [
    ("ar", "rtl"), ("he", "rtl"), ("fa", "rtl"), ("en", "ltr"), ("ja", "ltr"), ("en-Arab", "rtl"),
    ("und", None), ("und-IL", "rtl"), ("en-Zyyy", None), ("en-Brai", None),
])
def test_locale_direction(value, direction):
    assert i18n.locale_direction(value) == direction


@pytest.mark.parametrize("function", [i18n.canonicalize_locale, i18n.locale_direction])
def test_locale_refusals(function):
    with pytest.raises(ValueError, match="^locale must not be empty$"):
        function("")
    with pytest.raises(ValueError, match=r'^invalid Unicode locale identifier " ": The given language subtag is invalid$'):
        function(" ")
    with pytest.raises(ValueError, match=r'^invalid Unicode locale identifier "en-\\u\{1\}": Invalid subtag$'):
        function("en-\x01")
    with pytest.raises(TypeError, match="^argument 'value': "):
        function(1)
