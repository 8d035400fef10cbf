"""Plural and ordinal categories follow CLDR's rules for a locale's region
where it has its own (pt-PT), else for its language, whatever the script;
root's rules (every number "other") only for a language CLDR has none for.
A locale whose script has no data of its own, or whose language has plural
rules but no formatting data (an, iu, nso), formats as root
(test_i18n_environment.py) but still selects by its language.

The expected categories are written from CLDR's plural rules, and every
answer is computed in a subprocess per process environment: ICU's default
locale follows LC_ALL / LANG, and Arabic and Russian have categories that
root lacks, so a lookup that fell back to the default would show."""

import pytest

from i18n_locale_runs import answers_under

ENVIRONMENTS = (
    {"LC_ALL": "C.UTF-8", "LANG": "C.UTF-8", "LC_MESSAGES": "C.UTF-8", "TZ": "UTC"},
    {"LC_ALL": "ar_EG.UTF-8", "LANG": "ar_EG.UTF-8", "LC_MESSAGES": "ar_EG.UTF-8", "TZ": "Africa/Cairo"},
    {"LC_ALL": "ru_RU.UTF-8", "LANG": "ru_RU.UTF-8", "LC_MESSAGES": "ru_RU.UTF-8", "TZ": "Asia/Vladivostok"},
)

CARDINAL_VALUES = ("0", "1", "2", "3", "5", "11", "1.5", "1.0")
ORDINAL_VALUES = ("0", "1", "2", "3", "5", "11")

ROOT = "other " * 8
ENGLISH = "other one other other other other other other"  # one: i = 1 and v = 0
I_0_OR_1 = "one one other other other other one one"  # one: i = 0,1 (fr, hy, pt)
N_IS_1 = "other one other other other other other one"  # one: n = 1
CARDINAL = {
    "en-Arab": ENGLISH, "de-Arab": ENGLISH, "en-Cyrl": ENGLISH, "en-Zzzz": ENGLISH, "de-Zyyy": ENGLISH,
    "fr-Arab": I_0_OR_1, "hy-Latn": I_0_OR_1, "pt-BR": I_0_OR_1,
    "pt-PT": ENGLISH, "pt-Latn-PT": ENGLISH,  # the region's own rule: one: i = 1 and v = 0
    # zero: n = 0; one: n = 1; two: n = 2; few: n % 100 = 3..10; many: n % 100 = 11..99
    "ar-Latn": "zero one two few few many other one",
    "zh-Hant": ROOT, "zh-Latn": ROOT,
    # one: v = 0 and i % 10 = 1 and i % 100 != 11 or f % 10 = 1 and f % 100 != 11; few: the same with 2..4
    "sr-Cyrl": "other one few few other other other other",
    "sr-Latn": "other one few few other other other other",
    "uz-Arab": "other one other other other other other one",  # one: n = 1
    "pa-Arab": "one one other other other other other one",  # one: n = 0..1
    "xx": ROOT, "tlh": ROOT, "und": ROOT, "qaa": ROOT,
    # Plural rules without formatting data: these format as root but select by their own rules.
    **dict.fromkeys(("an", "dv", "ny", "st", "nr-ZA", "ss-SZ", "pap-AW"), N_IS_1),
    "io": ENGLISH, "lij": ENGLISH,
    "nso": "one one other other other other other one", "wa-BE": "one one other other other other other one",  # n = 0..1
    "iu": "other one two other other other other one",  # one: n = 1; two: n = 2
}
# one: n % 10 = 1 and n % 100 != 11; two: n % 10 = 2 and n % 100 != 12; few: n % 10 = 3 and n % 100 != 13
ORDINAL = {**dict.fromkeys(("en-Arab", "en-Cyrl", "en-Zzzz"), "other one two few other other"),
           **dict.fromkeys(("fr-Arab", "hy-Latn"), "other one other other other other"),  # one: n = 1
           "lij": "other other other other other many"}  # many: n = 11,8,80..89,800..899

ANSWERS = r'''
import json, sys
from i18n_locale_runs import request_json
from zarvo_core import i18n

CATEGORIES = "".join(f"    [{c}] {c}\n" for c in ("zero", "one", "two", "few", "many")) + "   *[other] other\n}\n"
FTL = ("# @param {Decimal} $n\ncount = { $n ->\n" + CATEGORIES
       + "# @param {Decimal} $n\nplace = { NUMBER($n, type: \"ordinal\") ->\n" + CATEGORIES
       + "# @param {Decimal} $n\nfiles = { $n ->\n" + "".join(f"    {key} {{ NUMBER($n, profile: \"plain\") }} {text}\n" for key, text in
                                                   (("[one]", "file"), ("[few]", "(few)"), ("*[other]", "files")))
       + "}\n")
locales = sys.argv[1].split()
c = i18n.CatalogCompiler().compile(request_json(locales, FTL, {"number": {"plain": {}}}))
answers = {locale: {
    "cardinal": " ".join(c.format_map(locale, "count", {"n": ("decimal", n)}) for n in sys.argv[2].split()),
    "ordinal": " ".join(c.format_map(locale, "place", {"n": ("decimal", n)}) for n in sys.argv[3].split()),
    "files": [c.format_map(locale, "files", {"n": ("decimal", n)}) for n in ("1", "3")],
} for locale in locales}
print(json.dumps(answers))
'''


@pytest.fixture(scope="module", params=ENVIRONMENTS, ids=lambda environment: environment["LC_ALL"])
def answers(request):
    return answers_under(request.param, ANSWERS, " ".join(["en", *CARDINAL]), " ".join(CARDINAL_VALUES),
                         " ".join(ORDINAL_VALUES))


@pytest.mark.parametrize("locale", list(CARDINAL))
def test_categories_are_the_language_or_region_rules(answers, locale):
    assert answers[locale]["cardinal"] == CARDINAL[locale].strip()
    assert answers[locale]["ordinal"] == ORDINAL.get(locale, "other " * 6).strip()


def test_a_message_in_an_unusual_script_speaks_its_language(answers):
    one, three = "\u20681\u2069", "\u20683\u2069"
    assert answers["en-Arab"]["files"] == [f"{one} file", f"{three} files"]
    assert answers["ar-Latn"]["files"] == [f"{one} file", f"{three} (few)"]
    assert answers["xx"]["files"] == [f"{one} files", f"{three} files"]
