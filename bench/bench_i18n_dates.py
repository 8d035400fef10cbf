"""Dates and times beside Babel, in one run.

- `format_date` (en, medium) beside Babel's `format_date`.
- `format_datetime` with a zone name (en, long, Europe/Berlin) beside
  Babel's `format_datetime` with that `tzinfo`.
- `parse_date_json` (en, short "11/23/87") beside Babel's `parse_date`,
  warm (goal: at least 15x); the cold first call of a medium layout
  (learned from 367 formats) shown apart.
- Linear work: a warm `parse_date_json` on a 2 MB input beside a 1 MB one
  (at most 2.2x).
- Round trips: each side reads back its own formatting of the same dates
  (every month's first and last day of 2023 and 2024, 1987-11-23,
  1000-01-01, 1999-12-31, 9999-12-31) in the locales both know, short,
  medium and long; both failure counts are printed.
"""

from __future__ import annotations

import datetime as dt
import json
import time

from i18n_catalog import compile_catalog
import bounds
from run import best_time, ensure

LENGTHS = ("short", "medium", "long")


def profiles() -> dict:
    """The registry as a compile request gives it (absent fields left out)."""
    date = {length: {"length": length, "input": {"mode": "strict_text"}} for length in LENGTHS}
    for year in (1950, 1900, 2000, 9900, 960):
        date[f"short-{year}"] = {"length": "short", "input": {"mode": "strict_text", "two_digit_year_start": year}}
    return {"date": date, "datetime": {"zoned": {"length": "long", "time_zone_name": "long"}}}


def load_catalog():
    return compile_catalog(profiles())


def sweep_dates() -> list[dt.date]:
    dates = []
    for year in (2023, 2024):
        for month in range(1, 13):
            dates.append(dt.date(year, month, 1))
            dates.append((dt.date(year + month // 12, month % 12 + 1, 1) - dt.timedelta(days=1)))
    return dates + [dt.date(1987, 11, 23), dt.date(1000, 1, 1), dt.date(1999, 12, 31), dt.date(9999, 12, 31)]


def ours_reads_back(catalog, locale: str, length: str, day: dt.date) -> str:
    """"ok", "listed" (a year written with fewer than four digits) or "failed"."""
    text = catalog.format_date(locale, length, day.year, day.month, day.day)
    profile = length
    if length == "short":
        # A two-digit year reads back in a window that covers it.
        profile = "short-" + str(next(s for s in (9900, 2000, 1950, 1900, 960) if s <= day.year))
    answer = json.loads(catalog.parse_date_json(locale, profile, text))
    if answer["value"] == {"year": day.year, "month": day.month, "day": day.day}:
        return "ok"
    return "listed" if answer["error"] == "year_requires_four_digits" else "failed"


def run(report) -> None:
    catalog = load_catalog()
    ensure("babel")
    from zoneinfo import ZoneInfo

    from babel import Locale, UnknownLocaleError
    from babel.dates import format_date, format_datetime, parse_date
    from babel.localedata import locale_identifiers

    day = dt.date(1987, 11, 23)
    calls = 20000
    ours = best_time(lambda: catalog.format_date("en", "medium", 1987, 11, 23), number=calls)
    peer = best_time(lambda: format_date(day, format="medium", locale="en"), number=calls // 10)
    report("format_date en medium (per call)", ours, "Babel format_date", peer)

    berlin = ZoneInfo("Europe/Berlin")
    moment = dt.datetime(2024, 7, 10, 9, 30, tzinfo=berlin)
    epoch = int(moment.timestamp())
    ours = best_time(lambda: catalog.format_datetime("en", "zoned", 2024, 7, 10, 9, 30, 0, 0, "Europe/Berlin", 7200,
                                                     epoch), number=calls // 4)
    peer = best_time(lambda: format_datetime(moment, format="long", tzinfo=berlin, locale="en"), number=calls // 20)
    report("format_datetime en long, zone named (per call)", ours, "Babel format_datetime", peer)

    start = time.perf_counter()
    catalog.parse_date_json("en", "medium", "Nov 23, 1987")
    cold = time.perf_counter() - start
    # Babel reads numeric dates only.
    def ours_parse() -> float:
        return best_time(lambda: catalog.parse_date_json("en", "short-1950", "11/23/87"), number=calls)

    def peer_parse() -> float:
        return best_time(lambda: parse_date("11/23/87", locale="en", format="short"), number=calls // 10)

    ours, peer = ours_parse(), peer_parse()
    report("parse_date_json en short, warm (per call)", ours, "Babel parse_date", peer)
    figure = bounds.check(peer / ours, lambda: peer_parse() / ours_parse(), at_least=15)
    bounds.line(f"  parse_date_json en short: {figure.value:.1f}x Babel parse_date (goal 15x)", figure)
    report("parse_date_json en medium, cold first call", cold)

    mark = "\u200e"
    one = mark * ((1 << 20) // 3) + "Nov 23, 1987"
    two = mark * ((2 << 20) // 3) + "Nov 23, 1987"

    def doubling() -> float:
        small = best_time(lambda: catalog.parse_date_json("en", "medium", one), repeat=5)
        return best_time(lambda: catalog.parse_date_json("en", "medium", two), repeat=5) / small

    growth = bounds.check(doubling(), doubling, at_most=2.2)
    bounds.line(f"  parse_date_json 2 MB / 1 MB input: {growth.value:.2f}x the time (at most 2.2x)", growth)

    ours_failures = ours_listed = peer_failures = checked = 0
    for identifier in sorted(locale_identifiers()):
        try:
            Locale.parse(identifier)
        except (UnknownLocaleError, ValueError):
            continue
        tag = identifier.replace("_", "-")
        for length in LENGTHS:
            for value in sweep_dates():
                checked += 1
                try:
                    outcome = ours_reads_back(catalog, tag, length, value)
                except Exception:  # noqa: BLE001 - a locale or layout we refuse counts as a failure
                    outcome = "failed"
                ours_failures += outcome == "failed"
                ours_listed += outcome == "listed"
                try:
                    peer_ok = parse_date(format_date(value, format=length, locale=identifier), locale=identifier,
                                         format=length) == value
                except Exception:  # noqa: BLE001 - the peer raises for text it cannot read
                    peer_ok = False
                peer_failures += not peer_ok
    print(f"  round trips over {checked} formatted dates: ours failed {ours_failures} (and refused {ours_listed} "
          f"years written with fewer than four digits), Babel failed {peer_failures}")
