"""The isolated evaluator (`sandbox.IsolatedSandbox`): values and exceptions
cross as in-process `evaluate` gives them; a crash, a deadline, memory or a
result that is not plain data ends in `WorkerFailure` with its cause, and the
next evaluation runs normally; a reply is data (nothing lazy or callable, no
structure that explodes, nothing above the reply limit, no host code run to
read it); contexts that can't cross are refused naming the key; policies and
contexts of any size cross; nothing of one evaluation reaches the next;
threads share a pool; closing leaves no process behind. A property test
interleaves random failures with ordinary evaluations, each equal to
in-process `evaluate`.

Workers' limits are tight (256 MiB, half a second) to keep the failures
quick.
"""

from __future__ import annotations

import ctypes
import functools
import os
import pickle
import socket
import subprocess
import sys
import threading
import time
import tracemalloc
import types

import pytest
from hypothesis import HealthCheck, given, settings, strategies as st

from zarvo_core import _wire, sandbox

from own_measures import HANG_GUARD, in_a_fresh_process

POLICY = sandbox.Policy(builtins=sandbox.SAFE_BUILTINS)
IN_PROCESS = sandbox.Sandbox(POLICY)
LIMITS = {"time_limit": 0.5, "memory_limit": 256 * 2**20}
_MIN_MEMORY = 128 * 2**20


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
    if cause is None:  # an exception of the evaluation's own crosses as it is
        assert outcome(lambda: isolated.evaluate(expression, context)) == \
            outcome(lambda: IN_PROCESS.evaluate(expression, context))
    else:
        with pytest.raises(sandbox.WorkerFailure) as caught:
            isolated.evaluate(expression, context)
        failure = caught.value
        assert (failure.cause, failure.expression) == (cause, expression)
        assert message in str(failure), failure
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
    # A lone surrogate: the rewriter's encoding error, its note naming the
    # argument of each `evaluate`.
    for evaluate in (isolated.evaluate, IN_PROCESS.evaluate, sandbox.evaluate):
        with pytest.raises(UnicodeEncodeError, match="surrogates not allowed") as error:
            evaluate("n + '\ud800'", context)
        assert error.value.__notes__ == ["argument 'expression'"]


class Loud(Exception):
    """An exception whose constructor leaves a trace where it runs."""

    def __init__(self, *args):
        LOUD_RUNS.append(args)
        super().__init__(*args)


LOUD_RUNS = []


def shout(text):
    raise Loud(text)


# (what comes back, expression, context, part of the message)
UNSENDABLE = [
    ("lazy map of a host function", "map(notify, ['a@x', 'b@x'])", {"notify": LOUD_RUNS.append, "map": map},
     "it holds a map object, an iterator that would run in the host"),
    ("bound method", "'x'.upper", {}, "it holds a builtin_function_or_method object, a callable"),
    ("function in a list", "[len]", {"len": len}, "a callable that would run in the host"),
    ("a type", "int", {"int": int}, "it holds a type, a callable"),
    ("an iterator whose name takes 'an'", "enumerate('ab')", {"enumerate": enumerate},
     "it holds an enumerate object, an iterator that would run in the host"),
    ("exploding shared structure", "(t := [0]) and [(t := [t, t]) for _ in 'a'.ljust(60)] and t", {},
     "larger than the reply limit of 1048576 bytes, shared parts counted each time they appear"),
    ("itself inside", "(t := []) or t.append(t) or t", {}, "it holds itself"),
    ("many floats", "[0.5] * 2_000_000", {}, "larger than the reply limit of 1048576 bytes"),
    ("long bytes", "b'x' * 2_000_000", {}, "bytes pickled, above the reply limit of 1048576 bytes"),
    ("deep", "(t := ()) or [(t := (t,)) for _ in 'a'.ljust(300)] and t", {}, "nested more than 200 levels deep"),
    ("foreign object", "ns", {"ns": types.SimpleNamespace(a=1)},
     "it holds a SimpleNamespace object, which is neither plain data nor a type the policy declares"),
]


SMALL_REPLY_LIMIT = 2**20


