"""Dates, times and datetimes on a CompiledCatalog, as Python sees them:
argument conversion before any check, the check order and error texts,
zones, and typed input answered as ParseResult JSON. The engines' wider
tables (every ICU locale, round trips, the mended cases) are GoogleTest's."""

import datetime as dt
import json

import pytest
from hypothesis import given, settings, strategies as st

from zarvo_core import i18n

FORMATS = {
    "date": {
        "short": {"length": "short", "input": {"mode": "strict_text", "two_digit_year_start": 1950}},
        "medium": {"length": "medium", "input": {"mode": "strict_text"}},
        "boxes": {"length": "medium", "input": {"mode": "segments"}},
        "plain": {"length": "long"},
        "plain-text": {"length": "long", "input": {"mode": "strict_text"}},
        "medium-window": {"length": "medium", "input": {"mode": "strict_text", "two_digit_year_start": 1950}},
    },
    "time": {
        "short": {"length": "short", "input": {"mode": "strict_text"}},
        "boxes": {"length": "medium", "input": {"mode": "segments"}},
        "seconds": {"length": "medium", "input": {"mode": "strict_text"}},
        "long": {"length": "long", "input": {"mode": "strict_text"}},
    },
    "datetime": {
        "none": {"length": "medium", "time_zone_name": "none"},
        "zoned": {"length": "short", "time_zone_name": "short"},
        "text": {"length": "short", "time_zone_name": "none",
                 "input": {"mode": "strict_text", "two_digit_year_start": 1950}},
        "boxes": {"length": "medium", "time_zone_name": "none", "input": {"mode": "segments"}},
    },
}


def compiled(formats):
    request = {
        "schema_version": 1,
        "active_locales": ["en"],
        "packages": [{"name": "app", "source_locale": "en"}],
        "catalogs": [{"path": "app/en.ftl", "package": "app", "layer": "base", "precedence": 0, "locale": "en",
                      "source": "hello = Hi\n"}],
        "formats": formats,
    }
    return i18n.CatalogCompiler().compile(json.dumps(request))


@pytest.fixture(scope="module")
def catalog():
    return compiled(FORMATS)


def raised(call):
    with pytest.raises(i18n.I18nCompileError) as caught:
        call()
    return caught.value.code, str(caught.value)


def test_arguments_are_converted_before_any_check(catalog):
    with pytest.raises(TypeError, match="argument 'month'"):
        catalog.format_date("1x", "short", 2024, "3", 1)
    with pytest.raises(TypeError, match="argument 'year': 'bool' object cannot be cast as 'int'"):
        catalog.format_date("en", "short", True, 1, 1)
    with pytest.raises(TypeError, match="argument 'epoch_seconds'"):
        catalog.format_datetime("en", "none", 2024, 1, 1, 0, 0, 0, 0, "UTC", 0, False)
    assert catalog.format_date(locale="en", profile="short", year=2024, month=3, day=1) == "3/1/24"


# Every integer the field's type cannot hold gets the range error of its
# method, naming the argument, as the arguments are read (before the profile
# and the locale); the first out of range in the check order is named.
WIDE = [
    (("format_time", "short", -1, 0, 0, 0), "I18N_TIME_VALUE", "The Hour = -1 argument is out of range 0..=23"),
    (("format_time", "short", 1, -5, 0, 0), "I18N_TIME_VALUE", "The Minute = -5 argument is out of range 0..=59"),
    (("format_time", "short", 1, 0, 256, 0), "I18N_TIME_VALUE", "The Second = 256 argument is out of range 0..=60"),
    (("format_time", "short", 1, 0, 0, -1), "I18N_TIME_VALUE",
     "The Nanosecond = -1 argument is out of range 0..=999999999"),
    (("format_date", "short", 2024, 256, 1), "I18N_DATE_VALUE", "The month = 256 argument is out of range 1..=12"),
    (("format_date", "nope", 2024, -1, 1), "I18N_DATE_VALUE", "The month = -1 argument is out of range 1..=12"),
    (("format_date", "short", 2024, 13, -1), "I18N_DATE_VALUE", "The month = 13 argument is out of range 1..=12"),
    (("format_date", "short", 2**31, 1, 1), "I18N_DATE_VALUE",
     "The year = 2147483648 argument is out of range 1..=9999"),
    (("format_date", "short", -2**80, 1, 1), "I18N_DATE_VALUE",
     "The year = -1208925819614629174706176 argument is out of range 1..=9999"),
    (("format_datetime", "zoned", 2024, 1, 1, 300, 0, 0, 0, "UTC", 0, 0), "I18N_DATETIME_VALUE",
     "The Hour = 300 argument is out of range 0..=23"),
    (("format_datetime", "zoned", 2024, 13, 1, 300, 0, 0, 0, "UTC", 0, 0), "I18N_DATETIME_VALUE",
     "The month = 13 argument is out of range 1..=12"),
    (("format_datetime", "none", 2024, 1, 1, 0, 0, 0, 0, "UTC", 2**31, 0), "I18N_DATETIME_VALUE",
     "The offset_seconds = 2147483648 argument is out of range -2147483648..=2147483647"),
    (("format_datetime", "none", 2024, 1, 1, 0, 0, 0, 0, "UTC", 0, 2**63), "I18N_DATETIME_VALUE",
     "The epoch_seconds = 9223372036854775808 argument is out of range -9223372036854775808..=9223372036854775807"),
]


