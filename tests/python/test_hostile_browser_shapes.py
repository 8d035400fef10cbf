"""Growth test: each hostile shape of the browser analysis and of
host-supplied tag rules, at two sizes, costs at most 2.5 times as much
counted work at the larger. The work is the engines' own step count, read
through the test-only probe, which a busy machine cannot change: for the
browser analysis a step per node copied out of the grammar's tree and per
node, child, sibling, ancestor and scope name its passes visit; for a parse
the grammar's steps and the tag rules' table work. Checking every
attribute name against every allowed name, or every fill against every
allowed slot, cost four times as much per doubling.
bench/bench_hostile_browser.py prints the CPU time per doubling of the same
shapes at larger sizes, and the browser analysis's peak memory."""

from __future__ import annotations

import json

import pytest

from hostile_browser_shapes import BROWSER_SHAPES, TAG_RULE_INPUTS, browser_call, tag_rule_call

BOUND = 2.5


def growth(work, n: int) -> float:
    """Counted work at 2n over that at n; both calls must succeed."""
    (small_ok, small), (large_ok, large) = work(n), work(2 * n)
    assert small_ok and large_ok
    assert small > 0
    return large / small


@pytest.mark.parametrize("shape", list(BROWSER_SHAPES))
def test_browser_shape_doubles_linearly(probe, shape):
    mode, make = BROWSER_SHAPES[shape]
    assert browser_call(shape, 10)[1]()[0] is True
    assert growth(lambda n: probe.browser_work(make(n), mode), 20_000) <= BOUND


@pytest.mark.parametrize("shape", list(TAG_RULE_INPUTS))
def test_tag_rule_shape_doubles_linearly(probe, shape):
    tag_rule_call(shape, 10)()  # accepted by the module itself

    def work(n):
        source, rules = TAG_RULE_INPUTS[shape](n)
        return probe.template_work(source, json.dumps(rules))

    assert growth(work, 6_000) <= BOUND
