"""Numbers, percents, currencies, lists, units and relative days on a
compiled catalog, typed number and percent input with its `ParseResult`
envelope, and the browser parser artifact. Texts fixed here are ones CLDR
has kept for years (English, German); everything locale-wide is compared
with ICU in the C++ sweep."""

import hashlib
from decimal import Decimal
import json
import re

import pytest
from hypothesis import HealthCheck, given, settings, strategies as st

from i18n_projects import catalog as project_catalog, request
from test_i18n_artifacts import artifact, dumps, entry

from zarvo_core import i18n
from zarvo_core._excerpt import excerpt

REGISTRY = {
    "number": {"plain": {}, "sci": {"input": {"notation": "decimal_or_scientific"}}},
    "percent": {"need": {"input": {"affix": "required"}}, "omit": {"input": {"affix": "omit"}}},
    "currency": {"money": {}},
    "list": {"and": {"kind": "and", "length": "wide"}, "or_narrow": {"kind": "or", "length": "narrow"}},
    "unit": {"long": {"width": "long"}, "short": {"width": "short"}},
    "relative_time": {"days": {"unit": "day"}},
}


@pytest.fixture(scope="module")
def catalog(probe):
    data = artifact({"en": "hello = Hi\n"}, {"en": {"hello": entry("en", "hello")}}, REGISTRY)
    return probe.load_catalog(dumps(data))


def raised(call, *args):
    with pytest.raises(ValueError) as caught:
        call(*args)
    return caught.value.code, str(caught.value)


def valid(value):
    return '{"state":"valid","value":"%s","error":null}' % value


def judged(state, reason):
    return '{"state":"%s","value":null,"error":"%s"}' % (state, reason)


def test_signatures_and_arguments(catalog):
    kind = type(catalog)
    assert kind.format_percent.__text_signature__ == "($self, locale, profile, value)"
    assert kind.format_currency.__text_signature__ == "($self, locale, profile, value, currency)"
    assert kind.parse_number_json.__text_signature__ == "($self, locale, profile, input)"
    assert kind.parse_percent_json.__text_signature__ == "($self, locale, profile, input)"
    assert kind.browser_parser_artifact_json.__text_signature__ == "($self, locale)"
    assert kind.format_list.__text_signature__ == "($self, locale, profile, values)"
    assert kind.format_unit.__text_signature__ == "($self, locale, profile, value, unit)"
    assert kind.format_relative_time.__text_signature__ == "($self, locale, profile, value, unit)"
    assert catalog.format_list("en", "and", ("a", "b")) == "a and b"  # any sequence of str
    for values in ["ab", {"a"}, (v for v in "ab"), ["a", 1]]:
        with pytest.raises(TypeError, match="argument 'values'"):
            catalog.format_list("x y", "nope", values)  # before any core check
    with pytest.raises(TypeError, match="argument 'currency'"):
        catalog.format_currency("en", "money", "1", None)
    assert catalog.format_currency(locale="en", profile="money", value="1", currency="USD") == "$1.00"


