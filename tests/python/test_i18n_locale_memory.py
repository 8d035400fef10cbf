"""Locale ids come in unlimited supply (private-use subtags, extensions no
formatter reads, variants ICU has no data for; a web app passes its
client's locale): ids that differ only there share the formatters and input layouts of one catalog and the
entries ICU keeps by locale name, so thousands of them keep no memory of
their own. Measured in a subprocess, by its resident size alone."""

import sys

import pytest

from i18n_locale_runs import answers_under

GROWTH = r'''
import json
from i18n_locale_runs import request_json
from zarvo_core import i18n

FORMATS = {
    "number": {"plain": {}},
    "date": {"day": {"length": "short", "input": {"mode": "strict_text", "two_digit_year_start": 1950}}},
    "datetime": {"short": {"length": "short", "time_zone_name": "short"},
                 "long": {"length": "long", "time_zone_name": "long"}},
}
catalog = i18n.CatalogCompiler().compile(request_json(["en"], "hi = Hi\n", FORMATS))


def resident_kib():
    with open("/proc/self/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("VmRSS:"))


def use(first, count):
    answers = set()
    for i in range(first, first + count):
        for locale in (f"de-x-a{i:07d}", f"de-u-co-phonebk-t-en-x-b{i}", f"de-a{i:07d}"):
            answers.add(catalog.format_datetime(locale, "short", 2024, 7, 10, 9, 30, 0, 0, "Europe/Berlin", 7200,
                                                1720596600))
            answers.add(catalog.format_datetime(locale, "long", 2024, 7, 10, 9, 30, 0, 0, "Europe/Berlin", 7200,
                                                1720596600))
            answers.add(catalog.format_number(locale, "plain", "1234.5"))
            answers.add(catalog.parse_date_json(locale, "day", "10.07.24"))
    return sorted(answers)


seen = use(0, 500)
before = resident_kib()
again = use(500, 3000)
print(json.dumps({"growth_kib": resident_kib() - before, "same": seen == again, "answers": len(seen)}))
'''


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="reads /proc/self/status")
def test_private_use_ids_keep_no_memory_of_their_own():
    found = answers_under({}, GROWTH)
    assert found["same"] and found["answers"] == 4
    # 9,000 ids more: each used to keep some 7.5 KB (some 44 MB in all), a
    # variant id some 2 KB and 0.5 ms a call.
    assert found["growth_kib"] < 6 * 1024, found
