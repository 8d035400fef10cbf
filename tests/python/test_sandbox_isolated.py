"""The isolated evaluator (`sandbox.IsolatedSandbox`): values and exceptions
cross as in-process `evaluate` gives them; a crash, a deadline, memory or an
unpicklable result ends in `WorkerFailure` with its cause, and the next
evaluation runs normally in a fresh worker; contexts that can't cross are
refused naming the key; nothing of one evaluation reaches the next; threads
share a pool; closing leaves no process behind. A property test interleaves
random failures with ordinary evaluations, each equal to in-process
`evaluate`.

Workers' limits are tight (256 MiB, half a second) to keep the failures
quick.
"""

from __future__ import annotations

import ctypes
import functools
import os
import threading
import time
import types

import pytest
from hypothesis import HealthCheck, given, settings, strategies as st

from zarvo_core import sandbox

POLICY = sandbox.Policy(builtins=sandbox.SAFE_BUILTINS)
IN_PROCESS = sandbox.Sandbox(POLICY)
LIMITS = {"time_limit": 0.5, "memory_limit": 256 * 2**20}


@pytest.fixture(scope="module")
def isolated():
    with sandbox.IsolatedSandbox(POLICY, workers=2, **LIMITS) as evaluator:
        yield evaluator


def _refuses_to_load():
    raise ValueError("not here")


class LoadsNowhere:
    """Pickles, but fails to load in the worker."""

    def __reduce__(self):
        return _refuses_to_load, ()


# (what fails, expression, context, cause, part of the message)
FAILURES = [
    ("segfault", "crash()", {"crash": functools.partial(ctypes.string_at, 0)}, "crash", "died of SIGSEGV"),
    ("abort", "abort()", {"abort": os.abort}, "crash", "died of SIGABRT"),
    ("exit", "leave(3)", {"leave": os._exit}, "crash", "died with exit status 3"),
    ("time", "sum(1 for x in 'a' * 10**4 for y in 'a' * 10**4)", {}, "time",
     "took longer than the time limit of 0.5 s"),
    ("memory", "'a' * 10**10", {}, "memory", "needed more than the memory limit of 256 MiB"),
    ("result", "(x for x in 'ab')", {}, "result",
     "the value can't be sent back: it holds a generator object, an iterator that would run in the host"),
    ("exception", "fail()", {"fail": functools.partial(os.read, -1, 1)}, None, None),
]


def outcome(run):
    """The value, or the exception's type and text: what two evaluators must
    agree on."""
    try:
        return "value", run()
    except Exception as error:  # noqa: BLE001 - any exception is an outcome to compare
        return type(error).__name__, str(error)


@pytest.mark.parametrize("name, expression, context, cause, message", FAILURES, ids=[row[0] for row in FAILURES])
def test_a_failure_names_its_cause_and_the_next_evaluation_runs(isolated, name, expression, context, cause,
                                                                message):
    start = time.perf_counter()
    if cause is None:  # an exception of the evaluation's own crosses as it is
        assert outcome(lambda: isolated.evaluate(expression, context)) == \
            outcome(lambda: IN_PROCESS.evaluate(expression, context))
    else:
        with pytest.raises(sandbox.WorkerFailure) as caught:
            isolated.evaluate(expression, context)
        failure = caught.value
        assert (failure.cause, failure.expression) == (cause, expression)
        assert message in str(failure), failure
    assert time.perf_counter() - start < 5
    assert isolated.evaluate("[x * 2 for x in xs]", {"xs": [1, 2]}) == [2, 4]


def test_values_and_exceptions_cross_as_in_process(isolated):
    context = {"user": "ada", "prices": {"tea": 1.5}, "n": 3}
    for expression in ["{k: v * n for k, v in prices.items()}", "user.title().center(9, '*')", "f'{n:>{n}}'",
                       "(1, 2.5, None, b'x', frozenset({1}), range(3), 3j)", "user._secret", "n / 0", "x +",
                       "'x'.center(10**6)", "prices['coffee']"]:
        assert outcome(lambda: isolated.evaluate(expression, context)) == \
            outcome(lambda: IN_PROCESS.evaluate(expression, context)), expression
    with pytest.raises(sandbox.SandboxRefusal) as caught:
        isolated.evaluate("user._secret", context)
    assert (caught.value.step, caught.value.span, caught.value.expression) == ("attribute", (0, 12), "user._secret")


