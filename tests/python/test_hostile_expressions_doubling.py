"""Each hostile expression shape at two sizes: doubling it at most
multiplies the CPU time of `safe_eval` or `parse_template` by 2.5 (the best
of several runs, both sizes measured in the same run). The long one-line list
runs with and without a non-ASCII character, whose position mapping once
counted from the line's start for every name."""

import time

import pytest

from zarvo_core import safe_eval, template_parser

from hostile_expressions import REFUSED, SAFE_EVAL_SHAPES, TEMPLATE_SHAPES

UNITS = 12_000  # about 25 to 40 KB of text at the smaller size


def timed(function, text):
    # The thread's CPU time: a shared machine's other work takes no share.
    start = time.thread_time()
    try:
        function(text)
    except SyntaxError:
        pass
    return time.thread_time() - start


def doubling_ratio(function, shape):
    """The best time at 2n over the best at n, the two sizes run in turn;
    measured again (up to three times in all) while past the bound, since
    one busy moment of a shared machine is no finding."""
    small, large = shape(UNITS), shape(2 * UNITS)
    timed(function, small)  # warm
    for _ in range(3):
        best_small = best_large = float("inf")
        for _ in range(7):
            best_small = min(best_small, timed(function, small))
            best_large = min(best_large, timed(function, large))
        ratio = best_large / best_small
        if ratio <= 2.5:
            break
    return ratio


def rewrite(text):
    return safe_eval.safe_eval(text)


@pytest.mark.parametrize("name", list(SAFE_EVAL_SHAPES))
def test_safe_eval_doubles_linearly(name):
    shape = SAFE_EVAL_SHAPES[name]
    if name in REFUSED:
        with pytest.raises(SyntaxError, match="nested too deeply"):
            rewrite(shape(UNITS))
    ratio = doubling_ratio(rewrite, shape)
    assert ratio <= 2.5, ratio


@pytest.mark.parametrize("name", list(TEMPLATE_SHAPES))
def test_parse_template_doubles_linearly(name):
    ratio = doubling_ratio(template_parser.parse_template, TEMPLATE_SHAPES[name])
    assert ratio <= 2.5, ratio
