"""Plural and ordinal categories come from the number as shown, every digit
of it: the CLDR operands (i, v, w, f, t; e and c are 0 outside compact
notation) are read from the decimal text, never from a rounded copy, so a
20-digit integer selects by its last digits as a short one does.

The oracle is CLDR's rules as data: the cardinal and ordinal rules of 40
locales below, as CLDR 42 (ICU 72) writes them, evaluated here on Python
integers. A locale whose linked data selects otherwise on small values
(another CLDR version changed its rules) is left out; at least 30 must
remain."""

from __future__ import annotations

import random
import re

import pytest

from i18n_locale_runs import request_json
from zarvo_core import i18n

# locale: (cardinal rules, ordinal rules); a category not listed is "other".
RULES = {
    "en": ("one: i = 1 and v = 0",
           "few: n % 10 = 3 and n % 100 != 13; one: n % 10 = 1 and n % 100 != 11; two: n % 10 = 2 and n % 100 != 12"),
    "fr": ("many: e = 0 and i != 0 and i % 1000000 = 0 and v = 0 or e != 0..5; one: i = 0,1", "one: n = 1"),
    "es": ("many: e = 0 and i != 0 and i % 1000000 = 0 and v = 0 or e != 0..5; one: n = 1", ""),
    "it": ("many: e = 0 and i != 0 and i % 1000000 = 0 and v = 0 or e != 0..5; one: i = 1 and v = 0",
           "many: n = 11,8,80,800"),
    "pt": ("many: e = 0 and i != 0 and i % 1000000 = 0 and v = 0 or e != 0..5; one: i = 0..1", ""),
    "pt-PT": ("many: e = 0 and i != 0 and i % 1000000 = 0 and v = 0 or e != 0..5; one: i = 1 and v = 0", ""),
    "ca": ("many: e = 0 and i != 0 and i % 1000000 = 0 and v = 0 or e != 0..5; one: i = 1 and v = 0",
           "few: n = 4; one: n = 1,3; two: n = 2"),
    "de": ("one: i = 1 and v = 0", ""),
    "sv": ("one: i = 1 and v = 0", "one: n % 10 = 1,2 and n % 100 != 11,12"),
    "da": ("one: n = 1 or t != 0 and i = 0,1", ""),
    "is": ("one: t = 0 and i % 10 = 1 and i % 100 != 11 or t % 10 = 1 and t % 100 != 11", ""),
    "ru": ("few: v = 0 and i % 10 = 2..4 and i % 100 != 12..14; many: v = 0 and i % 10 = 0 or v = 0 and i % 10 = 5..9"
           " or v = 0 and i % 100 = 11..14; one: v = 0 and i % 10 = 1 and i % 100 != 11", ""),
    "uk": ("few: v = 0 and i % 10 = 2..4 and i % 100 != 12..14; many: v = 0 and i % 10 = 0 or v = 0 and i % 10 = 5..9"
           " or v = 0 and i % 100 = 11..14; one: v = 0 and i % 10 = 1 and i % 100 != 11",
           "few: n % 10 = 3 and n % 100 != 13"),
    "be": ("few: n % 10 = 2..4 and n % 100 != 12..14; many: n % 10 = 0 or n % 10 = 5..9 or n % 100 = 11..14;"
           " one: n % 10 = 1 and n % 100 != 11", "few: n % 10 = 2,3 and n % 100 != 12,13"),
    "pl": ("few: v = 0 and i % 10 = 2..4 and i % 100 != 12..14; many: v = 0 and i != 1 and i % 10 = 0..1"
           " or v = 0 and i % 10 = 5..9 or v = 0 and i % 100 = 12..14; one: i = 1 and v = 0", ""),
    "cs": ("few: i = 2..4 and v = 0; many: v != 0; one: i = 1 and v = 0", ""),
    "sl": ("few: v = 0 and i % 100 = 3..4 or v != 0; one: v = 0 and i % 100 = 1; two: v = 0 and i % 100 = 2", ""),
    "lt": ("few: n % 10 = 2..9 and n % 100 != 11..19; many: f != 0; one: n % 10 = 1 and n % 100 != 11..19", ""),
    "lv": ("one: n % 10 = 1 and n % 100 != 11 or v = 2 and f % 10 = 1 and f % 100 != 11 or v != 2 and f % 10 = 1;"
           " zero: n % 10 = 0 or n % 100 = 11..19 or v = 2 and f % 100 = 11..19", ""),
    "ro": ("few: v != 0 or n = 0 or n != 1 and n % 100 = 1..19; one: i = 1 and v = 0", "one: n = 1"),
    "ar": ("few: n % 100 = 3..10; many: n % 100 = 11..99; one: n = 1; two: n = 2; zero: n = 0", ""),
    "he": ("one: i = 1 and v = 0 or i = 0 and v != 0; two: i = 2 and v = 0", ""),
    "cy": ("few: n = 3; many: n = 6; one: n = 1; two: n = 2; zero: n = 0",
           "few: n = 3,4; many: n = 5,6; one: n = 1; two: n = 2; zero: n = 0,7,8,9"),
    "ga": ("few: n = 3..6; many: n = 7..10; one: n = 1; two: n = 2", "one: n = 1"),
    "gd": ("few: n = 3..10,13..19; one: n = 1,11; two: n = 2,12", "few: n = 3,13; one: n = 1,11; two: n = 2,12"),
    "br": ("few: n % 10 = 3..4,9 and n % 100 != 10..19,70..79,90..99; many: n != 0 and n % 1000000 = 0;"
           " one: n % 10 = 1 and n % 100 != 11,71,91; two: n % 10 = 2 and n % 100 != 12,72,92", ""),
    "mt": ("few: n = 0 or n % 100 = 3..10; many: n % 100 = 11..19; one: n = 1; two: n = 2", ""),
    "mk": ("one: v = 0 and i % 10 = 1 and i % 100 != 11 or f % 10 = 1 and f % 100 != 11",
           "many: i % 10 = 7,8 and i % 100 != 17,18; one: i % 10 = 1 and i % 100 != 11;"
           " two: i % 10 = 2 and i % 100 != 12"),
    "sq": ("one: n = 1", "many: n % 10 = 4 and n % 100 != 14; one: n = 1"),
    "ka": ("one: n = 1", "many: i = 0 or i % 100 = 2..20,40,60,80; one: i = 1"),
    "kk": ("one: n = 1", "many: n % 10 = 6 or n % 10 = 9 or n % 10 = 0 and n != 0"),
    "hu": ("one: n = 1", "one: n = 1,5"),
    "bn": ("one: i = 0 or n = 1", "few: n = 4; many: n = 6; one: n = 1,5,7,8,9,10; two: n = 2,3"),
    "hi": ("one: i = 0 or n = 1", "few: n = 4; many: n = 6; one: n = 1; two: n = 2,3"),
    "ne": ("one: n = 1", "one: n = 1..4"),
    "az": ("one: n = 1",
           "few: i % 10 = 3,4 or i % 1000 = 100,200,300,400,500,600,700,800,900; many: i = 0 or i % 10 = 6"
           " or i % 100 = 40,60,90; one: i % 10 = 1,2,5,7,8 or i % 100 = 20,50,70,80"),
    "fil": ("one: v = 0 and i = 1,2,3 or v = 0 and i % 10 != 4,6,9 or v != 0 and f % 10 != 4,6,9", "one: n = 1"),
    "sr": ("few: v = 0 and i % 10 = 2..4 and i % 100 != 12..14 or f % 10 = 2..4 and f % 100 != 12..14;"
           " one: v = 0 and i % 10 = 1 and i % 100 != 11 or f % 10 = 1 and f % 100 != 11", ""),
    "zh": ("", ""),
}
LOCALES = list(RULES)
RELATION = re.compile(r"([nivwftec])(?: % (\d+))? (!?=) ([\d.,]+)")