def unsendable_refusals() -> tuple[dict[str, tuple[str, str, int]], list[object], object]:
    """Each unsendable value's failure (its cause and text) and the peak of
    the memory the host traced as the call ran; then what ran loud, and a
    call's answer after them all."""
    found = {}
    # None of them runs out of time: a million floats take a tenth of the
    # short limit natively and more than that under an emulator.
    with sandbox.IsolatedSandbox(POLICY, workers=1, reply_limit=SMALL_REPLY_LIMIT, time_limit=HANG_GUARD,
                                 memory_limit=LIMITS["memory_limit"]) as evaluator:
        for name, expression, context, _ in UNSENDABLE:
            tracemalloc.start()
            try:
                try:
                    evaluator.evaluate(expression, context)
                except sandbox.WorkerFailure as failure:
                    found[name] = (failure.cause, str(failure), tracemalloc.get_traced_memory()[1])
            finally:
                tracemalloc.stop()
        after = evaluator.evaluate("[x for x in 'ab']", {})
    return found, LOUD_RUNS, after


@pytest.fixture(scope="module")
def unsendable():
    # The peak is the whole process's: measured where no other thread runs.
    return in_a_fresh_process(unsendable_refusals)


@pytest.mark.parametrize("name, expression, context, message", UNSENDABLE, ids=[row[0] for row in UNSENDABLE])
def test_a_reply_is_plain_data_within_the_limit(unsendable, name, expression, context, message):
    refusals, loud_runs, after = unsendable
    cause, text, peak = refusals[name]
    assert cause == "result" and message in text, text
    assert text.startswith("the value can't be sent back: ")
    assert peak < SMALL_REPLY_LIMIT  # the host never held the value
    assert loud_runs == []
    assert after == ["a", "b"]


def test_plain_data_and_declared_types_cross():
    import datetime
    import decimal
    import fractions

    from test_sandbox import Status

    policy = sandbox.Policy(builtins=sandbox.SAFE_BUILTINS, types=sandbox.DEFAULT_TYPES | {Status, bytearray})
    value = {"when": datetime.datetime(2024, 7, 10, 12, 30, tzinfo=datetime.timezone.utc),
             "day": datetime.date(2024, 1, 2), "at": datetime.time(3, 4), "gap": datetime.timedelta(days=2),
             "price": decimal.Decimal("1.50"), "share": fractions.Fraction(1, 3), "tags": {"a"},
             "frozen": frozenset({1}), "pair": (1, [2.5, None, b"x", 3j]), "status": Status.DONE,
             "buffer": bytearray(b"ab"), "span": range(3)}
    with sandbox.IsolatedSandbox(policy, workers=1, **LIMITS) as isolated:
        assert isolated.evaluate("value", {"value": value}) == value
        assert isolated.evaluate("[Status.OPEN, [status][0]]", {"Status": Status, "status": Status.DONE}) == \
            [Status.OPEN, Status.DONE]
        with pytest.raises(sandbox.WorkerFailure, match="it holds a type, a callable"):
            isolated.evaluate("Status", {"Status": Status})


def test_exceptions_cross_without_running_host_code(isolated):
    with pytest.raises(sandbox.WorkerFailure) as caught:
        isolated.evaluate("shout('hello')", {"shout": shout})
    assert caught.value.cause == "result"
    assert str(caught.value) == "the evaluation raised test_sandbox_isolated.Loud: hello"
    assert LOUD_RUNS == []
    with pytest.raises(KeyError) as key_error:  # a builtin exception of an object's: described
        isolated.evaluate("d[k]", {"d": {}, "k": 7})
    assert key_error.value.args == (7,)
    with pytest.raises(sandbox.WorkerFailure, match="the evaluation raised KeyError: <object object at "):
        isolated.evaluate("d[k]", {"d": {}, "k": object()})


