"""Locales without CLDR data format, read and select plurals as root does,
whatever locale the process environment names; a language with plural rules
written in a script without data (en-Arab) formats as root but selects by
its language's rules (test_i18n_plural_rules.py has the table).

ICU fills a locale it has no data for with its default locale, which it
takes from LC_ALL / LANG / LC_MESSAGES; these variables need not name an
installed locale for that. Every answer is computed in a subprocess per
environment, so the default locale is the one that environment gives."""

import pytest

from i18n_locale_runs import answers_under

ENVIRONMENTS = ("C.UTF-8", "de_DE.UTF-8", "ja_JP.UTF-8")
UNKNOWN = ("xx", "tlh", "tlh-DE", "und-DE")  # no data for the language, or root with a region
SCRIPTED = "en-Arab"  # a script whose parent is root

ANSWERS = r'''
import json, sys
from i18n_locale_runs import request_json
from zarvo_core import i18n

FORMATS = {
    "number": {"plain": {}},
    "percent": {"share": {"input": {"affix": "required"}}},
    "currency": {"money": {}},
    "date": {"day": {"length": "medium", "input": {"mode": "strict_text", "two_digit_year_start": 1950}},
             "long": {"length": "long"}},
    "time": {"clock": {"length": "short", "input": {"mode": "strict_text"}}},
    "datetime": {"stamp": {"length": "short", "time_zone_name": "none",
                           "input": {"mode": "strict_text", "two_digit_year_start": 1950}},
                 "zoned": {"length": "long", "time_zone_name": "long"}},
    "list": {"and": {"kind": "and", "length": "wide"}, "or": {"kind": "or", "length": "narrow"}},
    "unit": {"long": {"width": "long"}},
    "relative_time": {"days": {"unit": "day"}},
}
CATEGORIES = "    [zero] zero\n    [one] one\n    [two] two\n    [few] few\n    [many] many\n   *[other] other\n}\n"
FTL = ("# @param {Decimal} $n\ncount = { $n ->\n" + CATEGORIES.replace("*[other] other", "*[other] {NUMBER($n, profile: \"plain\")}")
       + "# @param {Decimal} $n\nplace = { NUMBER($n, type: \"ordinal\") ->\n" + CATEGORIES)
locales = sys.argv[1:]
c = i18n.CatalogCompiler().compile(request_json(locales, FTL, FORMATS))
answers = {}
for l in locales:
    shown = {
        "number": c.format_number(l, "plain", "1234567.5"),
        "percent": c.format_percent(l, "share", "0.125"),
        "currency": c.format_currency(l, "money", "1234.5", "EUR"),
        "date": c.format_date(l, "day", 2024, 7, 10),
        "long date": c.format_date(l, "long", 2024, 7, 10),
        "time": c.format_time(l, "clock", 21, 5, 0, 0),
        "datetime": c.format_datetime(l, "stamp", 2024, 7, 10, 9, 30, 0, 0, "Europe/Berlin", 7200, 1720596600),
        "zoned": c.format_datetime(l, "zoned", 2024, 7, 10, 9, 30, 0, 0, "America/New_York", -14400, 1720618200),
        "and": c.format_list(l, "and", ["a", "b", "c"]),
        "or": c.format_list(l, "or", ["a", "b", "c"]),
        "unit": c.format_unit(l, "long", "2", "meter"),
        "relative": [c.format_relative_time(l, "days", v, "day") for v in ("-1", "3")],
        "plurals": [c.format(l, "count", json.dumps({"n": {"type": "decimal", "value": n}}))
                    for n in ("0", "1", "2", "3", "1.5", "11")],
        "ordinals": [c.format(l, "place", json.dumps({"n": {"type": "decimal", "value": n}}))
                     for n in ("1", "2", "3", "4", "11")],
        "parser data": json.loads(c.browser_parser_artifact_json(l))["number"],
    }
    read = {
        "number": [c.parse_number_json(l, "plain", t) for t in ("1,234,567.5", "1.234.567,5", "1234567,5")],
        "percent": [c.parse_percent_json(l, "share", t) for t in (shown["percent"], "12,5\xa0%")],
        "date": [c.parse_date_json(l, "day", t) for t in (shown["date"], "10.07.2024", "2024/07/10")],
        "time": [c.parse_time_json(l, "clock", t) for t in (shown["time"], "9:05 PM")],
        "datetime": [c.parse_datetime_json(l, "stamp", t) for t in (shown["datetime"], "10.07.24, 09:30")],
    }
    answers[l] = {"shown": shown, "read": read}
print(json.dumps(answers))
'''


@pytest.fixture(scope="module")
def answers():
    return {environment: answers_under(dict(LC_ALL=environment, LANG=environment, LC_MESSAGES=environment), ANSWERS,
                                       "und", *UNKNOWN, SCRIPTED, "de")
            for environment in ENVIRONMENTS}


def test_locales_without_data_answer_as_root_in_every_environment(answers):
    root = answers["C.UTF-8"]["und"]
    # Root's own data, not the environment's language.
    assert (root["shown"]["number"], root["shown"]["and"], root["shown"]["date"]) == (
        "1,234,567.5", "a, b, c", "2024 M07 10")
    assert root["shown"]["plurals"] == ["\u2068%s\u2069" % n for n in ("0", "1", "2", "3", "1.5", "11")]
    assert root["shown"]["ordinals"] == ["other"] * 5
    for environment, by_locale in answers.items():
        assert by_locale["und"] == root, environment
        for locale in UNKNOWN:
            assert by_locale[locale] == root, (environment, locale)
        scripted = by_locale[SCRIPTED]
        assert scripted["read"] == root["read"], environment
        assert {**scripted["shown"], "plurals": None, "ordinals": None} == {
            **root["shown"], "plurals": None, "ordinals": None}, environment
        assert scripted["shown"]["plurals"][:3] == ["\u20680\u2069", "one", "\u20682\u2069"], environment
        assert scripted["shown"]["ordinals"] == ["one", "two", "few", "other", "other"], environment


def test_known_locales_keep_their_data_in_every_environment(answers):
    german = answers["ja_JP.UTF-8"]["de"]
    assert (german["shown"]["number"], german["shown"]["and"], german["shown"]["date"]) == (
        "1.234.567,5", "a, b und c", "10.07.2024")
    assert all(by_locale["de"] == german for by_locale in answers.values())