def test_formatting(catalog):
    cases = [
        (catalog.format_number, ("en", "plain", "0.30000"), "0.30000"),
        (catalog.format_number, ("en", "sci", "-1234.50"), "-1,234.50"),
        (catalog.format_number, ("de", "plain", "+007"), "+7"),
        (catalog.format_percent, ("en", "need", "0.5"), "50%"),
        (catalog.format_percent, ("en", "need", "0.125"), "12.5%"),
        (catalog.format_percent, ("en", "need", "0.5000"), "50.00%"),
        (catalog.format_percent, ("en", "need", "-0.25"), "-25%"),
        (catalog.format_percent, ("en", "omit", "1e-2"), "1%"),
        (catalog.format_percent, ("en", "need", "-0"), "-0%"),
        (catalog.format_currency, ("en", "money", "2.345", "USD"), "$2.35"),
        (catalog.format_currency, ("en", "money", "-2.345", "USD"), "-$2.35"),
        (catalog.format_currency, ("en", "money", "1234.5", "JPY"), "\xa51,235"),
        (catalog.format_currency, ("en", "money", "1.5", "XYZ"), "XYZ\xa01.50"),  # unlisted: 2 digits
        (catalog.format_list, ("en", "and", []), ""),
        (catalog.format_list, ("en", "and", ["<b>"]), "<b>"),
        (catalog.format_list, ("en", "and", ["a", "b", "c"]), "a, b, and c"),
        (catalog.format_list, ("en", "or_narrow", ["a", "b", "c"]), "a, b, or c"),
        (catalog.format_unit, ("en", "long", "1.0", "meter"), "1.0 meters"),
        (catalog.format_unit, ("en", "short", "5", "mile-per-hour"), "5 mph"),
        (catalog.format_relative_time, ("en", "days", "1", "day"), "in 1 day"),
        (catalog.format_relative_time, ("en", "days", "-1", "day"), "1 day ago"),
        (catalog.format_relative_time, ("en", "days", "0", "day"), "in 0 days"),
        (catalog.format_relative_time, ("en", "days", "-0", "day"), "0 days ago"),
        (catalog.format_relative_time, ("en", "days", "1.5", "day"), "in 1.5 days"),
        # The category of a long amount comes from all its digits.
        (catalog.format_relative_time, ("en", "days", "1000000000000000001", "day"),
         "in 1,000,000,000,000,000,001 days"),
        (catalog.format_relative_time, ("en", "days", "-100000000000000000001", "day"),
         "100,000,000,000,000,000,001 days ago"),
    ]
    for call, args, expected in cases:
        assert call(*args) == expected, (call.__name__, args)
    # Repeated calls answer from the catalog's cached number shape alike.
    assert [catalog.format_number("de", "plain", "1234567.5") for _ in range(3)] == ["1.234.567,5"] * 3


# "-u-cf-account" chooses the accounting pattern, as ICU's own currency
# format of "en@cf=account" writes it (the call repeated from the cache).
@pytest.mark.parametrize("locale, value, currency, text", [
    ("en-u-cf-account", "-1234.5", "USD", "($1,234.50)"),
    ("en-u-cf-account", "1234.5", "USD", "$1,234.50"),
    ("en-u-cf-account", "-1234.5", "JPY", "(\xa51,235)"),
    ("en-u-cf-account", "-12345678901234567890123.5", "EUR", "(\u20ac12,345,678,901,234,567,890,123.50)"),
    ("ja-u-cf-account", "-1234.5", "USD", "($1,234.50)"),
    ("fr-u-cf-account", "-1234.5", "EUR", "(1\u202f234,50\xa0\u20ac)"),
    ("de-u-cf-account", "-1234.5", "EUR", "-1.234,50\xa0\u20ac"),
    ("en-u-cf-standard", "-1234.5", "USD", "-$1,234.50"),
    ("en", "-1234.5", "USD", "-$1,234.50"),
])
def test_accounting_currency_format(catalog, locale, value, currency, text):
    assert [catalog.format_currency(locale, "money", value, currency) for _ in range(2)] == [text] * 2


