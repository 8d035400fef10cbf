"""Numbers, percents, currencies, lists and units beside Babel, in one run.

Both sides are timed from Python: the `CompiledCatalog` methods of a
catalog from `CatalogCompiler.compile` (warm: the locale's number shape is
learned by the first call), and Babel's functions, numbers unquantized
(`decimal_quantization=False`), the same values, for de and en:
`format_decimal`, `format_percent`, `format_currency`, `parse_decimal`,
`format_list` and `format_unit`. The C++ engine alone is printed beside.
Goals: `parse_number_json` and `format_list` at least 15x Babel.
Then the linear-work ratios: typed input of 1 MB against 2 MB, and a list
of 50,000 against 100,000 values (each at most 2.2).
"""

from __future__ import annotations

import json
import os
import subprocess
from decimal import Decimal
from pathlib import Path

from i18n_catalog import compile_catalog
import bounds
from run import best_time, ensure

ROOT = Path(__file__).resolve().parents[1]
BUILD = Path(os.environ.get("ZARVO_BENCH_DIR", ROOT / "build" / "bench"))
TOOL = BUILD / "bench" / "native" / "i18n_numbers" / "i18n_numbers_bench"
CALLS = 100000
GOALS = {"parse_number_json": 15, "format_list": 15}


def load_catalog():
    return compile_catalog({
        "number": {"plain": {}}, "percent": {"need": {"input": {"affix": "required"}}}, "currency": {"money": {}},
        "list": {"and": {"kind": "and", "length": "wide"}}, "unit": {"short": {"width": "short"}}})


def run(report) -> None:
    if not TOOL.exists():
        print(f"  (skipped: {TOOL} is not built; run `make bench`)")
        return
    try:
        import babel  # noqa: F401
    except ImportError:
        ensure("Babel")
    from babel import lists, numbers, units

    catalog = load_catalog()
    for locale in ("de", "en"):
        ours = json.loads(subprocess.run([str(TOOL), "calls", locale, str(CALLS)], capture_output=True, text=True,
                                         check=True).stdout)
        typed = ours["format_number"]["text"]
        methods = {
            "format_number": lambda: catalog.format_number(locale, "plain", "1234567.891"),
            "format_percent": lambda: catalog.format_percent(locale, "need", "0.125"),
            "format_currency": lambda: catalog.format_currency(locale, "money", "1234567.891", "EUR"),
            "parse_number_json": lambda: catalog.parse_number_json(locale, "plain", typed),
            "format_list": lambda: catalog.format_list(locale, "and", ["apples", "pears", "plums"]),
            "format_unit": lambda: catalog.format_unit(locale, "short", "5", "meter"),
        }
        peers = {
            "format_number": ("Babel format_decimal", lambda: numbers.format_decimal(
                Decimal("1234567.891"), locale=locale, decimal_quantization=False)),
            "format_percent": ("Babel format_percent", lambda: numbers.format_percent(
                Decimal("0.125"), locale=locale, decimal_quantization=False)),
            "format_currency": ("Babel format_currency", lambda: numbers.format_currency(
                Decimal("1234567.891"), "EUR", locale=locale, decimal_quantization=False)),
            "parse_number_json": ("Babel parse_decimal", lambda: numbers.parse_decimal(typed, locale=locale)),
            "format_list": ("Babel format_list", lambda: lists.format_list(["apples", "pears", "plums"],
                                                                           locale=locale)),
            "format_unit": ("Babel format_unit", lambda: units.format_unit(5, "length-meter", length="short",
                                                                           locale=locale)),
        }
        for method, (peer_name, call) in peers.items():
            methods[method]()  # learns the shape

            def ratio_again(method=method, call=call) -> float:
                return best_time(call, repeat=5, number=2000) / best_time(methods[method], repeat=5, number=20000)

            mine = best_time(methods[method], repeat=5, number=20000)
            peer = best_time(call, repeat=5, number=2000)
            report(f"{method} {locale} (per call)", mine, peer_name, peer)
            if method in GOALS:
                figure = bounds.check(peer / mine, ratio_again, at_least=GOALS[method])
                bounds.line(f"  {method} {locale}: {figure.value:.1f}x {peer_name} (goal {GOALS[method]}x)", figure)
            if methods[method]() != ours[method]["text"]:
                raise RuntimeError(f"{method}: the method and the engine disagree")
        texts = ", ".join(f"{m} {ours[m]['text']!r}" for m in peers)
        engine = ", ".join(f"{m} {ours[m]['ns']:.0f}" for m in peers)
        print(f"  {locale}: {texts}")
        print(f"  {locale}, the C++ engine alone (ns per call): {engine}; format_number without the shape "
              f"cache {ours['format_number_uncached']['ns']:.0f}")
    def linear_work() -> dict:
        return json.loads(subprocess.run([str(TOOL), "linear"], capture_output=True, text=True, check=True).stdout)

    linear = linear_work()
    again = {}  # one more run of the tool, taken only when a ratio is past its bound

    def remeasured(name: str):
        if not again:
            again.update(linear_work())
        return again[name]

    for name, (small, large, ratio) in linear.items():
        figure = bounds.check(ratio, lambda name=name: remeasured(name)[2], at_most=2.2)
        if ratio > 2.2:  # re-measured
            small, large, _ = remeasured(name)
        what = "50,000 and 100,000 values" if name == "format_list" else "1 MB and 2 MB input"
        bounds.line(f"  linear work, {name}: {small * 1e3:.2f} ms and {large * 1e3:.2f} ms for {what}, "
                    f"ratio {figure.value:.2f} (at most 2.2)", figure)
