"""Catalog-side errors as Python sees them, through the test-only probe."""

import decimal
import json
import random

import pytest


def test_full_error_keeps_message_code_and_key_order(probe):
    with pytest.raises(ValueError) as raised:
        probe.raise_catalog_error(True)
    error = raised.value
    assert type(error).__name__ == "I18nCompileError"
    # Its tab and line break are escaped when it is made.
    assert str(error) == 'message "hi" is\\tdefined \\ twice\\né'
    assert error.code == "I18N_DUPLICATE_MESSAGE"
    assert list(vars(error)) == ["code", "diagnostic_json"]
    record = json.loads(error.diagnostic_json)
    assert list(record) == ["code", "message", "path", "start", "end", "line", "column", "message_id", "related"]
    assert record["message"] == str(error)
    assert record["related"] == [
        {"message": "previous definition is here", "path": "app/en.ftl", "start": 0, "end": 2, "line": 1, "column": 1}
    ]
    assert list(record["related"][0]) == ["message", "path", "start", "end", "line", "column"]
    assert "é" in error.diagnostic_json and "\\t" in error.diagnostic_json
    assert " " not in error.diagnostic_json.replace('"previous definition is here"', "").replace(
        json.dumps(str(error), ensure_ascii=False), "")


def test_minimal_error_writes_nulls(probe):
    with pytest.raises(ValueError) as raised:
        probe.raise_catalog_error(False)
    assert raised.value.diagnostic_json == (
        '{"code":"I18N_LOCALE_INVALID","message":"plain message","path":null,"start":null,"end":null,'
        '"line":null,"column":null,"message_id":null,"related":[]}')


@pytest.mark.parametrize(
    ("locale", "code", "message"),
    [
        ("EN-us", "I18N_LOCALE_NONCANONICAL", 'L must use canonical locale "en-US", got "EN-us"'),
        ("en_US", "I18N_LOCALE_NONCANONICAL", 'L must use canonical locale "en-US", got "en_US"'),
        ("iw", "I18N_LOCALE_NONCANONICAL", 'L must use canonical locale "he", got "iw"'),
        ("", "I18N_LOCALE_INVALID", 'L contains invalid locale "": The given language subtag is invalid'),
        ("en-Latn-Latn", "I18N_LOCALE_INVALID", 'L contains invalid locale "en-Latn-Latn": Invalid subtag'),
        ("en-u", "I18N_LOCALE_INVALID", 'L contains invalid locale "en-u": Invalid extension'),
        ("en-u-ca-gregory-u-nu-arab", "I18N_LOCALE_INVALID",
         'L contains invalid locale "en-u-ca-gregory-u-nu-arab": Duplicated extension'),
        ("en\u202e", "I18N_LOCALE_INVALID",
         'L contains invalid locale "en\\u{202e}": The given language subtag is invalid'),
    ],
)
def test_locale_reasons(probe, locale, code, message):
    with pytest.raises(ValueError) as raised:
        probe.check_canonical_locale("L", locale)
    assert raised.value.code == code
    assert str(raised.value) == message
    assert json.loads(raised.value.diagnostic_json)["message"] == message


def test_canonical_locale_passes(probe):
    assert probe.check_canonical_locale("artifact manifest locale", "en-US") is None
    assert probe.check_canonical_locale("L", "sr-Latn-RS") is None
    # After "x" every subtag is private use, so this "u" repeats nothing.
    assert probe.check_canonical_locale("L", "en-u-ca-x-u-nu-arab") is None


def test_rounding_matches_python_decimal_half_up(probe):
    rng = random.Random(20261212)
    for _ in range(3000):
        sign = rng.choice(["", "-", "+"])
        integer = str(rng.randrange(0, 10 ** rng.randrange(1, 12)))
        fraction = "".join(rng.choice("0123456789") for _ in range(rng.randrange(0, 9)))
        text = sign + integer + ("." + fraction if fraction else "")
        digits = rng.randrange(0, 7)
        expected = decimal.Decimal(text).quantize(decimal.Decimal(1).scaleb(-digits), rounding=decimal.ROUND_HALF_UP)
        got = probe.round_decimal(text, digits)
        assert decimal.Decimal(got) == expected, (text, digits)
        # Shown digits: exactly `digits` after the point, sign as typed.
        assert len(got.partition(".")[2]) == digits
        assert got.startswith(sign) or sign == ""


def test_decimal_refusals_name_their_reason(probe):
    for text in ("5.", "1e+3", "", " 1"):
        with pytest.raises(ValueError, match="Failed to parse the input string"):
            probe.round_decimal(text, 0)
    with pytest.raises(ValueError, match="Magnitude or number of digits exceeded"):
        probe.round_decimal("1e999999999", 0)
