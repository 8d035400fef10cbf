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

from i18n_locale_runs import EVERY_KIND_FORMATS, every_answer, request_json
from zarvo_core import i18n

FTL = "# @param {Decimal} $n\nfiles = { $n ->\n    [one] { NUMBER($n, profile: \"plain\") } file\n" \
      "   *[other] { NUMBER($n, profile: \"plain\") } files\n}\n"
BASES = ["en", "ar", "hi", "fa"]
UNKNOWN = ["nu-bogus", "nu-latn2", "ca-bogus-nu-zzzz"]


@pytest.fixture(scope="module")
def catalog():
    locales = BASES + [f"{base}-u-{keywords}" for base in BASES for keywords in UNKNOWN]
    return i18n.CatalogCompiler().compile(request_json(locales, FTL, EVERY_KIND_FORMATS))


@pytest.mark.parametrize("base", BASES)
@pytest.mark.parametrize("keywords", UNKNOWN)
def test_an_unknown_numbering_system_is_ignored(catalog, base, keywords):
    locale = f"{base}-u-{keywords}"
    assert every_answer(catalog, locale) == every_answer(catalog, base)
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
    assert every_answer(catalog, locale) == every_answer(catalog, latn)
    typed = json.loads(catalog.parse_date_json(locale, "day", catalog.format_date(locale, "day", 2024, 7, 10)))
    assert typed["value"] == {"year": 2024, "month": 7, "day": 10}
