"""The Python formatter on one-line expressions, beside black on the same
modules in the same run.

Load: every expression of the standard-library files listed in FILES
whose nodes are all names, numbers, constants, operators, calls (keyword
and `**` arguments included), attributes, subscripts, tuples and `await`,
3 to 120 bytes on one line, de-duplicated, read in before any timing.

Ours (bench/native/python_formatter/python_formatter_bench.cpp), median of
5 runs: parse, collect comments, format and print each expression E as
the module "E\\n" at width 88 and inside the template wrapper "x((\\nE\\n))\\n",
one expression after another; a second road adds the checks (the output
parsed again, the comparison forms of E compared, and a second pass that
must print the same text). The time per stage comes from a separate run
that takes each stage over all expressions before the next, which keeps
every tree alive at once and so costs more in total.

Black: `format_str` (line length 88, target 3.10, preview off) on the same
modules, and `format_file_contents(..., fast=False)`, which adds black's
own checks, for the checked ratio.

Goal: at least 60x black unchecked, and at most 5 us per wrapper
expression."""

from __future__ import annotations

import ast
import json
import os
import subprocess
import sysconfig
import time
from pathlib import Path

import bounds
from run import ensure

ROOT = Path(__file__).resolve().parents[1]
TOOL = Path(os.environ.get(
    "PYTHON_FORMATTER_BENCH", ROOT / "build" / "bench" / "bench" / "native" / "python_formatter" / "python_formatter_bench"))
RUNS = 5

FILES = [
    "argparse.py", "ast.py", "collections/__init__.py", "dataclasses.py", "inspect.py", "json/encoder.py",
    "subprocess.py", "tarfile.py", "typing.py", "unittest/case.py", "asyncio/base_events.py", "pathlib.py",
]

ALLOWED = (
    ast.Name, ast.BinOp, ast.BoolOp, ast.Compare, ast.UnaryOp, ast.Call, ast.keyword, ast.Attribute,
    ast.Subscript, ast.Tuple, ast.Await, ast.operator, ast.boolop, ast.cmpop, ast.unaryop, ast.expr_context,
)


def allowed(node: ast.AST) -> bool:
    for child in ast.walk(node):
        if isinstance(child, ast.Constant):
            if isinstance(child.value, (str, bytes)):
                return False
        elif not isinstance(child, ALLOWED):
            return False
    return True


def load_expressions() -> list[str]:
    stdlib = Path(sysconfig.get_paths()["stdlib"])
    seen: set[str] = set()
    expressions = []
    for name in FILES:
        path = stdlib / name
        if not path.exists():
            continue
        text = path.read_text(encoding="utf-8")
        # Offsets are UTF-8 columns of one line; `ast.get_source_segment`
        # would split the whole file again for every node.
        lines = text.encode().splitlines()
        for node in ast.walk(ast.parse(text)):
            if not isinstance(node, ast.expr) or node.lineno != node.end_lineno:
                continue
            if not 3 <= node.end_col_offset - node.col_offset <= 120 or not allowed(node):
                continue
            segment = lines[node.lineno - 1][node.col_offset:node.end_col_offset].decode()
            if segment in seen:
                continue
            seen.add(segment)
            try:
                ast.parse(segment)
            except SyntaxError:
                continue
            expressions.append(segment)
    return expressions


def time_black(format_one, texts: list[str]) -> tuple[float, int]:
    """Seconds for all texts, and how many black refused."""
    failures = 0
    start = time.perf_counter()
    for text in texts:
        try:
            format_one(text)
        except Exception:  # noqa: BLE001 - black's refusals are counted, not fatal
            failures += 1
    return time.perf_counter() - start, failures


def run(report) -> None:
    if not TOOL.exists():
        print(f"  (skipped: {TOOL} is not built; run `make bench`)")
        return
    expressions = load_expressions()
    request = "".join(f"{len(e.encode())}\n{e}" for e in expressions).encode()
    def measure_ours() -> dict:
        return json.loads(subprocess.run([str(TOOL), str(RUNS)], input=request, capture_output=True,
                                         check=True).stdout)

    ours = measure_ours()
    count = ours["expressions"]

    ensure("black")
    import black

    mode = black.Mode(line_length=88, target_versions={black.TargetVersion.PY310}, preview=False)
    modules = [e + "\n" for e in expressions]
    black_plain, black_refused = time_black(lambda m: black.format_str(m, mode=mode), modules)

    def checked(module: str) -> None:
        try:
            black.format_file_contents(module, fast=False, mode=mode)
        except black.NothingChanged:
            pass

    black_checked, black_checked_refused = time_black(checked, modules)
    # fast=False checks only what changed (an unchanged module ends early).
    changed = sum(black.format_str(m, mode=mode) != m for m in modules)
    package = Path(black.__file__).parent
    compiled = any(p.suffix in (".so", ".pyd") for p in package.iterdir())

    us = 1e6 / count
    module, module_checked = ours["module"], ours["module_checked"]
    wrapper, wrapper_checked = ours["wrapper"], ours["wrapper_checked"]
    print(f"  {count} expressions from {len(FILES)} standard-library files; black {black.__version__}"
          f" ({'compiled' if compiled else 'not compiled'}); ours: median of {RUNS} runs")
    report(f"format {count} one-line modules", module, "black format_str", black_plain)
    report(f"format {count} one-line modules, checked", module_checked, "black fast=False", black_checked)
    print(f"  us per expression: ours {module * us:.2f} module, {wrapper * us:.2f} wrapper, "
          f"{module_checked * us:.2f} module checked, {wrapper_checked * us:.2f} wrapper checked; "
          f"black {black_plain * us:.1f} format_str, {black_checked * us:.1f} fast=False")
    again = {}  # one more run of our tool, taken only when a figure is past its bound

    def remeasured(road: str) -> float:
        if not again:
            again.update(measure_ours())
        return again[road]

    unchecked = bounds.check(black_plain / module, lambda: black_plain / remeasured("module"), at_least=60)
    per_wrapper = bounds.check(wrapper * us, lambda: remeasured("wrapper") * us, at_most=5)
    bounds.line(f"  ratios: unchecked {unchecked.value:.0f}x (goal 60x: {'NOT met' if unchecked.past else 'met'}),"
                f" checked {black_checked / module_checked:.0f}x; wrapper {per_wrapper.value:.2f} us"
                f" (goal at most 5 us: {'NOT met' if per_wrapper.past else 'met'})", unchecked, per_wrapper)
    for road in ("module", "wrapper", "module_checked", "wrapper_checked"):
        stages = ours[road + "_stages"]
        print(f"  {road:<16} by stage, us per expression: parse {stages['parse'] * us:.2f},"
              f" collect {stages['collect'] * us:.2f}, format {stages['format'] * us:.2f},"
              f" print {stages['print'] * us:.2f}, check {stages['check'] * us:.2f}")
    failures = ours["module_checked_failures"] + ours["wrapper_checked_failures"]
    print(f"  check failures: ours {failures}; black refused {black_refused} (fast=False: {black_checked_refused});"
          f" black changed {changed} of {count} modules (its checks run on those only)")