@pytest.mark.parametrize("call, code, message", WIDE, ids=lambda case: str(case)[:40])
def test_integers_too_wide_for_their_field_get_the_range_error(catalog, call, code, message):
    method, profile, *values = call
    assert raised(lambda: getattr(catalog, method)("en", profile, *values)) == (code, message)


# An integer past 64 bits is reported as passed, cut to its excerpt, also
# past the digits `str` writes.
@pytest.mark.parametrize("sign, power", [(1, 4000), (1, 5000), (-1, 5000)])
def test_integers_past_64_bits_are_reported_as_passed_and_bounded(catalog, sign, power):
    year = sign * 10**power
    code, message = raised(lambda: catalog.format_date("en", "short", year, 1, 1))
    assert code == "I18N_DATE_VALUE" and len(message) < 300
    head, tail = message.removeprefix("The year = ").split(" argument")[0].split("\u2026")
    assert head == ("-1" if year < 0 else "1") + "0" * (len(head) - 1 - (year < 0)) and tail == "0" * 40


# A named hour cycle writes the hour as ICU's pattern generator writes it
# for the id (its letter, its width and its day period), and the parsers
# read every hour of it back.
@pytest.mark.parametrize("locale, profile, hour, starts", [
    ("de-u-hc-h12", "short", 9, "9:05"), ("fr-u-hc-h11", "short", 0, "0:05"), ("fr-u-hc-h11", "short", 9, "9:05"),
    ("ko-u-hc-h23", "short", 0, "00:05"), ("ko-u-hc-h23", "seconds", 0, "00:05:07"),
    ("en-u-hc-h24", "seconds", 0, "24:05:07"), ("ja-u-hc-h12", "short", 0, "\u5348\u524d12:05"),
])
def test_hour_cycles_as_the_pattern_generator_writes_them(catalog, locale, profile, hour, starts):
    assert catalog.format_time(locale, profile, hour, 5, 7, 0).startswith(starts)
    for every in range(24):
        text = catalog.format_time(locale, profile, every, 5, 7, 0)
        assert json.loads(catalog.parse_time_json(locale, profile, text))["value"]["hour"] == every, text


def test_formatting_checks_in_order(catalog):
    assert raised(lambda: catalog.format_date("1x", "nope", 2024, 0, 1)) == (
        "I18N_FORMAT_PROFILE_UNKNOWN", 'unknown date format profile "nope"')
    assert raised(lambda: catalog.format_date("1x", "short", 2024, 0, 1))[0] == "I18N_FORMAT_LOCALE"
    assert raised(lambda: catalog.format_date("en", "short", 1900, 2, 29)) == (
        "I18N_DATE_VALUE", "The day = 29 argument is out of range 1..=28")
    assert raised(lambda: catalog.format_time("en", "short", 1, 1, 61, 0)) == (
        "I18N_TIME_VALUE", "The Second = 61 argument is out of range 0..=60")
    assert raised(lambda: catalog.format_datetime("en", "zoned", 2024, 7, 10, 25, 0, 0, 0, "Mars/Base", 0, 0))[0] == (
        "I18N_DATETIME_VALUE")
    assert raised(lambda: catalog.format_datetime("en", "zoned", 2024, 7, 10, 9, 0, 0, 0, "Mars/Base", 0, 0)) == (
        "I18N_TIME_ZONE_DATA", 'ICU does not recognize IANA time-zone ID "Mars/Base"')
    assert raised(lambda: catalog.format_datetime("en", "zoned", 2024, 7, 10, 9, 0, 0, 0, "UTC", -2**31, 0))[0] == (
        "I18N_TIME_ZONE_OFFSET")


