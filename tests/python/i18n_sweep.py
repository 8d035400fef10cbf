"""One deterministic text of what the i18n calls answer, for comparing builds.

Numbers, percents, currencies, units, lists, relative times, dates, times
and date-times with zones, plural selection, locale canonicalisation and
direction, and typed input read back, over every locale the Python and C++
tests use and a few hundred generated values. Two builds of the module (the
system build, a portable wheel, another architecture) behave alike exactly
when their sweeps are equal byte for byte; test_i18n_sweep.py compares the
installed module's sweep with the golden made from the system build.

The values come from a fixed seed and no clock, zone database or locale of
the machine is read, so the text depends on the module alone. A call that
raises is written as its exception type and message, so refusals are swept
too. Characters that do not show (controls, spaces other than U+0020,
directional marks and isolates) are written as \\uXXXX; nothing else of the
text depends on the running Python's Unicode tables.

    python tests/python/i18n_sweep.py [--out FILE]
"""

from __future__ import annotations

import argparse
import hashlib
import json
import sys
from collections.abc import Callable, Iterator

from zarvo_core import i18n

# The locales the tests format, read and canonicalise with, and a few they
# refuse (an unknown language, a malformed id).
LOCALES = [
    "en", "en-US", "en-IN", "en-Arab", "en-Brai", "en-Zyyy",
    "en-u-ca-buddhist", "en-u-ca-iso8601", "en-u-ca-japanese",
    "en-u-hc-h11", "en-u-hc-h23", "en-u-hc-h24", "en-u-nu-arab", "en-u-nu-roman",
    "de", "de-DE", "de-CH", "de-DD",
    "fr", "fr-CA", "es", "es-MX", "it", "nl", "pt", "pt-BR", "pl", "ru", "sv", "sl", "lv",
    "tr", "cy", "ga", "br", "haw", "no", "tl", "az", "az-IQ", "sr-Latn", "sr-Latn-RS", "id",
    "ar", "ar-SA", "ar-EG-u-nu-arab", "ar-u-ca-islamic", "ar-u-nu-arab", "ar-u-nu-latn",
    "fa", "fa-u-nu-arabext", "he", "he-IL", "he-u-ca-hebrew", "ps",
    "hi", "hi-u-nu-deva", "bn", "bn-IN", "mr", "ml", "te", "th", "th-u-nu-thai", "dz", "ccp",
    "ja", "ja-u-hc-h11", "ja-u-hc-h12", "zh", "zh-Hant", "zh-Hant-TW", "zh-TW-u-ca-roc",
    "zh-u-nu-hanidec", "yue",
    "und", "und-IL", "und-AQ", "tlh", "xx", "1x",
]

# Inputs to canonicalize_locale and locale_direction beyond LOCALES: case
# and separators, deprecated and grandfathered codes, and malformed ids.
LOCALE_INPUTS = [
    "EN", "en_US", "en-us", "EN-us", "zh-hant-tw", "ZH_hant", "iw", "iw-il", "in", "ji", "mo", "sh", "tl",
    "no-NO", "nb", "cmn", "cmn-Hans", "zh-cmn", "sgn", "aar", "und-Zyyy", "und-Arab", "und-Hebr",
    "ar-Latn", "en-Arab-US", "he-Latn", "sr-Cyrl", "ku-Arab", "az-Arab", "uz-Arab", "pa-Arab",
    "en-u-nu-xyz1", "en-u-nu", "en-u-ca-gregory-nu-latn", "en-US-u-va-posix", "en-x-private",
    "en-US-POSIX", "de-1996", "de-DE-1901", "sl-rozaj-biske", "en-GB-oed", "art-lojban", "i-klingon",
    "x-private", "root", "", " ", "en-", "-en", "en--US", "e", "toolonglanguage", "en-US-", "en@calendar=x",
    "1x", "ab", "abc", "abcd", "abcde", "en-u", "en-t-ja", "en-a-bbb-x-a-ccc", "EN-LATN-us",
]

DECIMAL_SPECIALS = [
    "0", "-0", "1", "-1", "2", "0.5", "1.0", "1.5", "10", "100", "1000", "-1234567.891",
    "0.005", "0.015", "2.5", "-2.5", "999.995", "1234567890123456789012345.678",
    "1e3", ".5", "1.", "+1", "NaN", "", " 1", "0x10", "1_000", "١٢٣",
]
CURRENCIES = ["USD", "EUR", "JPY", "GBP", "CHF", "INR", "BHD", "CLF", "KRW", "XXX", "XAU", "usd", "ABCD"]
UNITS = ["kilometer", "meter", "centimeter", "kilogram", "gram", "celsius", "fahrenheit", "hour",
         "minute", "second", "day", "megabyte", "liter", "kilometer-per-hour", "percent", "foot",
         "mile", "furlong", "bogus"]