def operands(text: str) -> dict[str, tuple[int, bool]]:
    """Each operand as (integer, whether a non-zero fraction follows it)."""
    integer, _, fraction = text.lstrip("-").partition(".")
    trimmed = fraction.rstrip("0")
    return {"n": (int(integer), bool(trimmed)), "i": (int(integer), False), "v": (len(fraction), False),
            "w": (len(trimmed), False), "f": (int(fraction or "0"), False), "t": (int(trimmed or "0"), False),
            "e": (0, False), "c": (0, False)}


def relation_holds(relation: str, values: dict[str, tuple[int, bool]]) -> bool:
    operand, modulus, operator, ranges = RELATION.fullmatch(relation).groups()
    value, fraction = values[operand]
    if modulus:
        value %= int(modulus)
    inside = not fraction and any(
        int(low) <= value <= int(high or low)
        for low, _, high in (piece.partition("..") for piece in ranges.split(",")))
    return inside == (operator == "=")


def category(rules: str, text: str) -> str:
    values = operands(text)
    for rule in filter(None, rules.split("; ")):
        keyword, condition = rule.split(": ")
        if any(all(relation_holds(r, values) for r in conjunction.split(" and "))
               for conjunction in condition.split(" or ")):
            return keyword
    return "other"


def random_digits(rng: random.Random, count: int) -> str:
    """`count` digits without a leading zero; some end in the zeros and
    teens that the rules single out."""
    digits = str(rng.randint(1, 9)) + "".join(rng.choice("0123456789") for _ in range(count - 1))
    tail = rng.choice(["", "", "", "000000", "11", "12", "14", "1", "2", "100", "0"])
    return (digits[: max(1, count - len(tail))] + tail)[:count] if count > len(tail) else digits


