"""Locale ids past the longest one read (156 bytes) are refused by every call
that takes a locale, before any of it is read, with the refusal that call
gives any malformed id; ids up to it keep every subtag."""

from __future__ import annotations

import json

import pytest

from zarvo_core import i18n
from zarvo_core._excerpt import excerpt

FORMATS = {
    "number": {"plain": {}},
    "currency": {"money": {}},
    "date": {"short": {"length": "short", "input": {"mode": "strict_text"}}},
    "list": {"and": {"kind": "and", "length": "wide"}},
}


def request(locale: str) -> str:
    return json.dumps({
        "schema_version": 1, "active_locales": [locale], "packages": [{"name": "app", "source_locale": locale}],
        "catalogs": [{"path": "app/x.ftl", "package": "app", "layer": "base", "precedence": 0, "locale": locale,
                      "source": "hello = Hi\n"}],
        "formats": FORMATS})


def variants_id(length: int) -> str:
    """A well-formed id of exactly `length` bytes: a language and distinct
    variants (each "-" and 4 to 8 characters), the shape whose reading grows
    with the square of its subtags."""
    sizes, left = [], length - 3
    while left >= 9 + 5 or left == 9:
        sizes.append(8)
        left -= 9
    sizes += [left - 1] if left <= 9 else [4, left - 6]
    return "qaa" + "".join(f"-{i % 10}{i:07d}"[:size + 1] if size == 4 else f"-v{i:07d}"[:size + 1]
                           for i, size in enumerate(sizes))


@pytest.fixture(scope="module")
def catalog():
    return i18n.CatalogCompiler().compile(request("en"))


def test_ids_up_to_the_bound_keep_every_subtag():
    for length in (150, 155, 156):
        locale = variants_id(length)
        assert len(locale) == length
        language, *variants = locale.split("-")
        canonical = "-".join([language, *sorted(variants)])  # ICU sorts the variants
        assert i18n.canonicalize_locale(locale) == canonical
        assert i18n.locale_direction(locale) is None  # a private-use language: no data in any CLDR
        i18n.TextCatalog(locale, "a = b\n", "x.ftl")
        built = i18n.CatalogCompiler().compile(request(canonical))
        assert built.format(canonical, "hello") == "Hi"
        assert built.format_number(canonical, "plain", "1234.5") == "1,234.5"
    extended = "sr-Latn-RS-u-ca-gregory-hc-h23-nu-latn-x-" + "-".join(["abcdefgh"] * 12) + "-abcdefg"
    assert len(extended) == 156
    assert i18n.canonicalize_locale(extended) == extended


CALLS = {
    "canonicalize_locale": (lambda catalog, locale: i18n.canonicalize_locale(locale),
                            "invalid Unicode locale identifier {}: Invalid subtag"),
    "locale_direction": (lambda catalog, locale: i18n.locale_direction(locale),
                         "invalid Unicode locale identifier {}: Invalid subtag"),
    "TextCatalog": (lambda catalog, locale: i18n.TextCatalog(locale, "a = b\n", "x.ftl"),
                    "invalid Fluent locale {}: Invalid subtag"),
    "compile": (lambda catalog, locale: i18n.CatalogCompiler().compile(request(locale)),
                "active_locales contains invalid locale {}: Invalid subtag"),
    "format_number": (lambda catalog, locale: catalog.format_number(locale, "plain", "1"),
                      "invalid format locale {}: Invalid subtag"),
    "format_currency": (lambda catalog, locale: catalog.format_currency(locale, "money", "1", "EUR"),
                        "invalid format locale {}: Invalid subtag"),
    "format_date": (lambda catalog, locale: catalog.format_date(locale, "short", 2024, 7, 10),
                    "invalid format locale {}: Invalid subtag"),
    "format_list": (lambda catalog, locale: catalog.format_list(locale, "and", ["a", "b"]),
                    "invalid format locale {}: Invalid subtag"),
    "parse_number_json": (lambda catalog, locale: catalog.parse_number_json(locale, "plain", "1"),
                          "invalid format locale {}: Invalid subtag"),
    "browser_parser_artifact_json": (lambda catalog, locale: catalog.browser_parser_artifact_json(locale),
                                     "invalid format locale {}: Invalid subtag"),
}


@pytest.mark.parametrize("name", list(CALLS))
def test_longer_ids_are_refused_by_every_call(catalog, name):
    call, message = CALLS[name]
    # One byte past the bound, a long run of valid variants (ICU drops them
    # all) and one long malformed subtag: each refused for its length alone.
    for locale in (variants_id(157), variants_id(100_000), "en-" + "a" * 200):
        with pytest.raises(ValueError) as caught:
            call(catalog, locale)
        # The id quoted by its excerpt: a long one is cut.
        assert str(caught.value) == message.format(f'"{excerpt(locale)}"'), name


def test_an_alias_may_not_lengthen_an_id_past_the_bound():
    # "sh" is "sr-Latn": five bytes longer once canonical.
    fits, grows = ("sh" + variants_id(length - 4)[3:] for length in (156, 157))
    assert len(i18n.canonicalize_locale(fits)) == 156
    assert i18n.locale_direction(fits) == "ltr"
    i18n.TextCatalog(fits, "a = b\n", "x.ftl")
    for call in (i18n.canonicalize_locale, i18n.locale_direction):
        with pytest.raises(ValueError, match=r'^invalid Unicode locale identifier "sh-.*": Invalid subtag$'):
            call(grows)
    with pytest.raises(ValueError, match=r'^invalid Fluent locale "sh-.*": Parser error: Invalid subtag$'):
        i18n.TextCatalog(grows, "a = b\n", "x.ftl")


@pytest.mark.parametrize("name", [name for name in CALLS if name != "TextCatalog"])
def test_every_call_refuses_an_id_an_alias_lengthens_past_the_bound(catalog, name):
    call, message = CALLS[name]
    fits, grows = ("sh" + variants_id(length - 4)[3:] for length in (156, 157))
    with pytest.raises(ValueError) as caught:
        call(catalog, grows)
    assert str(caught.value) == message.format(json.dumps(grows))
    assert getattr(caught.value, "code", None) in (None, "I18N_LOCALE_INVALID", "I18N_FORMAT_LOCALE")
    if name == "compile":
        # The form `compile` asks for is one every call takes.
        with pytest.raises(i18n.I18nCompileError) as caught:
            call(catalog, fits)
        canonical = i18n.canonicalize_locale(fits)
        assert str(caught.value) == f"active_locales must use canonical locale {json.dumps(canonical)}, got {json.dumps(fits)}"
        assert i18n.CatalogCompiler().compile(request(canonical)).format(canonical, "hello") == "Hi"
    else:
        call(catalog, fits)
