"""Every integer parameter of the package, given a value outside its native
width, raises OverflowError with its fixed message and names the parameter
in the exception's notes (shown under the traceback); the catalog's date and
time fields instead raise their method's I18nCompileError range error, which
names the field in its message."""

import json

import pytest

from zarvo_core import i18n, template_parser

FORMATS = {
    "date": {"day": {"length": "short"}},
    "time": {"clock": {"length": "short"}},
    "datetime": {"stamp": {"length": "short", "time_zone_name": "short"}},
}


@pytest.fixture(scope="module")
def catalog():
    request = {
        "schema_version": 1, "active_locales": ["en"], "packages": [{"name": "app", "source_locale": "en"}],
        "catalogs": [{"path": "app/en.ftl", "package": "app", "layer": "base", "precedence": 0, "locale": "en",
                      "source": "hello = Hello\n"}],
        "formats": FORMATS,
    }
    return i18n.CatalogCompiler().compile(json.dumps(request))


# (callable taking keyword overrides, the valid keyword arguments)
DATE = dict(locale="en", profile="day", year=2024, month=7, day=10)
TIME = dict(locale="en", profile="clock", hour=9, minute=30, second=0, nanosecond=0)
DATETIME = dict(locale="en", profile="stamp", year=2024, month=7, day=10, hour=9, minute=30, second=0,
                nanosecond=0, time_zone="Europe/Berlin", offset_seconds=7200, epoch_seconds=1720596600)
TOKEN = dict(content="a", start_index=0, end_index=1, line_col=(1, 1))

CATALOG_CASES = [
    *[("format_date", DATE, name, "I18N_DATE_VALUE") for name in ("year", "month", "day")],
    *[("format_time", TIME, name, "I18N_TIME_VALUE") for name in ("hour", "minute", "second", "nanosecond")],
    *[("format_datetime", DATETIME, name, "I18N_DATETIME_VALUE") for name in
      ("year", "month", "day", "hour", "minute", "second", "nanosecond", "offset_seconds", "epoch_seconds")],
]
CASES = [("Token", TOKEN, name) for name in ("start_index", "end_index")]


def call(catalog, target, arguments):
    if target == "Token":
        return template_parser.Token(**arguments)
    return getattr(catalog, target)(**arguments)


@pytest.mark.parametrize("target, valid, name", CASES)
@pytest.mark.parametrize("value", [2**64, -2**64])
def test_out_of_range_integers_name_their_argument(catalog, target, valid, name, value):
    call(catalog, target, valid)
    with pytest.raises(OverflowError) as raised:
        call(catalog, target, {**valid, name: value})
    assert raised.value.__notes__ == [f"argument '{name}'"]


@pytest.mark.parametrize("target, valid, name, code", CATALOG_CASES)
@pytest.mark.parametrize("value", [2**64, -2**64])
def test_out_of_range_catalog_fields_name_their_argument(catalog, target, valid, name, code, value):
    call(catalog, target, valid)
    with pytest.raises(i18n.I18nCompileError) as raised:
        call(catalog, target, {**valid, name: value})
    assert raised.value.code == code
    assert str(raised.value).lower().startswith(f"the {name} = {value} argument is out of range ")


@pytest.mark.parametrize("line_col", [(2**64, 1), (1, -1)])
def test_an_integer_inside_a_tuple_argument_names_the_tuple(line_col):
    with pytest.raises(OverflowError) as raised:
        template_parser.Token("a", 0, 1, line_col)
    assert raised.value.__notes__ == ["argument 'line_col'"]
