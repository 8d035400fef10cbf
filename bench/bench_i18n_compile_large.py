"""One large catalog: a single package whose one English catalog grows from
about 6 to 50 MB of FTL, doubling (80,000 to 640,000 messages of the mix of
`bench_i18n_compile`: typed variables, plurals with an exact value, NUMBER
by profile, references and terms).

Each size is compiled by a fresh `CatalogCompiler` in a fresh interpreter,
which prints the compile's wall time and the growth of its peak resident
size across the call (the peak is first reset to the current size, with
the request text already read). Printed per size: the time and the peak
per byte of FTL; then the time per doubling (bound: 2.5x). A run takes
about two minutes and, at 50 MB, about 4 GB of memory: it is in
`make bench` only, never in the tests.
"""

from __future__ import annotations

import json
import subprocess
import sys
import tempfile
from pathlib import Path

import bounds
from bench_i18n_compile import NUMBERS, package_catalogs

MESSAGES = [80_000, 160_000, 320_000, 640_000]
DOUBLING_BOUND = 2.5

CHILD = """
import json, sys, time
from zarvo_core import i18n

def peak_kib():
    with open("/proc/self/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))

with open(sys.argv[1], encoding="utf-8") as stream:
    text = stream.read()
with open("/proc/self/clear_refs", "w") as clear:
    clear.write("5")
before = peak_kib()
start = time.perf_counter()
catalog = i18n.CatalogCompiler().compile(text)
seconds = time.perf_counter() - start
print(json.dumps({"seconds": seconds, "peak": (peak_kib() - before) * 1024}))
"""


def request(messages: int) -> tuple[str, int]:
    """The request text of one package with one catalog, and its FTL bytes."""
    catalogs = package_catalogs("app", ["en"], messages, 1)
    body = {"schema_version": 1, "active_locales": ["en"], "packages": [{"name": "app", "source_locale": "en"}],
            "catalogs": catalogs, "formats": NUMBERS}
    return json.dumps(body), sum(len(c["source"].encode()) for c in catalogs)


def compile_in_child(path: Path) -> dict:
    done = subprocess.run([sys.executable, "-c", CHILD, str(path)], capture_output=True, text=True, check=True)
    return json.loads(done.stdout)


def run(report) -> None:
    with tempfile.TemporaryDirectory() as directory:
        paths, sizes = {}, {}
        for messages in MESSAGES:
            text, sizes[messages] = request(messages)
            paths[messages] = Path(directory) / f"request-{messages}.json"
            paths[messages].write_text(text, encoding="utf-8")
            del text

        def seconds(messages: int) -> float:
            return min(compile_in_child(paths[messages])["seconds"] for _ in range(2))

        times = {}
        for messages in MESSAGES:
            first = compile_in_child(paths[messages])
            times[messages] = min(first["seconds"], compile_in_child(paths[messages])["seconds"])
            megabytes = sizes[messages] / 1e6
            report(f"compile one package, one catalog, {megabytes:.1f} MB", times[messages],
                   bytes_processed=sizes[messages])
            print(f"  {messages:,} messages: peak {first['peak'] / 1e9:.2f} GB, "
                  f"{first['peak'] / sizes[messages]:.0f} bytes per byte of FTL", flush=True)
        for small, large in zip(MESSAGES, MESSAGES[1:]):
            figure = bounds.check(times[large] / times[small], lambda: seconds(large) / seconds(small),
                                  at_most=DOUBLING_BOUND)
            bounds.line(f"  {sizes[small] / 1e6:.1f} -> {sizes[large] / 1e6:.1f} MB: {figure.value:.2f}x per doubling "
                        f"(bound {DOUBLING_BOUND})", figure)