# A zone id holds ASCII letters, digits, "/", "_", "-" and "+" only; any
# other character is refused at every call, whatever was formatted before
# (the known zone each one begins with is formatted first).
@pytest.mark.parametrize("known, zone", [
    ("Europe/Berlin", "Europe/Berlin\x00junk"), ("Europe/Berlin", "Europe/Berlin\x00"), ("UTC", "UTC\x00"),
    ("Etc/GMT+5", "Etc/GMT+5\x00x"), ("Europe/Berlin", "Europe/Berlin "), ("Europe/Berlin", "Europe/Berlin\n"),
    ("Europe/Berlin", "Europe/Berlin\u00e9"),
])
def test_zone_ids_with_foreign_characters_are_refused_at_every_call(catalog, known, zone):
    for _ in range(2):
        catalog.format_datetime("en", "zoned", 2024, 7, 10, 9, 30, 0, 0, known, 7200, 1720596600)
        assert raised(lambda: catalog.format_datetime("en", "zoned", 2024, 7, 10, 9, 30, 0, 0, zone, 7200,
                                                      1720596600))[0] == "I18N_TIME_ZONE_DATA"


def test_formatting(catalog):
    assert catalog.format_date("en", "plain", 1582, 10, 5) == "October 5, 1582"
    assert catalog.format_time("en", "short", 23, 59, 60, 0) == "11:59\u202fPM"
    assert catalog.format_time("en-u-hc-h23", "short", 0, 5, 0, 0) == "00:05"
    assert catalog.format_datetime("en", "none", 2024, 7, 10, 9, 30, 0, 0, "no zone", 999999, 0) == (
        "Jul 10, 2024, 9:30:00\u202fAM")
    assert catalog.format_datetime("en", "zoned", 2024, 7, 10, 9, 30, 0, 0, "Europe/Berlin", 7200, 1720596600) == (
        "7/10/24, 9:30\u202fAM GMT+2")
    # The same call twice, the second from the instance's cache.
    assert catalog.format_date("th", "short", 1987, 11, 23) == catalog.format_date("th", "short", 1987, 11, 23)


# A year before 1 has no text that reads back as itself (typed dates are ISO
# years 1 to 9999), so the range check refuses it; a full year before 1000
# is written in four digits, which reads back.
def test_years_before_1_are_refused_and_early_years_read_back(catalog):
    for year in (0, -1, -44, -9999):
        assert raised(lambda: catalog.format_date("en", "medium", year, 7, 10)) == (
            "I18N_DATE_VALUE", f"The year = {year} argument is out of range 1..=9999")
        assert raised(lambda: catalog.format_datetime("en", "text", year, 7, 10, 9, 30, 0, 0, "UTC", 0, 0)) == (
            "I18N_DATETIME_VALUE", f"The year = {year} argument is out of range 1..=9999")
    assert catalog.format_date("en", "medium", 1, 7, 10) == "Jul 10, 0001"
    assert catalog.format_date("en", "plain", 999, 7, 10) == "July 10, 0999"
    assert catalog.format_date("en", "short", 1, 7, 10) == "7/10/01"  # a two-digit year stays two digits


# The Coptic and Ethiopic calendars count their years on from one epoch as
# well: a year before their 1000 is written in four digits and reads back.
@pytest.mark.parametrize("locale, date, year", [
    ("en-u-ca-coptic", (1135, 10, 13), "0852"),
    ("en-u-ca-coptic", (284, 8, 29), "0001"),
    ("am-u-ca-ethiopic", (1000, 1, 1), "0992"),
    ("am-u-ca-ethiopic", (8, 8, 27), "0001"),
    ("en-u-ca-ethiopic", (500, 6, 1), "0492"),
])
def test_coptic_and_ethiopic_dates_read_back(catalog, locale, date, year):
    text = catalog.format_date(locale, "medium", *date)
    assert year in text, text
    assert json.loads(catalog.parse_date_json(locale, "medium", text))["value"] == dict(zip(("year", "month", "day"),
                                                                                            date))


