"""What no host sees: operators and iteration run as Python runs them, so a
server bounds an untrusted evaluation from outside the interpreter. The
worker of docs/safe-eval.md (a process with an RLIMIT_AS memory limit and a
deadline) stops the work that every check lets through."""

import time

import pytest

from documented_code import page_namespace


@pytest.fixture(scope="module")
def evaluate_bounded():
    return page_namespace("safe-eval.md")["evaluate_bounded"]


@pytest.mark.parametrize("expression, context, stopped_by", [
    ("10**10**10", {}, (TimeoutError, MemoryError)),
    ("'a' * 10**10", {}, MemoryError),
    ("[0 for x in 'a' * 10**5 for y in 'a' * 10**5 if x != y]", {}, TimeoutError),
])
def test_a_bounded_worker_stops_it(evaluate_bounded, expression, context, stopped_by):
    start = time.perf_counter()
    with pytest.raises(stopped_by):
        evaluate_bounded(expression, context, seconds=2)
    assert time.perf_counter() - start < 10


def test_a_bounded_worker_returns_values_and_refusals(evaluate_bounded):
    assert evaluate_bounded("{k: v * 2 for k, v in prices.items()}", {"prices": {"tea": 1.5}}) == {"tea": 3.0}
    with pytest.raises(RuntimeError, match="SandboxRefusal: attribute refused at 0..25"):
        evaluate_bounded("(x for x in [0]).gi_frame", {})