# The value strings of the format calls: a sign ("+" shows the locale's
# plus sign, "-0" its minus), digits with at most one point (".5" but not
# "5."), an exponent; typed leading zeros are dropped, never grouped; at
# most 32,768 integer digits and 999 shown fraction digits, refused as the
# value's fault.
def test_value_strings():
    catalog = i18n.CatalogCompiler().compile(request([project_catalog("a.ftl", "hi = Hi\n")], formats=REGISTRY))
    shown = [
        ("00012", "12", "1,200%", "$12.00", "12 m"),
        ("007", "7", "700%", "$7.00", "7 m"),
        ("-00012.50", "-12.50", "-1,250%", "-$12.50", "-12.50 m"),
        ("0e3", "0", "0%", "$0.00", "0 m"),
        ("000.5", "0.5", "50%", "$0.50", "0.5 m"),
        ("+1", "+1", "100%", "$1.00", "+1 m"),
        (".5", "0.5", "50%", "$0.50", "0.5 m"),
        ("1e3", "1,000", "100,000%", "$1,000.00", "1,000 m"),
        ("-0", "-0", "-0%", "-$0.00", "-0 m"),
        ("0." + "0" * 998 + "1", "0." + "0" * 998 + "1", None, "$0.00", None),
    ]
    for value, number, percent, currency, unit in shown:
        if number is not None:
            assert catalog.format_number("en", "plain", value) == number, value
        if percent is not None:
            assert catalog.format_percent("en", "need", value) == percent, value
        if currency is not None:
            assert catalog.format_currency("en", "money", value, "USD") == currency, value
        if unit is not None:
            assert catalog.format_unit("en", "short", value, "meter") == unit, value
    assert catalog.format_number("en", "plain", "1" * 32768).replace(",", "") == "1" * 32768
    # Leading zeros are dropped, and never count as digits.
    assert catalog.format_number("en", "plain", "0" * 65536 + "12") == "12"
    assert catalog.format_number("en", "plain", "-" + "0" * 70000 + "1234.50") == "-1,234.50"
    assert catalog.format_percent("en", "need", "0" * 65536 + ".5") == "50%"
    refused = lambda value: ("I18N_FORMAT_NUMBER_VALUE", f'invalid exact decimal "{excerpt(value)}": Magnitude or number of digits exceeded')
    for value in ["0." + "1" * 1000, "1." + "0" * 1000, "1e-1000", "1" * 32769]:
        assert raised(catalog.format_number, "en", "plain", value) == refused(value)
        assert raised(catalog.format_unit, "en", "short", value, "meter") == refused(value)
        assert raised(catalog.format_relative_time, "en", "days", value, "day") == refused(value)
    for value in ["0." + "1" * 1002, "1e-1002"]:
        assert raised(catalog.format_percent, "en", "need", value) == refused(value)
    assert catalog.format_percent("en", "need", "0." + "1" * 1001).endswith("1%")
    for value in ["", "5.", "1,000", "1_000", " 1", "1e+3", "--1", "0x10", "1.5e"]:
        assert raised(catalog.format_number, "en", "plain", value) == (
            "I18N_FORMAT_NUMBER_VALUE", f'invalid exact decimal "{value}": Failed to parse the input string')


def test_errors_in_order(catalog):
    nines = "9" * 32768 + ".995"
    cases = [
        ((catalog.format_percent, "en", "Need", "1"), "I18N_FORMAT_PROFILE_UNKNOWN", 'unknown percent format profile "Need"'),
        ((catalog.format_percent, "x y", "need", "1."), "I18N_FORMAT_LOCALE",
         'invalid format locale "x y": The given language subtag is invalid'),
        ((catalog.format_percent, "en", "need", "9" * 32767), "I18N_PERCENT_VALUE",
         "percent ratio is too large to multiply by 100"),
        ((catalog.format_currency, "x y", "money", "1.", "usd"), "I18N_CURRENCY_CODE",
         'currency code must be exactly three uppercase ASCII letters; got "usd"'),
        ((catalog.format_currency, "en", "nope", "1", "usd"), "I18N_FORMAT_PROFILE_UNKNOWN",
         'unknown currency format profile "nope"'),
        ((catalog.format_currency, "en", "money", nines, "USD"), "I18N_FORMAT_NUMBER_VALUE",
         'invalid exact decimal "%s": Magnitude or number of digits exceeded' % excerpt(nines)),
        ((catalog.format_unit, "x y", "long", "1", "Meter"), "I18N_UNIT_ID",
         "unit ID \"Meter\" must use lowercase ASCII letters, digits, and '-'"),
        ((catalog.format_relative_time, "x y", "days", "1", "days"), "I18N_RELATIVE_TIME_UNIT",
         "relative-time profile \"days\" requires unit 'day'; got \"days\""),
        ((catalog.parse_number_json, "en", "nope", "1"), "I18N_FORMAT_PROFILE_UNKNOWN",
         'unknown number format profile "nope"'),
        ((catalog.parse_percent_json, "en-", "need", "1%"), "I18N_FORMAT_LOCALE", None),
        ((catalog.browser_parser_artifact_json, "x y"), "I18N_FORMAT_LOCALE",
         'invalid format locale "x y": The given language subtag is invalid'),
    ]
    for (call, *args), code, message in cases:
        got_code, got_message = raised(call, *args)
        assert got_code == code, (call.__name__, args[:2])
        if message is not None:
            assert got_message == message
    # A well-formed unit ID that CLDR has no unit for has its own code,
    # after the locale and the value.
    assert raised(catalog.format_unit, "en", "long", "1", "bogus") == (
        "I18N_UNIT_UNKNOWN", 'unit ID "bogus" names no unit in CLDR\'s data')
    assert raised(catalog.format_unit, "en", "long", "1", "meter-per-bogus")[0] == "I18N_UNIT_UNKNOWN"
    assert raised(catalog.format_unit, "en", "long", "x", "bogus")[0] == "I18N_FORMAT_NUMBER_VALUE"
    # ICU reads these ids but holds no names for them (a later ICU may).
    for unit in ("portion", "100-kilometer"):
        try:
            catalog.format_unit("en", "long", "2", unit)
        except ValueError as error:
            assert (error.code, str(error)) == (
                "I18N_UNIT_UNKNOWN", f'unit ID "{unit}" names no unit in CLDR\'s data'), unit