# A long time is the locale's own long pattern without its zone field and
# the blanks and brackets that set it off, never a shorter layout rebuilt
# from its fields.
@pytest.mark.parametrize("locale, text", [
    ("ko", "\uc624\ud6c4 1\uc2dc 5\ubd84 7\ucd08"),
    ("th", "13 \u0e19\u0e32\u0e2c\u0e34\u0e01\u0e32 05 \u0e19\u0e32\u0e17\u0e35 07 "
           "\u0e27\u0e34\u0e19\u0e32\u0e17\u0e35"),
    ("fr-CA", "13 h 05 min 07 s"),
    ("bg", "13:05:07 \u0447."),
    ("zh-Hant", "\u4e0b\u53481:05:07"),
    ("fa", "\u06f1\u06f3:\u06f0\u06f5:\u06f0\u06f7"),
    ("en", "1:05:07\u202fPM"),
    ("sq", None),  # "h:mm:ss a, z": the comma goes with the zone, as medium shows
])
def test_long_times_keep_the_locale_layout(catalog, locale, text):
    if text is None:
        text = catalog.format_time(locale, "seconds", 13, 5, 7, 0)
    assert catalog.format_time(locale, "long", 13, 5, 7, 0) == text
    assert json.loads(catalog.parse_time_json(locale, "long", text))["value"] == {
        "hour": 13, "minute": 5, "second": 7, "nanosecond": 0}


ROUND_TRIP_FORMATS = {
    "date": {length: {"length": length, "input": {"mode": "strict_text", "two_digit_year_start": 1950}}
             for length in ("short", "medium", "long")},
    "datetime": {length: {"length": length, "time_zone_name": "none",
                          "input": {"mode": "strict_text", "two_digit_year_start": 1950}}
                 for length in ("short", "medium", "long")},
}


@pytest.fixture(scope="module")
def round_trips():
    return compiled(ROUND_TRIP_FORMATS)


# The first ISO date of a locale's calendar that reads back: the dates
# before the year 1 of its epoch are written in an era or with a sign that
# no typed date holds.
FIRST_READ = {"fa": (622, 1, 1), "en-u-ca-coptic": (284, 8, 29), "am-u-ca-ethiopic": (8, 8, 27)}


# parse(format(x)) == x over the admitted years, for every length: a year
# shown in two digits reads back within the profile's hundred years.
@settings(max_examples=300, deadline=None)
@given(year=st.integers(-9999, 9999), month=st.integers(1, 12), day=st.integers(1, 28),
       kind=st.sampled_from(["date", "datetime"]), length=st.sampled_from(["short", "medium", "long"]),
       locale=st.sampled_from(["en", "de", "fr", "ja", "th", "fa", "es-419", "en-u-ca-coptic", "am-u-ca-ethiopic",
                               "en-u-ca-ethioaa", "en-u-nu-roman", "he-u-nu-hebr", "zh-u-nu-hans",
                               "ja-u-nu-jpan"]))
def test_formatted_dates_read_back(round_trips, year, month, day, kind, length, locale):
    time = (9, 30, 0, 0)
    if kind == "date":
        write = lambda: round_trips.format_date(locale, length, year, month, day)
    else:
        write = lambda: round_trips.format_datetime(locale, length, year, month, day, *time, "UTC", 0, 0)
    if year < 1:
        assert raised(write)[0] == ("I18N_DATE_VALUE" if kind == "date" else "I18N_DATETIME_VALUE")
        return
    if (year, month, day) < FIRST_READ.get(locale, (1, 1, 1)):
        return
    text = write()
    parse = getattr(round_trips, f"parse_{kind}_json")
    read = json.loads(parse(locale, length, text))
    assert read["state"] == "valid", (text, read)
    # Typed one character at a time, no beginning of the text is invalid.
    for end in range(len(text)):
        assert json.loads(parse(locale, length, text[:end]))["state"] != "invalid", (text[:end], text)
    value = read["value"]
    assert (value["month"], value["day"]) == (month, day)
    if kind == "datetime":
        assert (value["hour"], value["minute"]) == time[:2]
    if value["year"] != year:
        assert not 1950 <= year <= 2049 and value["year"] == 1950 + (year - 1950) % 100, (text, value)


