"""Each hostile expression shape at two sizes: doubling it at most
multiplies the counted work of `safe_eval` or `parse_template` by 2.5. The
work is the engines' own tally, read through the test-only probe, which a
busy machine cannot change: the parse's tokens, the arena bytes of the tree
and of the rewrite, the bytes the position walks cross and the bytes
written (for a template, the grammar's steps and its expression's check).
The long one-line list runs with and without a non-ASCII character, whose
position mapping once counted from the line's start for every name.
bench/bench_hostile_expressions.py prints the CPU time and the instructions
per doubling of the same shapes."""

import pytest

from zarvo_core import safe_eval, template_parser

from hostile_expressions import REFUSED, SAFE_EVAL_SHAPES, TEMPLATE_SHAPES

UNITS = 12_000  # about 25 to 40 KB of text at the smaller size
BOUND = 2.5


def doubling_ratio(work, shape, accepted: bool) -> float:
    """The counted work at 2n over that at n; both sizes are accepted or
    both refused."""
    (small_ok, small), (large_ok, large) = work(shape(UNITS)), work(shape(2 * UNITS))
    assert (small_ok, large_ok) == (accepted, accepted)
    assert small > 0
    return large / small


@pytest.mark.parametrize("name", list(SAFE_EVAL_SHAPES))
def test_safe_eval_doubles_linearly(probe, name):
    shape = SAFE_EVAL_SHAPES[name]
    if name in REFUSED:
        with pytest.raises(SyntaxError, match="nested too deeply|can't use starred expression here"):
            safe_eval.safe_eval(shape(UNITS))
    else:
        safe_eval.safe_eval(shape(10))
    assert doubling_ratio(probe.safe_eval_work, shape, name not in REFUSED) <= BOUND


@pytest.mark.parametrize("name", list(TEMPLATE_SHAPES))
def test_parse_template_doubles_linearly(probe, name):
    shape = TEMPLATE_SHAPES[name]
    try:
        template_parser.parse_template(shape(UNITS))
        accepted = True
    except SyntaxError:  # nested past the rewriter's limit
        accepted = False
    assert doubling_ratio(probe.template_work, shape, accepted) <= BOUND