def test_the_pool_reads_replies_as_plain_data_only():
    allowed = _wire.reply_types(sandbox.DEFAULT_TYPES)
    assert _wire.read_reply(pickle.dumps([1, {"a": (2.5, 3j)}, range(2), frozenset({b"x"})]), allowed, 2**20) == \
        [1, {"a": (2.5, 3j)}, range(2), frozenset({b"x"})]
    assert _wire.read_reply(pickle.dumps([1, "a", None, True]), allowed, 2**20) == [1, "a", None, True]
    for hostile in [pickle.dumps(os.getcwd), pickle.dumps(map(str, "a")), pickle.dumps(types.SimpleNamespace()),
                    b"\x80\x05cos\nsystem\n\x8c\x04true\x85R."]:
        with pytest.raises(pickle.UnpicklingError, match="a reply may not hold"):
            _wire.read_reply(hostile, allowed, 2**20)


def test_a_reply_is_read_whole_within_its_deadline_and_its_limit():
    ours, theirs = socket.socketpair()
    with ours, theirs:
        connection = _wire.Connection(ours)
        theirs.sendall(_wire.HEADER.pack(2**30, 1))  # a frame of 1 GiB: refused before a byte of it is read
        with pytest.raises(_wire.FrameTooLarge):
            connection.receive(time.monotonic() + 30, 2**20)
    ours, theirs = socket.socketpair()
    with ours, theirs:
        connection = _wire.Connection(ours)
        theirs.sendall(_wire.HEADER.pack(10, 1) + b"half")  # and then nothing
        with pytest.raises(_wire.Timeout):
            connection.receive(time.monotonic() + 0.05, 2**20)


def test_large_policies_and_contexts_cross_and_too_large_a_context_is_memory():
    big = "x" * 400_000  # over what one datagram or a command line takes
    policy = sandbox.Policy(builtins={"big": big})
    with sandbox.IsolatedSandbox(policy, workers=1, time_limit=5, memory_limit=_MIN_MEMORY) as isolated:
        assert isolated.evaluate("len(big) + len(more)", {"len": len, "more": big * 10}) == 4_400_000
        (worker,) = isolated._processes.workers
        with open(f"/proc/{worker.pid}/limits") as limits:
            if str(_MIN_MEMORY) not in limits.read():
                pytest.skip("the address-space limit does not hold here (an emulator ignores it)")
        with pytest.raises(sandbox.WorkerFailure) as caught:
            isolated.evaluate("len(blob)", {"len": len, "blob": b"x" * (_MIN_MEMORY + 2**20)})
        assert caught.value.cause == "memory"
        assert isolated.evaluate("len(big)", {"len": len}) == 400_000


def test_a_context_loads_before_its_deadline_starts(tmp_path, monkeypatch):
    (tmp_path / "slow_to_import.py").write_text("import time\ntime.sleep(1.0)\n\ndef double(n):\n    return 2 * n\n")
    monkeypatch.syspath_prepend(str(tmp_path))
    import slow_to_import

    with sandbox.IsolatedSandbox(workers=1, time_limit=0.2, memory_limit=256 * 2**20) as isolated:
        assert isolated.evaluate("double(2)", {"double": slow_to_import.double}) == 4
    with sandbox.IsolatedSandbox(workers=1, time_limit=0.2, memory_limit=256 * 2**20,
                                 preload=["slow_to_import"]) as isolated:
        assert isolated.preload == ("slow_to_import",)
        assert isolated.evaluate("double(3)", {"double": slow_to_import.double}) == 6


def test_a_policy_a_worker_cannot_load_is_refused_at_construction(monkeypatch):
    class Local:
        pass

    Local.__module__ = "__main__"
    with pytest.raises(TypeError, match="argument 'policy': the type .*Local is defined in __main__, which a worker "
                                        "process does not import; define it in a module"):
        sandbox.IsolatedSandbox(sandbox.Policy(types=sandbox.DEFAULT_TYPES | {Local}))
    ghost = types.ModuleType("ghost_module_of_the_host")
    monkeypatch.setitem(sys.modules, ghost.__name__, ghost)
    Local.__module__, Local.__qualname__, ghost.Local = ghost.__name__, "Local", Local
    with pytest.raises(TypeError, match="argument 'policy' can't be loaded in a worker process: "
                                        "ModuleNotFoundError: No module named 'ghost_module_of_the_host'"):
        sandbox.IsolatedSandbox(sandbox.Policy(types=sandbox.DEFAULT_TYPES | {Local}))