# A two-digit year reads back within the hundred Gregorian years from
# January 1 of the profile's start in every calendar, not within a hundred
# years of the calendar's own, which begin in March or September: every day
# of the first and the last of those years. A hundred Persian years can be a
# day shorter than the Gregorian ones: their first and last day are written
# alike, and read as the first.
@pytest.mark.parametrize("locale", ["de-u-ca-persian", "de-u-ca-coptic", "de-u-ca-ethiopic", "de-u-ca-indian"])
def test_two_digit_years_of_other_calendars_read_back_in_gregorian_years(catalog, locale):
    for year in (1950, 2049):
        for ordinal in range(dt.date(year, 1, 1).toordinal(), dt.date(year, 12, 31).toordinal() + 1):
            day = dt.date.fromordinal(ordinal)
            text = catalog.format_date(locale, "short", day.year, day.month, day.day)
            read = json.loads(catalog.parse_date_json(locale, "short", text))["value"]
            assert read is not None, (day, text)
            if (read["year"], read["month"], read["day"]) != (day.year, day.month, day.day):
                assert (day, read) == (dt.date(2049, 12, 31), {"year": 1950, "month": 1, "day": 1}), text
                assert catalog.format_date(locale, "short", 1950, 1, 1) == text


# In an Islamic calendar a hundred years are some 97 Gregorian ones, so a
# pattern of two-digit years writes dates of the profile's hundred years
# alike: the read is refused, while full years read back.
def test_two_digit_years_of_an_islamic_calendar_are_refused(catalog, round_trips):
    for calendar in ("islamic-civil", "islamic-umalqura", "islamic-tbla"):
        locale = f"de-u-ca-{calendar}"
        assert raised(lambda: catalog.parse_date_json(locale, "short", "")) == (
            "I18N_DATE_INPUT_TWO_DIGIT_YEAR",
            f'date profile "short" writes two-digit years, which the {calendar} calendar repeats within the '
            "hundred years from 1950")
        for year, month, day in ((1950, 1, 1), (2046, 10, 31), (1949, 10, 24)):
            text = round_trips.format_date(locale, "medium", year, month, day)
            assert json.loads(round_trips.parse_date_json(locale, "medium", text))["value"] == {
                "year": year, "month": month, "day": day}, text
    assert raised(lambda: catalog.parse_datetime_json("de-u-ca-islamic-civil", "text", ""))[0] == (
        "I18N_DATE_INPUT_TWO_DIGIT_YEAR")


def dumps(value):
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False)


def valid(value):
    return dumps({"state": "valid", "value": value, "error": None})


def judged(state, reason):
    return dumps({"state": state, "value": None, "error": reason})


def test_text_input(catalog):
    assert catalog.parse_date_json("en", "medium", "Nov 23, 1987") == valid({"year": 1987, "month": 11, "day": 23})
    assert catalog.parse_date_json("en", "short", "11/23/87") == valid({"year": 1987, "month": 11, "day": 23})
    assert catalog.parse_date_json("en", "medium", "Nov") == judged("incomplete", "unfinished_date_separator")
    assert catalog.parse_date_json("en", "medium", "nov 23, 1987") == judged("invalid", "unknown_month_name")
    assert catalog.parse_date_json("th", "short", "23/11/30") == valid({"year": 1987, "month": 11, "day": 23})
    assert catalog.parse_time_json("en", "short", "0:05\u202fAM") == judged("invalid", "hour_out_of_range")
    assert catalog.parse_time_json("zh-Hant", "short", "晚上7:05") == valid(
        {"hour": 19, "minute": 5, "second": 0, "nanosecond": 0})
    assert catalog.parse_datetime_json("en", "text", "2/30/24, 9:05\u202fAM") == judged("invalid", "invalid_date")
    assert catalog.parse_date_json("en", "medium", "Nov 23, 1987\u202e") == judged("invalid", "bidi_control")


