"""How long a thread of a threaded server waits while another runs one heavy
call: each call holds the interpreter lock from its start to its end, so a
second thread that only wants to wake up every millisecond waits as long
as the call runs. Prints, per call, the call's time per MB and the longest
wait the ticking thread saw (best of five, 1 MB inputs).

Usage: python bench/lock_wait.py
"""

from __future__ import annotations

import json
import sys
import threading
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests" / "python"))

from zarvo_core import i18n, template_formatter, template_parser  # noqa: E402

from i18n_projects import catalog, request  # noqa: E402

MB = 1_000_000


def sized(unit: str) -> str:
    return unit * (MB // len(unit.encode()) + 1)


def longest_wait(call) -> tuple[float, float]:
    """The call's time, and the longest gap between the ticks of a thread
    that sleeps a millisecond at a time while it runs."""
    done = threading.Event()
    gaps = [0.0]

    def tick() -> None:
        last = time.perf_counter()
        while not done.is_set():
            time.sleep(0.001)
            now = time.perf_counter()
            gaps[0] = max(gaps[0], now - last)
            last = now

    ticker = threading.Thread(target=tick)
    ticker.start()
    time.sleep(0.02)
    start = time.perf_counter()
    call()
    took = time.perf_counter() - start
    done.set()
    ticker.join()
    return took, gaps[0]


def main() -> None:
    page = sized((HERE / "template_cards.zarvo.html").read_text())
    tree = template_parser.parse_template(page)
    script = sized("x = a + b * c;\nif (x) { y = x.z(1, 'two'); }\n")
    catalog_source = "".join(f"m{i} = Hello {{ $name }}, you have {{ $count }} messages.\n" for i in range(MB // 52))
    compile_request = request([catalog("app/en.ftl", catalog_source)])
    calls = {
        "format_template": (len(page.encode()), lambda: template_formatter.format_template(page)),
        "parse_template": (len(page.encode()), lambda: template_parser.parse_template(page)),
        "compile_template": (len(page.encode()), lambda: template_parser.compile_template(tree)),
        "analyze_browser_source": (len(script.encode()),
                                   lambda: template_parser.analyze_browser_source(script, "statement")),
        "CatalogCompiler.compile": (len(catalog_source.encode()),
                                    lambda: i18n.CatalogCompiler().compile(compile_request)),
    }
    for name, (size, call) in calls.items():
        runs = [longest_wait(call) for _ in range(5)]
        took, waited = min(runs)
        print(f"{name:26} {size / MB:5.2f} MB  {took * 1000 / (size / MB):8.1f} ms per MB, "
              f"another thread waited {waited * 1000:8.1f} ms")


if __name__ == "__main__":
    main()
