"""Doubling test: each hostile shape of the browser analysis and of
host-supplied tag rules, at two sizes, costs at most 2.5 times as much CPU
time at the larger. Checking every attribute name against every allowed
name, or every fill against every allowed slot, cost four times as much per
doubling. bench/bench_hostile_browser.py runs the same shapes at larger
sizes and prints the browser analysis's peak memory too."""

from __future__ import annotations

import time

import pytest

from hostile_browser_shapes import BROWSER_SHAPES, TAG_RULE_SHAPES, browser_call

BOUND = 2.5


def cpu_seconds(call, repeat: int = 3) -> float:
    best = float("inf")
    for _ in range(repeat):
        start = time.process_time()
        call()
        best = min(best, time.process_time() - start)
    return best


def doubling_ratio(make_call, n: int) -> float:
    """Time at 2n over time at n; measured again (twice at most) when past
    the bound, since one busy moment of a shared machine is no finding."""
    small, large = make_call(n), make_call(2 * n)
    small(), large()  # warm
    ratio = float("inf")
    for _ in range(3):
        ratio = min(ratio, cpu_seconds(large) / max(cpu_seconds(small), 1e-9))
        if ratio <= BOUND:
            break
    return ratio


@pytest.mark.parametrize("shape", list(BROWSER_SHAPES))
def test_browser_shape_doubles_linearly(shape):
    assert browser_call(shape, 10)[1]()[0] is True
    assert doubling_ratio(lambda n: browser_call(shape, n)[1], 20_000) <= BOUND


@pytest.mark.parametrize("shape", list(TAG_RULE_SHAPES))
def test_tag_rule_shape_doubles_linearly(shape):
    TAG_RULE_SHAPES[shape](10)()  # accepted
    assert doubling_ratio(TAG_RULE_SHAPES[shape], 6_000) <= BOUND