def test_contexts_that_cannot_cross_are_refused_naming_the_key(isolated):
    with pytest.raises(TypeError, match="argument 'context': 'items' can't be sent to a worker process: "
                                        "cannot pickle 'generator' object"):
        isolated.evaluate("a", {"a": 1, "items": (x for x in [])})
    with pytest.raises(TypeError, match="argument 'context': 'local' can't be sent"):
        isolated.evaluate("a", {"a": 1, "local": lambda: 0})
    with pytest.raises(TypeError, match="argument 'context' can't be loaded in a worker process: ValueError: "
                                        "not here"):
        isolated.evaluate("a", {"a": LoadsNowhere()})
    with pytest.raises(TypeError, match="argument 'context': expected a mapping"):
        isolated.evaluate("a", [("a", 1)])
    with pytest.raises(TypeError, match="argument 'expression': expected a str, not 'NoneType'"):
        isolated.evaluate(None, {})
    assert isolated.evaluate("a", types.MappingProxyType({"a": 5})) == 5


def test_nothing_of_one_evaluation_reaches_the_next():
    with sandbox.IsolatedSandbox(POLICY, workers=1, **LIMITS) as single:
        items = [1]
        assert single.evaluate("[items.append(2), (kept := items), kept][2]", {"items": items}) == [1, 2]
        assert items == [1]  # the worker changed its own copy
        with pytest.raises(sandbox.SandboxRefusal, match="'kept' is not in the context"):
            single.evaluate("kept", {})
        assert single.evaluate("items", {"items": items}) == [1]


def test_threads_share_the_pool(isolated):
    errors = []

    def work(offset):
        for n in range(40):
            if isolated.evaluate("a * 2 + b", {"a": n, "b": offset}) != n * 2 + offset:
                errors.append((offset, n))

    threads = [threading.Thread(target=work, args=(offset,)) for offset in range(6)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert errors == []


def _alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().split(") ")[1][0] != "Z"
    except FileNotFoundError:
        return False


def test_closing_ends_every_process():
    evaluator = sandbox.IsolatedSandbox(workers=2, **LIMITS)
    with evaluator:
        assert evaluator.evaluate("1 + 1", {}) == 2
        with pytest.raises(sandbox.WorkerFailure):
            evaluator.evaluate("abort()", {"abort": os.abort})
        pids = [worker.pid for worker in evaluator._processes.workers] + [evaluator._processes.server.process.pid]
        assert all(_alive(pid) for pid in pids)
    assert evaluator.closed
    assert not any(_alive(pid) for pid in pids)
    with pytest.raises(ValueError, match="closed"):
        evaluator.evaluate("1", {})
    evaluator.close()  # twice is fine


# -- the property ------------------------------------------------------------------

FAILING = [(expression, context) for _, expression, context, cause, _ in FAILURES if cause is not None]
ORDINARY = [
    "a + b", "[x * a for x in xs]", "s.upper()[:b]", "'{0}-{1}'.format(a, s)", "f'{s!r:>{b % 20}}'",
    "sum(xs) if xs else None", "a // b", "(t := a) and t * 2", "xs[b]", "s.center(b, '*')", "min(xs)",
    "sorted(xs, key=lambda x: -x)[:3]", "{k: v for k, v in zip(s, xs)}", "s._private", "len(range(a * b))",
]
ordinary = st.tuples(
    st.sampled_from(ORDINARY),
    st.fixed_dictionaries({"a": st.integers(-50, 50), "b": st.integers(-5, 30), "s": st.text(max_size=6),
                           "xs": st.lists(st.integers(-9, 9), max_size=5)}))
steps = st.lists(st.one_of(st.sampled_from(FAILING), ordinary), min_size=1, max_size=6)


@settings(max_examples=int(os.environ.get("ZARVO_SANDBOX_EXAMPLES", "15")), deadline=None,
          suppress_health_check=[HealthCheck.too_slow, HealthCheck.function_scoped_fixture])
@given(steps)
def test_failures_interleaved_with_ordinary_evaluations(isolated, steps):
    for expression, context in steps:
        if (expression, context) in FAILING:
            with pytest.raises(sandbox.WorkerFailure):
                isolated.evaluate(expression, context)
        else:
            assert outcome(lambda: isolated.evaluate(expression, context)) == \
                outcome(lambda: IN_PROCESS.evaluate(expression, context)), (expression, context)