def test_number_input(catalog):
    cases = [
        ("plain", "1,234.5", valid("1234.5")),
        # A valid value is a Decimal argument's text: no leading zero.
        ("plain", "007", valid("7")),
        ("plain", "-000.00", valid("-0.00")),
        ("plain", "0,001", valid("1")),
        ("sci", "007E2", valid("700")),
        ("sci", "0E3", valid("0")),
        ("plain", "+3", valid("3")),
        ("plain", "", judged("incomplete", "empty")),
        ("plain", " ", judged("invalid", "whitespace")),
        ("plain", "-", judged("incomplete", "sign_without_digits")),
        ("plain", "--1", judged("invalid", "foreign_or_invalid_digit")),
        ("plain", "1,23", judged("incomplete", "unfinished_group")),
        ("plain", "1,2345", judged("invalid", "wrong_primary_group")),
        ("plain", "1234,567", judged("invalid", "wrong_leading_group")),
        ("plain", "1,,234", judged("invalid", "empty_group")),
        ("plain", "1.5,0", judged("invalid", "grouping_in_fraction")),
        ("plain", "1.", judged("incomplete", "missing_fraction_digits")),
        ("plain", ".5", judged("invalid", "missing_integer_digits")),  # no digit can come before the "."
        ("plain", "1.2.3", judged("invalid", "multiple_decimal_separators")),
        ("plain", "1E3", judged("invalid", "foreign_or_invalid_digit")),
        ("sci", "1E3", valid("1000")),
        ("sci", "12.50e1", valid("125.0")),
        ("sci", "0E-2", valid("0.00")),
        ("sci", "1E", judged("incomplete", "missing_exponent_digits")),
        ("sci", "1E-", judged("incomplete", "missing_exponent_digits")),
        ("sci", "1E3E4", judged("invalid", "multiple_exponents")),
        ("sci", "1,2E3", judged("invalid", "wrong_primary_group")),  # the exponent closes the mantissa
        ("sci", "1E99999", judged("invalid", "exponent_out_of_range")),
        ("sci", "10E32767", judged("invalid", "number_out_of_range")),
        ("plain", "1\u200f2", valid("12")),  # marks are removed first
        ("plain", "\u202b12", judged("invalid", "bidi_control")),
    ]
    for profile, typed, expected in cases:
        assert catalog.parse_number_json("en", profile, typed) == expected, (profile, typed)
    # fa's minus carries a mark; typed without it, it still reads.
    assert catalog.parse_number_json("fa", "plain", "\u2212\u06f1\u06f2") == valid("-12")
    assert catalog.parse_number_json("ar-u-nu-arab", "plain", "12") == judged("invalid", "foreign_or_invalid_digit")


