"""Catalog answers computed in a subprocess under a given process
environment (ICU's default locale follows LC_ALL / LANG, so each
environment needs a process of its own). Shared by the environment and the
plural-rule tests. `every_answer` is what every format and parse call gives
for one locale, for the tests that hold two ids to the same answers.

A test's script compiles `request_json(locales, ftl, formats)`: one
catalog per locale, all with the same messages, the first locale the source
(its catalog keeps the `@param` lines, the others drop them); it prints its
answers as one JSON text."""

from __future__ import annotations

import json
import os
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent


EVERY_KIND_FORMATS = {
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


def every_answer(catalog, locale: str) -> list:
    """Every format and parse call's answer for `locale` on a catalog compiled
    with `EVERY_KIND_FORMATS`."""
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


def request_json(locales: list[str], ftl: str, formats: dict) -> str:
    translated = "".join(line for line in ftl.splitlines(keepends=True) if not line.startswith("# @param"))
    return json.dumps({
        "schema_version": 1, "active_locales": locales,
        "packages": [{"name": "app", "source_locale": locales[0]}],
        "catalogs": [{"path": locale + ".ftl", "package": "app", "layer": "base", "precedence": 0, "locale": locale,
                      "source": ftl if locale == locales[0] else translated}
                     for locale in locales],
        "formats": formats,
    })


def answers_under(environment: dict[str, str], script: str, *args: str) -> dict:
    """The JSON that `script` prints, run with `args` under `environment`."""
    path = os.pathsep.join([str(HERE), os.environ.get("PYTHONPATH", "")])
    env = dict(os.environ, **environment, PYTHONPATH=path)
    done = subprocess.run([sys.executable, "-c", script, *args], env=env, capture_output=True, text=True,
                          timeout=120, check=False)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)