@pytest.mark.parametrize("call, locale, profile, typed, reason", [
    # A name typed in part, a day period or a month.
    ("time", "en", "short", "9:30\u202fP", "unfinished_day_period"),
    ("date", "en", "medium", "J", "unfinished_month_name"),
    ("date", "en", "medium", "Ju", "unfinished_month_name"),
    ("date", "en", "plain-text", "September 2", "unfinished_date_separator"),
    ("date", "en", "plain-text", "Septem", "unfinished_month_name"),
    # A last field one digit short that a second digit makes valid.
    ("date", "sv", "short", "2021-11-0", "unfinished_date_field"),
    # "25" reads as a Buddhist year of 1950-2049 without a 29 February;
    # "2567" has one.
    ("date", "th", "medium-window", "29 \u0e01.\u0e1e. 25", "unfinished_date_field"),
])
def test_beginnings_of_valid_texts_are_incomplete(catalog, call, locale, profile, typed, reason):
    assert getattr(catalog, f"parse_{call}_json")(locale, profile, typed) == judged("incomplete", reason)


# A field nothing typed later can mend is judged at once: closed by the
# separator after it, full, or out of reach of more digits.
@pytest.mark.parametrize("call, locale, profile, typed, state, reason", [
    ("date", "en", "short", "13/", "invalid", "invalid_date"),
    ("date", "en", "short", "13/05/24", "invalid", "invalid_date"),
    ("date", "en", "short", "7/0/", "invalid", "invalid_date"),
    ("date", "en", "short", "2/30", "invalid", "invalid_date"),
    ("date", "en", "short", "1", "incomplete", "unfinished_date_separator"),
    ("date", "de", "medium", "32.11.2", "invalid", "invalid_date"),
    ("date", "de", "medium", "29.02.2023", "invalid", "invalid_date"),
    ("date", "de", "medium", "29.02.210", "incomplete", "year_requires_four_digits"),
    ("date", "en", "plain-text", "September 31", "invalid", "invalid_date"),
    ("time", "en", "short", "25:", "invalid", "hour_out_of_range"),
    ("time", "en", "short", "13:33\u202fP", "invalid", "hour_out_of_range"),
    ("time", "en", "short", "0", "incomplete", "unfinished_time_separator"),
    ("time", "de", "seconds", "22:61:", "invalid", "time_field_out_of_range"),
    ("time", "de", "seconds", "24", "invalid", "time_field_out_of_range"),
    # A year closed with too few digits, in a whole text.
    ("datetime", "en", "text", "7/10/4, 9:05\u202fPM", "invalid", "year_requires_four_digits"),
    ("date", "ja", "medium", "202/07/10", "invalid", "year_requires_four_digits"),
    ("date", "sv", "short", "202-07-10", "invalid", "year_requires_four_digits"),
    ("date", "en", "medium", "Jan 1, 0000", "invalid", "date_out_of_range"),
    ("date", "en", "medium", "Jan 1, 00001", "invalid", "date_field_too_long"),
    ("datetime", "en", "text", "1/1/00001, 9", "invalid", "date_field_too_long"),
])
def test_a_field_no_continuation_mends_is_invalid_at_once(catalog, call, locale, profile, typed, state, reason):
    assert getattr(catalog, f"parse_{call}_json")(locale, profile, typed) == judged(state, reason)


def test_separators_of_a_time_have_time_names(catalog):
    assert catalog.parse_time_json("en", "short", "9:05") == judged("incomplete", "unfinished_time_separator")
    assert catalog.parse_time_json("en", "short", "9:05 AM") == judged("invalid", "wrong_time_separator")
    assert catalog.parse_time_json("en", "short", "9.05") == judged("invalid", "wrong_time_separator")
    # In a datetime the date keeps the date names; the glue before the hour
    # and what follows are the time's.
    assert catalog.parse_datetime_json("en", "text", "2/3") == judged("incomplete", "unfinished_date_separator")
    assert catalog.parse_datetime_json("en", "text", "2-3") == judged("invalid", "wrong_date_separator")
    assert catalog.parse_datetime_json("en", "text", "2/3/24") == judged("incomplete", "unfinished_time_separator")
    assert catalog.parse_datetime_json("en", "text", "2/3/24 9") == judged("invalid", "wrong_time_separator")
    assert catalog.parse_datetime_json("en", "text", "2/3/24, 9:05") == judged(
        "incomplete", "unfinished_time_separator")