def test_percent_input(catalog):
    cases = [
        ("need", "12.5%", valid("0.125")),
        ("need", "-12.5%", valid("-0.125")),
        ("need", "+12.5%", valid("0.125")),
        ("need", "12.5", judged("incomplete", "missing_percent_affix")),
        ("need", "12.5 %", judged("invalid", "whitespace")),
        ("need", "%12.5", judged("invalid", "wrong_percent_affix")),
        ("need", "1,2%", judged("invalid", "wrong_primary_group")),  # so does the percent sign
        ("need", "\u200e12.5%\u200f", valid("0.125")),
        ("need", "12\u202b.5%", judged("invalid", "bidi_control")),
        ("need", "--12.5%", judged("invalid", "foreign_or_invalid_digit")),  # one sign only
        ("need", "+-12.5%", judged("invalid", "foreign_or_invalid_digit")),
        ("need", "-0%", valid("-0.00")),
        ("omit", "12.5", valid("0.125")),
        ("omit", "007", valid("0.07")),
        ("omit", "0,001", valid("0.01")),
        ("need", "0,100%", valid("1.00")),
        # "omit": the percent sign is optional, and misplaced one is named.
        ("omit", "12.5%", valid("0.125")),
        ("omit", "-12.5%", valid("-0.125")),
        ("omit", "844,500%", valid("8445.00")),
        ("omit", "%12.5", judged("invalid", "wrong_percent_affix")),
        ("omit", "12%5", judged("invalid", "wrong_percent_affix")),
        ("omit", "12.5 %", judged("invalid", "whitespace")),
        ("omit", "\u200e12.5%\u200f", valid("0.125")),
        ("omit", "\u202b12", judged("invalid", "bidi_control")),
    ]
    for profile, typed, expected in cases:
        assert catalog.parse_percent_json("en", profile, typed) == expected, (profile, typed)
    assert catalog.parse_percent_json("ar-u-nu-arab", "need", "\u0661\u0662%") == judged("invalid", "wrong_percent_affix")
    assert catalog.parse_percent_json("de", "need", "12,5 %") == judged("invalid", "wrong_percent_affix")
    assert catalog.parse_percent_json("de", "need", catalog.format_percent("de", "need", "0.125")) == valid("0.125")


def test_browser_parser_artifact(catalog, probe):
    text = catalog.browser_parser_artifact_json("EN")
    parsed = json.loads(text)
    assert list(parsed) == ["formats_revision", "locale", "number", "percent", "revision", "schema_version"]
    assert parsed["locale"] == "EN" and parsed["schema_version"] == 1
    assert parsed["formats_revision"] == catalog.formats_revision
    revision_input = [1, "EN", catalog.formats_revision, parsed["number"], parsed["percent"]]
    assert parsed["revision"] == hashlib.sha256(dumps(revision_input).encode()).hexdigest()
    assert dumps(parsed) == text and catalog.browser_parser_artifact_json("EN") == text
    assert json.loads(catalog.browser_parser_artifact_json("en"))["revision"] != parsed["revision"]
    plain, sci = parsed["number"]["plain"], parsed["number"]["sci"]
    assert (plain["notation"], sci["notation"]) == ("decimal", "decimal_or_scientific")
    assert dict(plain, notation=None) == dict(sci, notation=None)
    assert [p["negative"] for p in parsed["percent"]["need"]["patterns"]] == [True, False, False]
    assert parsed["percent"]["omit"]["affix"] == "omit"
    assert parsed["percent"]["need"]["numbers"]["notation"] == "decimal"
    # Sign texts stay as loaded, marks included; only the reader ignores them.
    fa = json.loads(catalog.browser_parser_artifact_json("fa"))["number"]["plain"]
    assert fa["minus_prefix"] == "\u200e\u2212"
    empty = probe.load_catalog(dumps(artifact({"en": "hello = Hi\n"}, {"en": {"hello": entry("en", "hello")}}, {})))
    assert json.loads(empty.browser_parser_artifact_json("en"))["number"] == {}


# Typed input never raises: over each sampled locale's own symbols, marks,
# spaces, ASCII digits, "E" and "%", every answer is the envelope with a
# reason from the tables, a valid value is an exact decimal, and an
# embedding or isolate control is always "bidi_control".
REASONS = {
    "empty", "whitespace", "sign_without_digits", "multiple_decimal_separators", "missing_integer_digits",
    "missing_fraction_digits", "unfinished_group", "empty_group", "grouping_not_allowed", "wrong_primary_group",
    "wrong_secondary_group", "wrong_leading_group", "foreign_or_invalid_digit", "grouping_in_fraction",
    "number_out_of_range", "multiple_exponents", "missing_exponent_digits", "foreign_or_invalid_exponent_digit",
    "exponent_out_of_range", "bidi_control", "wrong_percent_affix", "missing_percent_affix", "unfinished_percent_affix",
    "too_many_fraction_digits"}