WORDS = ["Tee", "Kuchen", "apple", "pear", "plum", "北京", "東京", "القاهرة", "דבורה", "Ζεύς", "",
         "a, b", "x y", "१२"]
# Zones with their offset in October to March and in April to September:
# the triples are consistent for most years and not for all, which the
# calls allow.
ZONES = [
    ("UTC", 0, 0), ("Europe/Berlin", 3600, 7200), ("America/New_York", -18000, -14400),
    ("Asia/Kolkata", 19800, 19800), ("Asia/Kathmandu", 20700, 20700),
    ("Australia/Lord_Howe", 39600, 37800), ("Pacific/Chatham", 49500, 45900),
    ("America/St_Johns", -12600, -9000), ("Asia/Tokyo", 32400, 32400),
    ("America/Sao_Paulo", -10800, -10800), ("Etc/GMT+5", -18000, -18000),
    ("Europe/London", 0, 3600), ("Africa/Casablanca", 3600, 3600), ("Mars/Base", 0, 0),
]
DAY_PERIODS = [None, "AM", "PM", "am", "", "vorm."]

FORMATS = {
    "number": {"plain": {}, "sci": {"input": {"notation": "decimal_or_scientific"}}},
    "percent": {"share": {"input": {"affix": "required"}}, "loose": {"input": {"affix": "omit"}}},
    "currency": {"money": {}},
    "date": {
        "short": {"length": "short", "input": {"mode": "strict_text", "two_digit_year_start": 1950}},
        "medium": {"length": "medium", "input": {"mode": "strict_text"}},
        "long": {"length": "long", "input": {"mode": "strict_text"}},
        "boxes": {"length": "short", "input": {"mode": "segments"}},
    },
    "time": {
        "short": {"length": "short", "input": {"mode": "strict_text"}},
        "medium": {"length": "medium", "input": {"mode": "strict_text"}},
        "long": {"length": "long", "input": {"mode": "strict_text"}},
        "boxes": {"length": "medium", "input": {"mode": "segments"}},
    },
    "datetime": {
        "short": {"length": "short", "time_zone_name": "short",
                  "input": {"mode": "strict_text", "two_digit_year_start": 1950}},
        "medium": {"length": "medium", "time_zone_name": "long", "input": {"mode": "strict_text"}},
        "long": {"length": "long", "time_zone_name": "none", "input": {"mode": "strict_text"}},
        "boxes": {"length": "medium", "time_zone_name": "none", "input": {"mode": "segments"}},
    },
    "relative_time": {"days": {"unit": "day"}},
    "list": {f"{kind}-{length}": {"kind": kind, "length": length}
             for kind in ("and", "or") for length in ("wide", "short", "narrow")},
    "unit": {width: {"width": width} for width in ("long", "short", "narrow")},
}
LENGTHS = ["short", "medium", "long"]

PLURAL_SOURCE = """\
plural = { $n ->
    [zero] zero
    [one] one
    [two] two
    [few] few
    [many] many
   *[other] other
} { NUMBER($n, profile: "plain") }
"""
PLURAL_VALUES = ["0", "1", "2", "3", "4", "5", "6", "7", "11", "12", "19", "21", "22", "25", "100", "101",
                 "102", "1000000", "0.0", "0.5", "1.0", "1.5", "2.0", "-1", "1.00", "0.1"]

MASK = (1 << 64) - 1


class Stream:
    """A splitmix64 sequence: the same numbers on every Python and machine."""

    def __init__(self, label: str) -> None:
        self.state = int.from_bytes(hashlib.sha256(label.encode()).digest()[:8], "little")

    def next(self) -> int:
        self.state = (self.state + 0x9E3779B97F4A7C15) & MASK
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        return z ^ (z >> 31)

    def below(self, n: int) -> int:
        return self.next() % n

    def pick(self, items):
        return items[self.below(len(items))]

    def digits(self, count: int, leading_zero: bool = False) -> str:
        text = "".join(str(self.below(10)) for _ in range(count))
        if not leading_zero and count > 1 and text[0] == "0":
            text = str(1 + self.below(9)) + text[1:]
        return text