def test_a_server_that_answers_and_ends_between_two_looks_is_heard(monkeypatch):
    # The server says why it can't start and ends; the pool's look at the
    # socket came just before the answer, its look at the process just
    # after the end. The answer is read all the same.
    from zarvo_core import _server_handle

    started = []

    class RecordedPopen(subprocess.Popen):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, **kwargs)
            started.append(self.pid)

    real_ready = _server_handle.ready

    def late_look(fd, write, timeout):
        if started:
            assert real_ready(fd, write, HANG_GUARD)  # the answer has come ...
            os.waitid(os.P_PID, started.pop(), os.WEXITED | os.WNOWAIT)  # ... and the server has ended
            return False  # as a look that ended just before both
        return real_ready(fd, write, timeout)

    monkeypatch.setattr(_server_handle.subprocess, "Popen", RecordedPopen)
    monkeypatch.setattr(_server_handle, "ready", late_look)
    ghost = types.ModuleType("ghost_module_of_the_host")
    monkeypatch.setitem(sys.modules, ghost.__name__, ghost)

    class Local:
        pass

    Local.__module__, Local.__qualname__, ghost.Local = ghost.__name__, "Local", Local
    with pytest.raises(TypeError, match="can't be loaded in a worker process: ModuleNotFoundError"):
        sandbox.IsolatedSandbox(sandbox.Policy(types=sandbox.DEFAULT_TYPES | {Local}))


def test_workers_and_their_server_write_nothing(capfd):
    with sandbox.IsolatedSandbox(POLICY, workers=1, **LIMITS) as isolated:
        for expression, context in FAILING:
            with pytest.raises(sandbox.WorkerFailure):
                isolated.evaluate(expression, context)
        with pytest.raises(TypeError):
            isolated.evaluate("a", {"a": LoadsNowhere()})
    assert capfd.readouterr() == ("", "")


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
    policy = sandbox.Policy(builtins={**sandbox.SAFE_BUILTINS, "tags": []})
    with sandbox.IsolatedSandbox(policy, workers=1, **LIMITS) as single:
        assert [single.evaluate("tags.append(1) or len(tags)", {}) for _ in range(3)] == [1, 1, 1]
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
    except (FileNotFoundError, ProcessLookupError):  # gone, or reaped as it is read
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


# -- where a SyntaxError points --------------------------------------------------

def _place(error):
    return (type(error).__name__, error.msg, error.lineno, error.offset, error.end_lineno, error.end_offset,
            error.text)


PLACED = [
    # What the rewriter refuses, located in the expression.
    "await x", "n +\n (yield)", "[a for a.b in rows]",
    # What CPython refuses once rewritten: placed as CPython places it in the
    # expression itself, whose text is quoted only when short.
    "total + len([*a for a in rows])", "x\n + [*a for a in rows]", "1" * 100_000 + " + [*a for a in rows]",
]


@pytest.mark.parametrize("expression", PLACED)
def test_a_syntax_error_points_into_the_expression_and_crosses_whole(expression):
    """Its place is the one CPython gives the expression (for a refusal of
    the rewriter's, the construct's), it pickles whole, and a worker's
    arrives with every field."""
    with pytest.raises(SyntaxError) as raised:
        sandbox.Sandbox(POLICY).evaluate(expression, {})
    here = raised.value
    try:
        compile(expression, "<sandbox>", "eval")
    except SyntaxError as cpython:
        if here.filename == "<sandbox>":  # CPython's own refusal, not the rewriter's
            assert _place(here)[1:6] == _place(cpython)[1:6]
    assert here.lineno is not None and here.text in (None, expression.splitlines()[here.lineno - 1])
    assert here.text is not None or len(expression.splitlines()[here.lineno - 1]) > 1000
    assert _place(pickle.loads(pickle.dumps(here))) == _place(here)
    with sandbox.IsolatedSandbox(POLICY, workers=1, **LIMITS) as pool:
        with pytest.raises(SyntaxError) as crossed:
            pool.evaluate(expression, {})
    assert _place(crossed.value) == _place(here)
