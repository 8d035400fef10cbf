"""Keystrokes: typed dates, times, numbers and percents read a character at a time.

A form reads its field on every keystroke, so most calls see a text that is
not a whole value yet. Each line times one warm `parse_*_json` call (de and
en) on a text a user has typed so far: a whole value, one still being typed
(`incomplete`), one no continuation can mend (`invalid`), a percent without
its sign yet and a month name typed in part. Babel reads no partial text, so
the lines stand alone: compare two builds with `compare_builds.py` (for
example this release beside the one before it).
"""

from __future__ import annotations

import json

from i18n_catalog import compile_catalog
from run import best_time

CALLS = 20000

# (method, profile, {locale: [(what, text, state), ...]})
CASES = (
    ("parse_date_json", "short", {
        "en": [("whole", "11/23/87", "valid"), ("incomplete", "11/2", "incomplete"),
               ("incomplete, year open", "11/23/8", "incomplete"), ("invalid", "13/", "invalid")],
        "de": [("whole", "23.11.87", "valid"), ("incomplete", "23.1", "incomplete"),
               ("incomplete, year open", "23.11.8", "incomplete"), ("invalid", "32.11.2", "invalid")],
    }),
    ("parse_date_json", "long", {
        "en": [("month name in part", "Novem", "incomplete")],
        "de": [("month name in part", "23. Nov", "incomplete")],
    }),
    ("parse_time_json", "short", {
        "en": [("whole", "9:05\u202fPM", "valid"), ("incomplete", "9:0", "incomplete"), ("invalid", "25:", "invalid")],
        "de": [("whole", "09:05", "valid"), ("incomplete", "09:", "incomplete"), ("invalid", "22:6x", "invalid")],
    }),
    ("parse_datetime_json", "short", {
        "en": [("incomplete", "11/23/87, 9:0", "incomplete")],
        "de": [("incomplete", "23.11.87, 09:", "incomplete")],
    }),
    ("parse_number_json", "plain", {
        "en": [("whole", "1,234.5", "valid"), ("incomplete", "1,234.", "incomplete")],
        "de": [("whole", "1.234,5", "valid"), ("incomplete", "1.234,", "incomplete")],
    }),
    ("parse_percent_json", "need", {
        "en": [("whole", "12.5%", "valid"), ("sign missing", "12.5", "incomplete")],
        "de": [("whole", "12,5\u00a0%", "valid"), ("sign missing", "12,5", "incomplete")],
    }),
)


def load_catalog():
    return compile_catalog({
        "date": {"short": {"length": "short", "input": {"mode": "strict_text", "two_digit_year_start": 1950}},
                 "long": {"length": "long", "input": {"mode": "strict_text"}}},
        "time": {"short": {"length": "short", "input": {"mode": "strict_text"}}},
        "datetime": {"short": {"length": "short", "time_zone_name": "none", "input": {"mode": "strict_text", "two_digit_year_start": 1950}}},
        "number": {"plain": {}},
        "percent": {"need": {"input": {"affix": "required"}}},
    })


def run(report) -> None:
    catalog = load_catalog()
    for method, profile, by_locale in CASES:
        call = getattr(catalog, method)
        for locale, cases in by_locale.items():
            for what, text, state in cases:
                answer = json.loads(call(locale, profile, text))  # learns the layout
                if answer["state"] != state:
                    # An earlier build may judge the text otherwise: timed all the same.
                    print(f"  {method} {locale} {text!r} reads {answer['state']} ({answer['error']}), not {state}")
                seconds = best_time(lambda: call(locale, profile, text), repeat=7, number=CALLS)
                report(f"{method} {locale} {profile}, {what} (per call)", seconds)