def generated_decimals(count: int) -> list[str]:
    stream = Stream("decimals")
    values = list(DECIMAL_SPECIALS)
    while len(values) < count:
        kind = stream.below(6)
        if kind == 0:
            text = stream.digits(1 + stream.below(20))
        elif kind == 1:
            text = stream.digits(1 + stream.below(9)) + "." + stream.digits(1 + stream.below(6), True)
        elif kind == 2:
            text = "0." + "0" * stream.below(7) + stream.digits(1 + stream.below(3), True)
        elif kind == 3:
            text = stream.digits(1 + stream.below(5)) + stream.pick([".5", ".25", ".125", ".005", ".995", ".45"])
        elif kind == 4:
            text = stream.digits(25 + stream.below(16)) + stream.pick(["", ".5", ".0001"])
        else:
            text = "1" + "0" * stream.below(16)
        if stream.below(3) == 0:
            text = "-" + text
        values.append(text)
    return values


def days_from_civil(year: int, month: int, day: int) -> int:
    """Days since 1970-01-01 of a proleptic Gregorian date."""
    year -= month <= 2
    era = (year if year >= 0 else year - 399) // 400
    year_of_era = year - era * 400
    day_of_year = (153 * (month + (-3 if month > 2 else 9)) + 2) // 5 + day - 1
    day_of_era = year_of_era * 365 + year_of_era // 4 - year_of_era // 100 + day_of_year
    return era * 146097 + day_of_era - 719468


def generated_dates(count: int) -> list[tuple[int, int, int]]:
    stream = Stream("dates")
    dates = [(2024, 7, 10), (2024, 2, 29), (2023, 2, 29), (1, 1, 1), (9999, 12, 31), (1582, 10, 10),
             (1900, 2, 29), (2000, 2, 29), (1999, 12, 31), (2049, 12, 31), (2050, 1, 1), (1970, 1, 1)]
    while len(dates) < count:
        band = stream.below(8)
        year = (1 + stream.below(9999)) if band == 0 else (1900 + stream.below(200))
        month = 1 + stream.below(12)
        day = 1 + stream.below(31 if stream.below(10) == 0 else 28)
        dates.append((year, month, day))
    return dates


def generated_times(count: int) -> list[tuple[int, int, int, int]]:
    stream = Stream("times")
    times = [(0, 0, 0, 0), (12, 0, 0, 0), (23, 59, 59, 999999999), (21, 5, 0, 0), (9, 30, 0, 0),
             (23, 59, 60, 0), (24, 0, 0, 0), (11, 59, 59, 1)]
    while len(times) < count:
        nanosecond = stream.pick([0, 0, 1, 500000000, 999999999, stream.below(1000000000)])
        times.append((stream.below(24), stream.below(60), stream.below(60), nanosecond))
    return times


def generated_lists(count: int) -> list[list[str]]:
    stream = Stream("lists")
    return [[stream.pick(WORDS) for _ in range(stream.below(6))] for _ in range(count)]


# --- text -----------------------------------------------------------------------

INVISIBLE = {*range(0x00, 0x20), *range(0x7F, 0xA1), 0xAD, 0x061C, 0x180E, *range(0x2000, 0x2010),
             *range(0x2028, 0x2030), *range(0x205F, 0x2070), 0x3000, 0xFEFF}


def escaped(text: str, quote_char: str = "") -> str:
    out = []
    for char in text:
        code = ord(char)
        if char == "\\" or char == quote_char:
            out.append("\\" + char)
        elif code in INVISIBLE or 0xD800 <= code <= 0xDFFF:
            out.append(f"\\u{code:04x}")
        else:
            out.append(char)
    return "".join(out)


def quote(value: object) -> str:
    if value is None:
        return "None"
    if not isinstance(value, str):
        return str(value)
    return '"' + escaped(value, '"') + '"'


def refusal(error: Exception) -> str:
    code = getattr(error, "code", None)
    kind = type(error).__name__ + (f"[{code}]" if code else "")
    return f"!{kind}: {quote(str(error))}"


def answer(call: Callable[[], object]) -> str:
    try:
        return quote(call())
    except Exception as error:  # every refusal is part of the sweep
        return refusal(error)


def returned(call: Callable[[], str]) -> tuple[str, str | None]:
    """The answer, and the text itself when the call returned one (to be read
    back)."""
    try:
        text = call()
    except Exception as error:
        return refusal(error), None
    return quote(text), text


def read(call: Callable[[], str]) -> str:
    """A ParseResult's JSON as it came (its backslashes doubled, its
    invisible characters escaped), or the refusal."""
    try:
        return escaped(call())
    except Exception as error:
        return refusal(error)


# --- the sweep -----------------------------------------------------------------------