def test_a_leap_second_reads_back_as_it_is_written(catalog):
    leap = {"hour": 23, "minute": 59, "second": 60, "nanosecond": 0}
    for locale in ("en", "de", "ar", "ja", "hi"):
        shown = catalog.format_time(locale, "seconds", 23, 59, 60, 0)
        assert catalog.parse_time_json(locale, "seconds", shown) == valid(leap), (locale, shown)
    assert catalog.parse_time_segments_json("en", "boxes", "11", "59", "60", "PM") == valid(leap)
    assert catalog.parse_time_segments_json("en", "boxes", "11", "59", "61", "PM") == judged(
        "invalid", "time_field_out_of_range")
    assert raised(lambda: catalog.format_time("en", "seconds", 1, 1, 61, 0))[0] == "I18N_TIME_VALUE"


def test_input_mode_and_calendar_errors(catalog):
    assert raised(lambda: catalog.parse_date_json("1x", "plain", "")) == (
        "I18N_DATE_INPUT_MODE", 'date format profile "plain" does not declare an input mode')
    assert raised(lambda: catalog.parse_date_json("en", "boxes", "")) == (
        "I18N_DATE_INPUT_MODE", 'date format profile "boxes" does not declare strict_text input')
    assert raised(lambda: catalog.parse_time_json("en", "boxes", "")) == (
        "I18N_TEMPORAL_INPUT_MODE", 'time format profile "boxes" does not declare strict_text input')
    assert raised(lambda: catalog.parse_datetime_json("en", "none", "")) == (
        "I18N_DATETIME_INPUT_MODE", 'datetime format profile "none" does not declare an input mode')
    assert raised(lambda: catalog.parse_date_json("en-u-ca-japanese", "medium", "")) == (
        "I18N_DATE_INPUT_CALENDAR",
        'date profile "medium" needs explicit era or leap-month fields for calendar Japanese')


def test_segments(catalog):
    assert catalog.parse_date_segments_json("en", "boxes", "1987", "Nov", "23") == valid(
        {"year": 1987, "month": 11, "day": 23})
    assert catalog.parse_time_segments_json("en", "boxes", "1", "05", None, "PM") == judged(
        "incomplete", "missing_second")
    assert catalog.parse_time_segments_json("en", "boxes", "1", "05", "09", None) == judged(
        "incomplete", "missing_day_period")
    assert catalog.parse_time_segments_json("en", "boxes", "1", "05", "09", "PM") == valid(
        {"hour": 13, "minute": 5, "second": 9, "nanosecond": 0})
    assert catalog.parse_datetime_segments_json("en", "boxes", "1987", "Nox", "23", "25", "05", "09", "PM") == (
        judged("invalid", "unknown_month_name"))
    assert catalog.parse_datetime_segments_json("en", "boxes", "1987", "11", "23", "1", "05", "09", "PM") == valid(
        {"year": 1987, "month": 11, "day": 23, "hour": 13, "minute": 5, "second": 9, "nanosecond": 0})


CONTROLS = [chr(c) for c in (*range(0x202A, 0x202F), *range(0x2066, 0x206A))]
MARKS = ["\u200e", "\u200f", "\u061c"]


@settings(max_examples=150, deadline=None)
@given(text=st.text(max_size=24), control=st.sampled_from(CONTROLS), at=st.integers(min_value=0, max_value=24),
       profile=st.sampled_from(["short", "medium"]))
def test_typed_text_never_raises_and_controls_are_refused(catalog, text, control, at, profile):
    answer = json.loads(catalog.parse_date_json("en", profile, text))
    assert answer["state"] in {"valid", "incomplete", "invalid", "ambiguous"}
    assert (answer["value"] is None) == (answer["state"] != "valid")
    at = min(at, len(text))
    assert json.loads(catalog.parse_date_json("en", profile, text[:at] + control + text[at:])) == {
        "state": "invalid", "value": None, "error": "bidi_control"}
    segments = json.loads(catalog.parse_time_segments_json("en", "boxes", text, control, None, text))
    assert segments["state"] != "valid"


@settings(max_examples=60, deadline=None)
@given(day=st.dates(min_value=dt.date(1000, 1, 1)), marks=st.lists(st.tuples(st.integers(0, 40),
                                                                               st.sampled_from(MARKS)), max_size=4))
def test_marks_are_ignored(catalog, day, marks):
    text = catalog.format_date("en", "medium", day.year, day.month, day.day)
    for at, mark in marks:
        at = min(at, len(text))
        text = text[:at] + mark + text[at:]
    assert json.loads(catalog.parse_date_json("en", "medium", text))["value"] == {
        "year": day.year, "month": day.month, "day": day.day}