def random_values(seed: int, count: int) -> list[str]:
    """Integers and decimals of 1 to 40 digits, some negative, some with
    trailing fraction zeros."""
    rng = random.Random(seed)
    values = []
    for _ in range(count):
        total = rng.randint(1, 40)
        if rng.random() < 0.5 or total == 1:
            text = random_digits(rng, total) if total > 1 else str(rng.randint(0, 9))
        else:
            fraction = rng.randint(1, total - 1)
            whole = random_digits(rng, total - fraction) if total - fraction > 1 else str(rng.randint(0, 9))
            text = whole + "." + "".join(rng.choice("0123456789") for _ in range(fraction))
        values.append(("-" if rng.random() < 0.2 else "") + text)
    return values


SMALL = [str(n) for n in range(0, 130)] + ["0.0", "1.0", "1.5", "2.10", "0.01", "11.3", "1000000", "1000000.0"]
CATEGORIES = "".join(f"    [{c}] {c}\n" for c in ("zero", "one", "two", "few", "many")) + "   *[other] other\n}\n"
FTL = ("# @param {Decimal} $n\ncount = { $n ->\n" + CATEGORIES
       + "# @param {Decimal} $n\nplace = { NUMBER($n, type: \"ordinal\") ->\n" + CATEGORIES
       + "# @param {int} $k\nwhole = { $k ->\n" + CATEGORIES)


@pytest.fixture(scope="module")
def catalog():
    return i18n.CatalogCompiler().compile(request_json(LOCALES, FTL, {}))


def shown(catalog, locale: str, message: str, text: str) -> str:
    name, wire = ("k", "int") if message == "whole" else ("n", "decimal")
    return catalog.format_map(locale, message, {name: (wire, text)})


@pytest.fixture(scope="module")
def agreeing(catalog):
    """The locales whose linked rules are the ones above on small values."""
    kept = [locale for locale in LOCALES
            if all(shown(catalog, locale, "count", v) == category(RULES[locale][0], v)
                   and shown(catalog, locale, "place", v) == category(RULES[locale][1], v) for v in SMALL)]
    assert len(kept) >= 30, sorted(set(LOCALES) - set(kept))
    return kept


@pytest.mark.parametrize("seed", range(4))
def test_categories_of_long_values_follow_the_rules(catalog, agreeing, seed):
    values = random_values(seed, 150)
    for locale in agreeing:
        cardinal, ordinal = RULES[locale]
        for value in values:
            expected = category(cardinal, value)
            assert (value, shown(catalog, locale, "count", value)) == (value, expected), locale
            assert (value, shown(catalog, locale, "place", value)) == (value, category(ordinal, value)), locale
            if "." not in value and value != "-0":
                assert (value, shown(catalog, locale, "whole", value)) == (value, expected), locale