class Sweep:
    def __init__(self) -> None:
        self.decimals = generated_decimals(320)
        self.dates = generated_dates(160)
        self.times = generated_times(120)
        self.lists = generated_lists(60)
        self.active = [locale for locale in LOCALES if self._canonical(locale)]
        request = {
            "schema_version": 1,
            "active_locales": self.active,
            "packages": [{"name": "sweep", "source_locale": "en"}],
            "catalogs": [{"path": f"sweep/{locale}.ftl", "package": "sweep", "layer": "base", "precedence": 0,
                          "locale": locale,
                          "source": ("# @param {Decimal} $n - the count\n" if locale == "en" else "") + PLURAL_SOURCE}
                         for locale in self.active],
            "formats": FORMATS,
        }
        self.catalog = i18n.CatalogCompiler().compile(json.dumps(request))

    @staticmethod
    def _canonical(locale: str) -> bool:
        try:
            return i18n.canonicalize_locale(locale) == locale
        except ValueError:
            return False

    def window(self, items: list, locale_index: int, count: int, stride: int) -> list:
        """count items of a list, a different run of them for each locale, so
        that the locales together cover every generated value."""
        start = (locale_index * stride) % len(items)
        return [items[(start + offset) % len(items)] for offset in range(count)]

    def lines(self) -> Iterator[str]:
        catalog = self.catalog
        yield "# i18n sweep"
        yield f"formats_revision {catalog.formats_revision}"
        yield f"locales {len(LOCALES)} active {len(self.active)} decimals {len(self.decimals)} " \
              f"dates {len(self.dates)} times {len(self.times)} lists {len(self.lists)}"

        yield "## locale ids"
        for value in [*LOCALES, *LOCALE_INPUTS]:
            yield f"{quote(value)} canonical {answer(lambda: i18n.canonicalize_locale(value))} " \
                  f"direction {answer(lambda: i18n.locale_direction(value))}"

        yield "## every decimal in en and ar"
        for locale in ("en", "ar"):
            for value in self.decimals:
                yield from self.number_lines(locale, value)

        for index, locale in enumerate(LOCALES):
            yield f"## {locale}"
            yield from self.locale_lines(index, locale)

    def number_lines(self, locale: str, value: str) -> Iterator[str]:
        catalog = self.catalog
        shown, text = returned(lambda: catalog.format_number(locale, "plain", value))
        back = read(lambda: catalog.parse_number_json(locale, "plain", text)) if text is not None else "-"
        yield f"{locale} number {quote(value)} = {shown} read {back}"
        shown, text = returned(lambda: catalog.format_percent(locale, "share", value))
        back = read(lambda: catalog.parse_percent_json(locale, "share", text)) if text is not None else "-"
        yield f"{locale} percent {quote(value)} = {shown} read {back}"

    def locale_lines(self, index: int, locale: str) -> Iterator[str]:
        catalog = self.catalog
        stream = Stream(f"locale {locale}")

        for value in self.window(self.decimals, index, 8, 4):
            yield from self.number_lines(locale, value)
        for value in self.window(self.decimals, index, 3, 11):
            currency = stream.pick(CURRENCIES)
            yield f"currency {quote(value)} {currency} = " \
                  f"{answer(lambda: catalog.format_currency(locale, 'money', value, currency))}"
        for value in self.window(self.decimals, index, 3, 7):
            unit, width = stream.pick(UNITS), stream.pick(["long", "short", "narrow"])
            yield f"unit {quote(value)} {unit} {width} = " \
                  f"{answer(lambda: catalog.format_unit(locale, width, value, unit))}"
        for value in ["-1", "0", "1", "2", *self.window(self.decimals, index, 2, 5)]:
            unit = stream.pick(["day", "day", "day", "week"])
            yield f"relative {quote(value)} {unit} = " \
                  f"{answer(lambda: catalog.format_relative_time(locale, 'days', value, unit))}"
        for words in self.window(self.lists, index, 3, 3):
            profile = stream.pick(list(FORMATS["list"]))
            yield f"list {profile} {' '.join(map(quote, words)) or '(none)'} = " \
                  f"{answer(lambda: catalog.format_list(locale, profile, words))}"

        # Typed input: the locale's own text read back (above and here), then
        # altered the ways a user alters it.
        bases = []
        for base in (lambda: catalog.format_number(locale, "plain", "-1234567.25"),
                     lambda: catalog.format_percent(locale, "share", "0.125")):
            text = returned(base)[1]
            if text is not None:
                bases.append(text)
        for base in bases:
            for typed in altered(base, stream):
                number = [read(lambda: catalog.parse_number_json(locale, name, typed)) for name in ("plain", "sci")]
                percent = [read(lambda: catalog.parse_percent_json(locale, name, typed)) for name in ("share", "loose")]
                yield f"typed number {quote(typed)} plain {number[0]} sci {number[1]}"
                yield f"typed percent {quote(typed)} share {percent[0]} loose {percent[1]}"

        for year, month, day in self.window(self.dates, index, 4, 2):
            profile = stream.pick(LENGTHS)
            shown, text = returned(lambda: catalog.format_date(locale, profile, year, month, day))
            yield f"date {profile} {year}-{month}-{day} = {shown}"
            if text is not None:
                for typed in [text, *altered(text, stream)[:1]]:
                    yield f"  read {quote(typed)} {read(lambda: catalog.parse_date_json(locale, profile, typed))}"
        for hour, minute, second, nanosecond in self.window(self.times, index, 3, 2):
            profile = stream.pick(LENGTHS)
            shown, text = returned(lambda: catalog.format_time(locale, profile, hour, minute, second, nanosecond))
            yield f"time {profile} {hour}:{minute}:{second}.{nanosecond} = {shown}"
            if text is not None:
                for typed in [text, *altered(text, stream)[:1]]:
                    yield f"  read {quote(typed)} {read(lambda: catalog.parse_time_json(locale, profile, typed))}"
        for offset in range(3):
            (year, month, day), (hour, minute, second, nanosecond) = (
                self.dates[(index * 3 + offset * 53) % len(self.dates)],
                self.times[(index * 5 + offset * 41) % len(self.times)])
            zone, winter, summer = stream.pick(ZONES)
            zone_offset = summer if 4 <= month <= 9 else winter
            epoch = days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - zone_offset
            profile = stream.pick(LENGTHS)
            shown, text = returned(lambda: catalog.format_datetime(
                locale, profile, year, month, day, hour, minute, second, nanosecond, zone, zone_offset, epoch))
            yield f"datetime {profile} {year}-{month}-{day} {hour}:{minute}:{second}.{nanosecond} {zone} " \
                  f"{zone_offset} {epoch} = {shown}"
            if text is not None:
                yield f"  read {quote(text)} {read(lambda: catalog.parse_datetime_json(locale, profile, text))}"

        year, month, day = self.dates[index % len(self.dates)]
        for boxes in [(str(year), str(month), str(day)), (f"{year % 100:02d}", f"{month:02d}", f"{day:02d}"),
                      (str(year), "", str(day)), (str(year), "13", "1")]:
            yield f"date boxes {' '.join(map(quote, boxes))} " \
                  f"{read(lambda: catalog.parse_date_segments_json(locale, 'boxes', *boxes))}"
        hour, minute, second, _ = self.times[index % len(self.times)]
        for boxes in [(str(hour), f"{minute:02d}", str(second), None),
                      (str(hour % 12 or 12), str(minute), None, stream.pick(DAY_PERIODS)),
                      (str(hour), "", None, None), ("25", "0", "0", None)]:
            yield f"time boxes {' '.join(map(quote, boxes))} " \
                  f"{read(lambda: catalog.parse_time_segments_json(locale, 'boxes', *boxes))}"
        boxes = (str(year), str(month), str(day), str(hour), str(minute), None, stream.pick(DAY_PERIODS))
        yield f"datetime boxes {' '.join(map(quote, boxes))} " \
              f"{read(lambda: catalog.parse_datetime_segments_json(locale, 'boxes', *boxes))}"

        if locale in self.active:
            chosen = [answer(lambda: catalog.format_map(locale, "plural", {"n": ("decimal", value)}))
                      for value in PLURAL_VALUES]
            yield "plural " + " ".join(f"{value}:{text}" for value, text in zip(PLURAL_VALUES, chosen))


def altered(text: str, stream: Stream) -> list[str]:
    """A typed text as users alter it: cut short, spaces for the locale's
    no-break spaces, a stray character, a character dropped."""
    middle = len(text) // 2
    variants = [
        text[:middle],
        text.replace("\u00a0", " ").replace("\u202f", " "),
        text + stream.pick(["x", " ", ".", ",", "%", "0"]),
        text[:stream.below(len(text))] + text[stream.below(len(text)) + 1:] if text else text,
    ]
    return variants


def sweep() -> str:
    return "\n".join(Sweep().lines()) + "\n"


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", help="write the sweep to this file (default: standard output)")
    args = parser.parse_args()
    text = sweep()
    if args.out:
        with open(args.out, "w", encoding="utf-8", newline="\n") as out:
            out.write(text)
    else:
        sys.stdout.buffer.write(text.encode("utf-8"))


if __name__ == "__main__":
    main()