# The text a Decimal message argument accepts.
EXACT = re.compile(r"-?(0|[1-9][0-9]*)(\.[0-9]+)?\Z")
CONTROLS = "\u202a\u202b\u202c\u202d\u202e\u2066\u2067\u2068\u2069"
SAMPLED = ["en", "de", "fr", "ar", "fa", "ps", "hi-u-nu-deva", "en-IN", "bn", "de-CH", "zh-u-nu-hanidec"]


@pytest.fixture(scope="module")
def alphabets(catalog):
    found = {}
    for locale in SAMPLED:
        parsed = json.loads(catalog.browser_parser_artifact_json(locale))
        record = parsed["number"]["plain"]
        pieces = record["digits"] + [record[k] for k in (
            "decimal", "grouping", "minus_prefix", "minus_suffix", "plus_prefix", "plus_suffix")]
        for pattern in parsed["percent"]["need"]["patterns"]:
            pieces += [pattern["prefix"], pattern["suffix"]]
        pieces += list("0123456789Ee%+-., ") + ["\u00a0", "\u202f", "\u200e", "\u200f", "\u061c", "\u066a"]
        found[locale] = sorted({p for p in pieces if p})
    return found


@settings(max_examples=300, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(data=st.data())
def test_typed_input_never_raises(catalog, alphabets, data):
    locale = data.draw(st.sampled_from(SAMPLED))
    pieces = data.draw(st.lists(st.sampled_from(alphabets[locale] + list(CONTROLS)), max_size=12))
    typed = "".join(pieces)
    for call, profile in [(catalog.parse_number_json, "plain"), (catalog.parse_number_json, "sci"),
                          (catalog.parse_percent_json, "need"), (catalog.parse_percent_json, "omit")]:
        text = call(locale, profile, typed)
        answer = json.loads(text)
        assert list(answer) == ["state", "value", "error"] and dumps(answer) == text
        if answer["state"] == "valid":
            assert answer["error"] is None and EXACT.match(answer["value"]), (typed, answer)
        else:
            assert answer["state"] in ("incomplete", "invalid") and answer["error"] in REASONS
            assert answer["value"] is None
        if any(c in typed for c in CONTROLS):
            assert answer == {"state": "invalid", "value": None, "error": "bidi_control"}, (profile, typed)


# parse(format(x)) == x for numbers and percents: an "omit" profile reads
# what it writes and the bare number alike, and a rule-based numbering
# system writes what its locale reads.
@settings(max_examples=200, deadline=None)
@given(digits=st.integers(0, 10**12), scale=st.integers(0, 6), negative=st.booleans(),
       locale=st.sampled_from(SAMPLED + ["en-u-nu-roman", "zh-u-nu-hans", "he-u-nu-hebr", "ar-u-nu-finance"]))
def test_formatted_numbers_and_percents_read_back(catalog, digits, scale, negative, locale):
    text = str(digits).rjust(scale + 1, "0")
    value = ("-" if negative else "") + (text[:-scale] + "." + text[-scale:] if scale else text)
    written = catalog.format_number(locale, "plain", value)
    assert json.loads(catalog.parse_number_json(locale, "plain", written))["value"] == value, written
    assert_typed_on(lambda typed: catalog.parse_number_json(locale, "plain", typed), written)
    for profile in ("need", "omit"):
        percent = catalog.format_percent(locale, profile, value)
        read = json.loads(catalog.parse_percent_json(locale, profile, percent))
        assert read["state"] == "valid" and Decimal(read["value"]) == Decimal(value), (profile, percent, read)
        assert_typed_on(lambda typed: catalog.parse_percent_json(locale, profile, typed), percent)


def assert_typed_on(parse, text):
    """Typed one character at a time, no beginning of `text` is invalid."""
    for end in range(len(text)):
        answer = json.loads(parse(text[:end]))
        assert answer["state"] != "invalid", (text[:end], text, answer)


@pytest.mark.parametrize("locale, profile, typed, reason", [
    # The other decimal mark typed: the group before it is already too long.
    ("de", "plain", "1234.5", "wrong_leading_group"),
    ("de", "plain", "1234.56", "wrong_leading_group"),
    ("de", "plain", "12345.6", "wrong_leading_group"),
    ("en", "plain", "1234,5", "wrong_leading_group"),
    ("fr", "plain", "1234\u202f5", "wrong_leading_group"),
    ("en", "plain", "1,23.4", "wrong_primary_group"),
    ("en", "sci", "1,2E3", "wrong_primary_group"),
    ("en", "sci", "1.E3", "missing_fraction_digits"),
    ("en", "plain", ".5", "missing_integer_digits"),
    ("en", "need", "1,2%", "wrong_primary_group"),
    ("en", "need", "12a", "foreign_or_invalid_digit"),
    # No format call shows more than 999 fraction digits.
    ("en", "sci", "1E-1000", "too_many_fraction_digits"),
    ("en", "plain", "0." + "1" * 1000, "too_many_fraction_digits"),
    ("en", "need", "0." + "1" * 1000 + "%", "too_many_fraction_digits"),
])
def test_a_text_no_continuation_mends_is_invalid(catalog, locale, profile, typed, reason):
    parse = catalog.parse_percent_json if profile in ("need", "omit") else catalog.parse_number_json
    assert parse(locale, profile, typed) == judged("invalid", reason)


def test_what_a_reader_calls_valid_the_format_calls_accept(catalog):
    for typed in ("1E-999", "0." + "1" * 999, "1E32767"):
        value = json.loads(catalog.parse_number_json("en", "sci", typed))["value"]
        assert catalog.format_number("en", "plain", value)
    ratio = json.loads(catalog.parse_percent_json("en", "need", "0." + "1" * 999 + "%"))["value"]
    assert catalog.format_percent("en", "need", ratio) == "0." + "1" * 999 + "%"
    # Past the integer digits a percent can show, the percent's own code.
    assert raised(lambda: catalog.format_percent("en", "need", "1" * 32767)) == (
        "I18N_PERCENT_VALUE", "percent ratio is too large to multiply by 100")


# ICU writes "%" in "ur-IN"'s percents and units, U+066A in "ar-u-nu-latn"'s
# long unit: there both read. In "ar-EG" and "fa" it writes U+066A alone
# ("ar" writes what "ar-u-nu-latn" writes from ICU 76 on).
@pytest.mark.parametrize("locale, both_read", [
    ("ur-IN", True), ("ur-u-nu-arabext", True), ("ar-u-nu-latn", True), ("en-u-nu-arab", False), ("ar-EG", False),
    ("fa", False), ("en", False)])
def test_one_percent_sign_per_locale(catalog, locale, both_read):
    percent = catalog.format_percent(locale, "need", "0.05")
    own, other = ("\u066a", "%") if "\u066a" in percent else ("%", "\u066a")
    for width in ("short", "long"):
        assert other not in catalog.format_unit(locale, width, "5", "percent")
    assert catalog.parse_percent_json(locale, "need", percent) == valid("0.05")
    read = json.loads(catalog.parse_percent_json(locale, "need", percent.replace(own, other)))
    assert read["value" if both_read else "error"] == ("0.05" if both_read else "wrong_percent_affix"), read


# Where a locale writes U+2212 as its minus, the ASCII hyphen typed in its
# place reads the same value, in numbers and in percents of every form.
@pytest.mark.parametrize("locale", ["eu", "sv", "fa", "fi", "et", "sl", "nb", "lt", "hr"])
def test_a_hyphen_reads_as_the_minus_a_locale_writes(catalog, locale):
    for call, parse, profiles in ((catalog.format_number, catalog.parse_number_json, ("plain",)),
                                  (catalog.format_percent, catalog.parse_percent_json, ("need", "omit"))):
        for profile in profiles:
            written = call(locale, profile, "-0.5")
            typed = written.replace("\u2212", "-")
            assert typed != written and parse(locale, profile, typed) == parse(locale, profile, written), written
