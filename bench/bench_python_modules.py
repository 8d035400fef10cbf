"""The Python formatter on whole standard-library modules, beside black on
the same modules in the same run.

Load: the 54 modules of FILES (about 100,000 lines of the running CPython's
standard library), read in before any timing.

Ours: the pyfmt driver (`make pyfmt`, or PYFMT_DRIVER), all modules in one
batch per run, median of 5 runs. Checked: `--check`, so each module is
parsed, its comments collected, formatted and printed, then the output
parsed again, both module comparison forms built and compared, and the
output formatted a second time, which must print the same text. The
driver's run includes its process start and the transfer of the texts.
Unchecked: the first pass alone. One more checked run with
`--stage-times` gives the time of each stage.

Black: `format_file_contents(src, fast=False, mode=Mode())` (its own
equivalence and stability checks) per module for the checked ratio, and
`fast=True` for the unchecked one, one run each (a run takes minutes);
our quote style is double, as black's.

Goal: at least 40x black, checked."""

from __future__ import annotations

import os
import statistics
import sys
import sysconfig
import time
from pathlib import Path

import bounds
from run import ensure

ROOT = Path(__file__).resolve().parents[1]
DRIVER = Path(os.environ.get("PYFMT_DRIVER", ROOT / "build" / "tools" / "tests" / "cpp" / "pyfmt" / "pyfmt"))
RUNS = 5

FILES = [
    "_collections_abc.py", "_pydecimal.py", "_pyio.py", "typing.py", "argparse.py", "ast.py",
    "asyncio/base_events.py", "asyncio/selector_events.py", "asyncio/unix_events.py", "cgi.py", "codecs.py",
    "collections/__init__.py", "configparser.py", "dataclasses.py", "datetime.py", "difflib.py",
    "distutils/ccompiler.py", "distutils/dist.py", "doctest.py", "email/_header_value_parser.py",
    "email/message.py", "enum.py", "functools.py", "html/entities.py", "http/client.py", "http/cookiejar.py",
    "http/server.py", "imaplib.py", "importlib/_bootstrap.py", "importlib/_bootstrap_external.py",
    "importlib/metadata/__init__.py", "inspect.py", "ipaddress.py", "locale.py", "logging/__init__.py",
    "logging/handlers.py", "mailbox.py", "multiprocessing/managers.py", "nntplib.py", "optparse.py", "os.py",
    "pathlib.py", "pdb.py", "pickle.py", "pickletools.py", "platform.py", "pydoc.py", "re/_parser.py",
    "shutil.py", "smtplib.py", "ssl.py", "statistics.py", "subprocess.py", "tarfile.py",
]


def load() -> list[tuple[str, str]]:
    root = Path(sysconfig.get_paths()["stdlib"])
    modules = []
    for name in FILES:
        path = root / name
        if path.exists():
            modules.append((name, path.read_text(encoding="utf-8")))
    return modules


def run(report) -> None:
    if not DRIVER.exists():
        print(f"  (skipped: {DRIVER} is not built; run `make pyfmt`)")
        return
    ensure("black")
    import black

    sys.path.insert(0, str(ROOT / "tests" / "python_oracle"))
    import pyfmt

    modules = load()
    lines = sum(text.count("\n") for _, text in modules)

    def first_pass() -> list[tuple[int, str, str]]:
        return pyfmt.format_sources(str(DRIVER), [(name, text, None) for name, text in modules])

    def checked() -> int:
        results = pyfmt.format_sources(str(DRIVER), [(name, text, None) for name, text in modules], ["--check"])
        return sum(1 for status, _, _ in results if status != 0)

    def median_time(function, runs: int = RUNS) -> float:
        times = []
        for _ in range(runs):
            start = time.perf_counter()
            function()
            times.append(time.perf_counter() - start)
        return statistics.median(times)

    failures = checked()
    stage_times: list[str] = []
    pyfmt.format_sources(str(DRIVER), [(name, text, None) for name, text in modules], ["--check", "--stage-times"],
                         stage_times)
    ours_checked = median_time(checked)
    ours_plain = median_time(first_pass)

    mode = black.Mode()

    def black_run(fast: bool) -> None:
        for _, text in modules:
            try:
                black.format_file_contents(text, fast=fast, mode=mode)
            except black.NothingChanged:
                pass

    black_checked = median_time(lambda: black_run(False), 1)
    black_plain = median_time(lambda: black_run(True), 1)
    size = sum(len(text.encode()) for _, text in modules)
    report("python formatter: modules, checked", ours_checked, "black fast=False", black_checked, size)
    report("python formatter: modules, unchecked", ours_plain, "black fast=True", black_plain, size)
    compiled = black.__file__.endswith(".so")
    print(f"  {len(modules)} modules, {lines} lines; black {black.__version__} ({'compiled' if compiled else 'pure Python'})")
    print(f"  lines/s: ours {lines / ours_checked:,.0f} checked, {lines / ours_plain:,.0f} unchecked;"
          f" black {lines / black_checked:,.0f} checked, {lines / black_plain:,.0f} unchecked")
    ratio = bounds.check(black_checked / ours_checked, lambda: black_checked / median_time(checked), at_least=40)
    bounds.line(f"  ratio checked {ratio.value:.0f}x (goal 40x: {'NOT met' if ratio.past else 'met'}),"
                f" unchecked {black_plain / ours_plain:.0f}x; modules failing the check: {failures}", ratio)
    print("  ours, " + "".join(stage_times).strip())
