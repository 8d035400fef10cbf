"""The Python formatter on expressions of every kind in the template
wrapper, beside black on the same texts in the same run.

Load: 10,000 single-line expressions of 10 to 80 bytes, sampled with a
fixed seed from the distinct expression texts of the 3.11 standard library
(Debian's /usr/lib/python3.11 when present, else the running Python's) that
CPython accepts inside the wrapper `x((`, NL, E, NL, `))`; read in before
any timing. The mix of kinds (the outermost node of each) is printed.

Ours (bench/native/python_formatter/python_formatter_bench.cpp), median of
5 runs, the template options (target 3.10, indent 2, quotes preserved) at
width 88: parse, collect comments, format and print each wrapper text, then
the checks (the output parsed again, the comparison forms compared, and a
second pass that must print the same text); by stage from a separate run.

Black, in the same run: `format_file_contents(text, fast=False, mode=...)`
(line length 88, target 3.10, no string normalisation), which adds black's
own checks, on the same wrapper texts (`NothingChanged` caught), and
`format_str` for the unchecked ratio.

Goal: at least 40x black with the checks on both sides."""

from __future__ import annotations

import ast
import collections
import json
import os
import random
import subprocess
import sysconfig
from pathlib import Path

from bench_python_formatter import time_black
import bounds
from run import ensure

ROOT = Path(__file__).resolve().parents[1]
TOOL = Path(os.environ.get(
    "PYTHON_FORMATTER_BENCH", ROOT / "build" / "bench" / "bench" / "native" / "python_formatter" / "python_formatter_bench"))
RUNS = 5
COUNT = 10_000
SEED = 26


def library() -> Path:
    debian = Path("/usr/lib/python3.11")
    return debian if (debian / "os.py").exists() else Path(sysconfig.get_paths()["stdlib"])


def wrap(expression: str) -> str:
    return "x((\n" + expression + "\n))\n"


def load_expressions() -> tuple[list[str], collections.Counter]:
    texts: dict[str, str] = {}
    for path in sorted(library().rglob("*.py")):
        if "site-packages" in path.parts:
            continue
        try:
            source = path.read_text(encoding="utf-8")
            tree = ast.parse(source)
        except (SyntaxError, UnicodeDecodeError, ValueError):
            continue
        # Offsets are UTF-8 columns of one line.
        lines = source.encode().splitlines()
        for node in ast.walk(tree):
            if not isinstance(node, ast.expr) or getattr(node, "end_lineno", None) != node.lineno:
                continue
            if not 10 <= node.end_col_offset - node.col_offset <= 80 or node.lineno > len(lines):
                continue
            text = lines[node.lineno - 1][node.col_offset:node.end_col_offset].decode("utf-8", "replace")
            texts.setdefault(text, type(node).__name__)
    candidates = sorted(texts)
    random.Random(SEED).shuffle(candidates)
    chosen = []
    for text in candidates:
        try:
            compile(wrap(text), "<wrapper>", "exec", flags=ast.PyCF_ONLY_AST)
        except (SyntaxError, ValueError):
            continue
        chosen.append(text)
        if len(chosen) == COUNT:
            break
    return chosen, collections.Counter(texts[t] for t in chosen)


def run(report) -> None:
    if not TOOL.exists():
        print(f"  (skipped: {TOOL} is not built; run `make bench`)")
        return
    expressions, kinds = load_expressions()
    request = "".join(f"{len(e.encode())}\n{e}" for e in expressions).encode()
    def measure_ours() -> dict:
        return json.loads(subprocess.run([str(TOOL), str(RUNS)], input=request, capture_output=True,
                                         check=True).stdout)

    ours = measure_ours()
    count = ours["expressions"]

    ensure("black")
    import black

    mode = black.Mode(line_length=88, target_versions={black.TargetVersion.PY310}, string_normalization=False)
    wrapped = [wrap(e) for e in expressions]
    black_plain, black_refused = time_black(lambda t: black.format_str(t, mode=mode), wrapped)

    def checked(text: str) -> None:
        try:
            black.format_file_contents(text, fast=False, mode=mode)
        except black.NothingChanged:
            pass

    black_checked, black_checked_refused = time_black(checked, wrapped)
    package = Path(black.__file__).parent
    compiled = any(p.suffix in (".so", ".pyd") for p in package.iterdir())

    us = 1e6 / count
    wrapper, wrapper_checked = ours["wrapper"], ours["wrapper_checked"]
    mix = ", ".join(f"{name} {n}" for name, n in kinds.most_common())
    print(f"  {count} expressions of 10-80 bytes from {library()} (seed {SEED}); black {black.__version__}"
          f" ({'compiled' if compiled else 'not compiled'}); ours: median of {RUNS} runs")
    print(f"  kinds: {mix}")
    report(f"format {count} wrapper texts, checked", wrapper_checked, "black fast=False", black_checked)
    report(f"format {count} wrapper texts", wrapper, "black format_str", black_plain)
    ratio = bounds.check(black_checked / wrapper_checked,
                         lambda: black_checked / measure_ours()["wrapper_checked"], at_least=40)
    print(f"  us per expression: ours {wrapper_checked * us:.2f} checked, {wrapper * us:.2f} unchecked;"
          f" black {black_checked * us:.1f} fast=False, {black_plain * us:.1f} format_str")
    bounds.line(f"  ratios: checked {ratio.value:.0f}x (goal 40x: {'NOT met' if ratio.past else 'met'}),"
                f" unchecked {black_plain / wrapper:.0f}x", ratio)
    for road in ("wrapper", "wrapper_checked"):
        stages = ours[road + "_stages"]
        print(f"  {road:<16} by stage, us per expression: parse {stages['parse'] * us:.2f},"
              f" collect {stages['collect'] * us:.2f}, format {stages['format'] * us:.2f},"
              f" print {stages['print'] * us:.2f}, check {stages['check'] * us:.2f}")
    print(f"  check failures: ours {ours['wrapper_checked_failures']}; black refused {black_refused}"
          f" (fast=False: {black_checked_refused})")
