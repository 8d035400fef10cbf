"""Hostile shapes of the browser analysis and of host-supplied tag rules
(tests/python/hostile_browser_shapes.py): the CPU time of each as its size
doubles, with the ratio per doubling beside its bound (2.5; a tag-rule
shape also prints the same template parsed without its rules), and, for the
browser shapes, the peak memory of one analysis per input byte beside its
bound (150 bytes), measured in a fresh interpreter as the growth of its
peak resident size across the call (the peak is first reset to the
current size: the kernel's figure for a new process starts from its
parent's)."""

from __future__ import annotations

import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "python"))

import bounds  # noqa: E402
import peak_memory  # noqa: E402
from hostile_browser_shapes import BROWSER_SHAPES, TAG_RULE_INPUTS, browser_call, tag_rule_call  # noqa: E402

DOUBLING_BOUND = 2.5
PEAK_BOUND = 150.0


def cpu_seconds(call, repeat: int = 3) -> float:
    best = float("inf")
    for _ in range(repeat):
        start = time.process_time()
        call()
        best = min(best, time.process_time() - start)
    return best


def peak_bytes_per_input_byte(shape: str, n: int) -> float:
    return peak_memory.peak_bytes_per_input_byte(
        f"from hostile_browser_shapes import browser_call\ntext, call = browser_call({shape!r}, {n})", "call()",
        [str(ROOT / "tests" / "python")])


def doubling_lines(label: str, make_call, sizes: list[int], unit: str) -> None:
    calls = {n: make_call(n) for n in sizes}
    seconds = {n: cpu_seconds(calls[n]) for n in sizes}
    print(f"  {label}: " + ", ".join(f"{n:,} {unit} {seconds[n] * 1e3:.1f} ms" for n in sizes))
    for small, large in zip(sizes, sizes[1:]):
        figure = bounds.check(seconds[large] / seconds[small],
                              lambda: cpu_seconds(calls[large]) / cpu_seconds(calls[small]), at_most=DOUBLING_BOUND)
        bounds.line(f"    {small:,} -> {large:,}: {figure.value:.2f}x per doubling (bound {DOUBLING_BOUND})", figure)


def run(report) -> None:
    del report  # growth figures only: no peer has these shapes
    print("  analyze_browser_source, CPU time per doubling")
    sizes = [125_000, 250_000, 500_000, 1_000_000]
    for shape in BROWSER_SHAPES:
        doubling_lines(shape, lambda n, shape=shape: browser_call(shape, n)[1], sizes, "n")
    for shape in BROWSER_SHAPES:
        n = 1_000_000
        figure = bounds.check(peak_bytes_per_input_byte(shape, n), lambda: peak_bytes_per_input_byte(shape, n),
                              at_most=PEAK_BOUND)
        bounds.line(f"  {shape}, {len(browser_call(shape, n)[0]) / 1e6:.1f} MB: peak {figure.value:.0f} bytes per "
                    f"input byte (bound {PEAK_BOUND:.0f})", figure)
    print("  parse_template with host tag rules, CPU time per doubling; then, labelled, the same templates "
          "without the rules (what the rule checks add is the difference)")
    sizes = [5_000, 10_000, 20_000, 40_000]
    for shape in TAG_RULE_INPUTS:
        doubling_lines(shape, lambda n, shape=shape: tag_rule_call(shape, n), sizes, "names")
        without = [cpu_seconds(tag_rule_call(shape, n, False)) for n in sizes]
        print(f"    without the rules: " + ", ".join(f"{seconds * 1e3:.1f} ms" for seconds in without) + "; "
              + ", ".join(f"{large / small:.2f}x" for small, large in zip(without, without[1:])) + " per doubling")