@pytest.mark.parametrize("locale, message, value, expected", [
    ("en", "count", "1000000000000000001", "other"),
    ("en", "place", "100000000000000001", "one"),
    ("fr", "count", "1000000000000000000", "many"),
    ("ru", "count", "9007199254741001", "one"),
    ("pl", "whole", "-1000000000000000000000000000000000000001", "many"),
    ("en", "whole", "100000000000000000000000000000000000000001", "other"),
    ("lv", "count", "10000000000000000000000000000000000000001", "one"),
    ("lt", "count", "1000000000000000000000000000000000000022", "few"),
])
def test_the_last_digits_of_a_long_number_choose(catalog, locale, message, value, expected):
    assert shown(catalog, locale, message, value) == expected


# Units: ICU picks a unit's pattern by the category of its own operands; the
# pattern is the one of the category of the digits as shown.
UNIT_FORMATS = {"unit": {width: {"width": width} for width in ("long", "short", "narrow")}, "number": {"plain": {}}}


@pytest.fixture(scope="module")
def units():
    return i18n.CatalogCompiler().compile(request_json(LOCALES, FTL, UNIT_FORMATS))


@pytest.mark.parametrize("locale, width, value, unit, expected", [
    ("en", "long", "1000000000000000001", "meter", "1,000,000,000,000,000,001 meters"),
    ("en", "short", "-1000000000000000001", "day", "-1,000,000,000,000,000,001 days"),
    ("fr", "long", "1000000000000000000", "meter", "1\u202f000\u202f000\u202f000\u202f000\u202f000\u202f000\xa0mètres"),
    ("fr", "long", "1000000000000000001.5", "kilogram",
     "1\u202f000\u202f000\u202f000\u202f000\u202f000\u202f001,5\xa0kilogrammes"),
    ("ru", "long", "9007199254741001", "meter", "9\xa0007\xa0199\xa0254\xa0741\xa0001 метр"),
    ("ru", "long", "-960935646130486305", "second", "-960\xa0935\xa0646\xa0130\xa0486\xa0305 секунд"),
    # Arabic writes one meter as a word: the digits of a long amount near 1 stay
    # (Arabic-Indic ones asked for: plain "ar" writes ASCII ones from ICU 76 on).
    ("ar-u-nu-arab", "long", "1.00000000000000000001", "meter", "١٫٠٠٠٠٠٠٠٠٠٠٠٠٠٠٠٠٠٠٠١ متر"),
    ("ar-u-nu-arab", "long", "-1.00000000000000000001", "day", "\u061c-١٫٠٠٠٠٠٠٠٠٠٠٠٠٠٠٠٠٠٠٠١ يوم"),
    ("ar-u-nu-arab", "long", "1000000000000000003", "meter", "١٬٠٠٠٬٠٠٠٬٠٠٠٬٠٠٠٬٠٠٠٬٠٠٣ أمتار"),
    ("ar-u-nu-arab", "short", "1000000000000000011", "day", "١٬٠٠٠٬٠٠٠٬٠٠٠٬٠٠٠٬٠٠٠٬٠١١ يومًا"),
    ("pl", "long", "48529756784740191", "centimeter", "48\xa0529\xa0756\xa0784\xa0740\xa0191 centymetrów"),
    ("pl", "long", "1000000000000000000000001", "meter",
     "1\xa0000\xa0000\xa0000\xa0000\xa0000\xa0000\xa0000\xa0001 metrów"),
])
def test_a_long_unit_amount_takes_the_pattern_of_its_digits(units, locale, width, value, unit, expected):
    assert units.format_unit(locale, width, value, unit) == expected


def test_long_unit_amounts_take_their_category_pattern(units, agreeing):
    """A long amount's text is that of a small amount of the same category
    (by the rules above) and sign, with the long amount's number in it."""
    twins = {locale: {} for locale in agreeing}
    for locale in agreeing:
        for small in SMALL:
            twins[locale].setdefault(category(RULES[locale][0], small), small)
    values = [v for v in random_values(7, 120) if len(v.lstrip("-").replace(".", "")) > 15]
    for locale in agreeing:
        for value in values:
            sign = "-" if value.startswith("-") else ""
            twin = sign + twins[locale][category(RULES[locale][0], value)]
            number, twin_number = (units.format_number(locale, "plain", v) for v in (value, twin))
            for unit, width in [("meter", "long"), ("day", "short")]:
                pattern = units.format_unit(locale, width, twin, unit)
                expected = pattern.replace(twin_number, number, 1)
                assert units.format_unit(locale, width, value, unit) == expected, (locale, value, twin)
