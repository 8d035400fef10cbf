"""A `-u-nu-` numbering system that CLDR does not hold is ignored, as an
unknown calendar (`-u-ca-`) or hour cycle (`-u-hc-`) is: every format and
parse call, and a message's NUMBER, answers as for the locale without it
(its default digits). A numbering system CLDR holds, or one it resolves
(`native`), still chooses the digits. A rule-based one (`roman`, `hebr`,
`jpan`, `finance` in Chinese) writes numbers, dates and times alike in the
digits ICU's number formatter gives it, latn, so what they write reads
back."""

import json

import pytest

from i18n_locale_runs import request_json
from zarvo_core import i18n

FORMATS = {
    "number": {"plain": {}},
    "percent": {"share": {"input": {"affix": "required"}}},
    "currency": {"money": {}},
    "unit": {"short": {"width": "short"}},
    "relative_time": {"days": {"unit": "day"}},
    "list": {"and": {"kind": "and", "length": "wide"}},
    "date": {"day": {"length": "medium", "input": {"mode": "strict_text"}}},
    "time": {"clock": {"length": "medium", "input": {"mode": "strict_text"}}},
    "datetime": {"stamp": {"length": "short", "time_zone_name": "short"}},
}
FTL = "# @param {Decimal} $n\nfiles = { $n ->\n    [one] { NUMBER($n, profile: \"plain\") } file\n" \
      "   *[other] { NUMBER($n, profile: \"plain\") } files\n}\n"
BASES = ["en", "ar", "hi", "fa"]
UNKNOWN = ["nu-bogus", "nu-latn2", "ca-bogus-nu-zzzz"]


@pytest.fixture(scope="module")
def catalog():
    locales = BASES + [f"{base}-u-{keywords}" for base in BASES for keywords in UNKNOWN]
    return i18n.CatalogCompiler().compile(request_json(locales, FTL, FORMATS))


def answers(catalog, locale):
    return [
        catalog.format_number(locale, "plain", "-1234567.5"),
        catalog.format_percent(locale, "share", "0.125"),
        catalog.format_currency(locale, "money", "1234.5", "EUR"),
        catalog.format_unit(locale, "short", "1.5", "kilometer"),
        catalog.format_relative_time(locale, "days", "-3", "day"),
        catalog.format_list(locale, "and", ["a", "b", "c"]),
        catalog.format_date(locale, "day", 2024, 7, 10),
        catalog.format_time(locale, "clock", 21, 5, 7, 0),
        catalog.format_datetime(locale, "stamp", 2024, 7, 10, 9, 30, 0, 0, "Europe/Berlin", 7200, 1720596600),
        catalog.parse_number_json(locale, "plain", catalog.format_number(locale, "plain", "1234.5")),
        catalog.parse_percent_json(locale, "share", catalog.format_percent(locale, "share", "0.5")),
        catalog.parse_date_json(locale, "day", catalog.format_date(locale, "day", 2024, 7, 10)),
        catalog.parse_time_json(locale, "clock", catalog.format_time(locale, "clock", 21, 5, 7, 0)),
        {**json.loads(catalog.browser_parser_artifact_json(locale)), "locale": None, "revision": None},
    ]


@pytest.mark.parametrize("base", BASES)
@pytest.mark.parametrize("keywords", UNKNOWN)
def test_an_unknown_numbering_system_is_ignored(catalog, base, keywords):
    locale = f"{base}-u-{keywords}"
    assert answers(catalog, locale) == answers(catalog, base)
    for n in ("1", "1234.5"):
        assert catalog.format_map(locale, "files", {"n": ("decimal", n)}) == catalog.format_map(
            base, "files", {"n": ("decimal", n)})


def test_a_known_numbering_system_chooses_the_digits(catalog):
    assert catalog.format_number("en-u-nu-arab", "plain", "12") == "\u0661\u0662"
    assert catalog.format_number("ar-u-nu-latn", "plain", "12") == "12"
    assert catalog.format_number("hi-u-nu-native", "plain", "12") == "\u0967\u0968"
    assert json.loads(catalog.parse_number_json("en-u-nu-arab", "plain", "\u0661\u0662"))["value"] == "12"


# Rule-based systems, by name and through `finance` and `traditio`.
RULE_BASED = ["en-u-nu-roman", "ar-u-nu-roman", "he-u-nu-hebr", "zh-u-nu-hans", "zh-u-nu-finance", "ja-u-nu-jpan",
              "ja-u-nu-traditio", "ja-u-nu-finance", "hy-u-nu-armn", "el-u-nu-grek", "am-u-nu-ethi",
              "ta-u-nu-traditio"]


@pytest.mark.parametrize("locale", RULE_BASED)
def test_a_rule_based_numbering_system_writes_everything_in_latn_digits(catalog, locale):
    latn = locale.split("-u-")[0] + "-u-nu-latn"
    assert answers(catalog, locale) == answers(catalog, latn)
    typed = json.loads(catalog.parse_date_json(locale, "day", catalog.format_date(locale, "day", 2024, 7, 10)))
    assert typed["value"] == {"year": 2024, "month": 7, "day": 10}
