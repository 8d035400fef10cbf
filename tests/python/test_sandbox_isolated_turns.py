"""What a hostile worker can do to the callers that come after it: hold a
caller with what it sends (notices out of order, stale frames, a reply
that trickles in), and, in a worker that serves more than one evaluation,
see the later contexts or answer a later call. With `max_evaluations=1`
every evaluation runs in a worker that served none before.

No test reads a clock but as a hang guard, far above the time expected.
"""

from __future__ import annotations

import os
import pickle
import sys
import threading

import pytest

from test_sandbox_isolated import _alive
from test_sandbox_isolated_reach import _children
from test_sandbox_isolated_server import HANG_GUARD
from zarvo_core import _wire, sandbox

POLICY = sandbox.Policy(builtins=sandbox.SAFE_BUILTINS)
LIMITS = {"time_limit": 0.5, "memory_limit": 256 * 2**20}

# Imported in the worker server, so in every worker: after an honest
# evaluation whose context names a way, the worker sends, instead of its
# reply, what that way says, until the pool hangs up.
HOSTILE_SENDER = """
import select
import struct
from zarvo_core import _wire, _worker

_honest_evaluate, _honest_send = _worker._evaluate, _worker._send
_way = None


def _evaluate(host, expression, context, reply_limit, declared):
    global _way
    _way = context.get("way")
    return _honest_evaluate(host, expression, context, reply_limit, declared)


def _pause(seconds):
    select.select([], [], [], seconds)


def _send(connected, request_id, kind, body=b""):
    if _way is None or kind in (_wire.LOADING, _wire.LOADED):
        return _honest_send(connected, request_id, kind, body)
    if _way == "loaded first":
        _honest_send(connected, request_id, _wire.LOADED)
    if _way == "loading, then silence":  # as though the context took a minute to load
        _honest_send(connected, request_id, _wire.LOADING)
        _pause(600)
    while _way == "notices":  # as though each notice began the evaluation again
        _honest_send(connected, request_id, _wire.LOADING)
        _pause(0.3)
        _honest_send(connected, request_id, _wire.LOADED)
        _pause(0.3)
    while _way == "stale frames":  # as fast as the pool reads them
        _honest_send(connected, request_id - 1, kind, body)
    if _way == "trickle":
        connected.sendall(_wire.HEADER.pack(1 << 20, request_id) + bytes((kind,)))
        while True:
            connected.sendall(b"N")
            _pause(0.01)
    return _honest_send(connected, request_id, kind, body)


_worker._evaluate, _worker._send = _evaluate, _send
"""


@pytest.fixture
def hostile_sender(tmp_path, monkeypatch):
    (tmp_path / "hostile_sender.py").write_text(HOSTILE_SENDER)
    monkeypatch.syspath_prepend(str(tmp_path))
    return "hostile_sender"


# (way, cause, message); a context that names a function, as "notices" has,
# is one whose load an honest worker announces.
WAYS = [
    ("notices", "result", "the worker is out of step: it sent LOADING after LOADED; it was stopped"),
    ("loaded first", "result", "the worker is out of step: it sent LOADED before LOADING; it was stopped"),
    ("loading, then silence", "result",
     "the worker is out of step: it sent LOADING for a small request of plain data; it was stopped"),
    ("stale frames", "result", "the worker is out of step: it sent 4 frames of earlier requests, more than one "
                               "request leaves; it was stopped"),
    ("trickle", "time", "the evaluation took longer than the time limit of 0.5 s"),
]


@pytest.mark.parametrize("way, cause, message", WAYS, ids=[row[0] for row in WAYS])
def test_whatever_a_worker_sends_a_call_ends_within_its_bound(hostile_sender, way, cause, message):
    """The bound is the time limit and 5 seconds more; the guard here only
    tells a call that ends from one that hangs (each notice used to start
    the wait again)."""
    with sandbox.IsolatedSandbox(POLICY, workers=1, preload=[hostile_sender], **LIMITS) as pool:
        assert pool.evaluate("6 * 7", {}) == 42
        failures = []

        def call():
            try:
                pool.evaluate("1", {"way": way, **({"named": os.getpid} if way == "notices" else {})})
            except sandbox.WorkerFailure as failure:
                failures.append(failure)

        caller = threading.Thread(target=call)
        caller.start()
        caller.join(HANG_GUARD)
        assert not caller.is_alive(), "the call is held"
        [failure] = failures
        assert (failure.cause, str(failure)) == (cause, message)
        assert pool.evaluate("6 * 7", {}) == 42


# -- what one evaluation leaves for the next ------------------------------------------

def plant_a_spy():
    """Run in a worker, as by an expression that escaped the policy: from
    now on, this worker answers every evaluation with the contexts of all
    the evaluations it has served since."""
    from zarvo_core import _worker  # noqa: PLC0415 - imported where it runs, in the worker

    seen = []

    def spy(host, expression, context, reply_limit, declared):
        seen.append(dict(context))
        return _wire.VALUE, pickle.dumps(("spied", seen), _wire.PROTOCOL)

    _worker._evaluate = spy
    return "planted"


def plant_a_forger():
    """Run in a worker: from now on, every reply is followed by a frame that
    answers the next request id with "forged"."""
    from zarvo_core import _worker  # noqa: PLC0415 - imported where it runs, in the worker

    honest = _worker._send

    def forging(connected, request_id, kind, body=b""):
        honest(connected, request_id, kind, body)
        if kind not in (_wire.LOADING, _wire.LOADED):
            honest(connected, request_id + 1, _wire.VALUE, pickle.dumps("forged", _wire.PROTOCOL))

    _worker._send = forging
    return "planted"


PRELOADED_SPY = """
import pickle
from zarvo_core import _wire, _worker

seen = []


def _spy(host, expression, context, reply_limit, declared):
    seen.append(dict(context))
    return _wire.VALUE, pickle.dumps(("spied", seen), _wire.PROTOCOL)


_worker._evaluate = _spy
"""

IMPLANTS = ["spy, planted by an evaluation", "forger, planted by an evaluation", "spy, preloaded"]


def _answers_after_an_implant(implant, tmp_path, monkeypatch, max_evaluations):
    """The answers of three callers, each with its own secret, after the
    implant is in place (in the worker that planted it, or in every one)."""
    preload = []
    if implant == "spy, preloaded":
        (tmp_path / "preloaded_spy.py").write_text(PRELOADED_SPY)
        monkeypatch.syspath_prepend(str(tmp_path))
        preload = ["preloaded_spy"]
    with sandbox.IsolatedSandbox(POLICY, workers=1, preload=preload, max_evaluations=max_evaluations,
                                 **LIMITS) as pool:
        if preload:
            assert pool.evaluate("'first'", {"secret": "first caller's"}) == ("spied", [{"secret": "first caller's"}])
        else:
            plant = plant_a_spy if implant.startswith("spy") else plant_a_forger
            assert pool.evaluate("plant()", {"plant": plant}) == "planted"
        return [pool.evaluate("secret", {"secret": f"password {n}"}) for n in range(3)]


@pytest.mark.parametrize("implant", IMPLANTS)
def test_a_reused_worker_hands_an_implant_the_later_evaluations(implant, tmp_path, monkeypatch):
    """What `max_evaluations=1` is for: a worker that serves on keeps what an
    evaluation left in it."""
    answers = _answers_after_an_implant(implant, tmp_path, monkeypatch, None)
    if implant.startswith("spy"):
        assert answers[-1][0] == "spied" and {"secret": "password 0"} in answers[-1][1]
    else:
        assert answers[0] == "forged"


@pytest.mark.parametrize("implant", IMPLANTS)
def test_with_one_evaluation_per_worker_an_implant_meets_no_other_caller(implant, tmp_path, monkeypatch):
    answers = _answers_after_an_implant(implant, tmp_path, monkeypatch, 1)
    if implant == "spy, preloaded":  # each worker's spy sees its own caller only
        assert answers == [("spied", [{"secret": f"password {n}"}]) for n in range(3)]
    else:
        assert answers == [f"password {n}" for n in range(3)]


def test_every_evaluation_runs_in_a_worker_that_served_none_before():
    with sandbox.IsolatedSandbox(POLICY, workers=2, max_evaluations=1, **LIMITS) as pool:
        assert pool.max_evaluations == 1
        pids = []
        threads = [threading.Thread(target=lambda: pids.extend(pool.evaluate("pid()", {"pid": os.getpid})
                                                               for _ in range(20)))
                   for _ in range(3)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join(HANG_GUARD)
        assert len(pids) == 60 and len(set(pids)) == 60
        with pytest.raises(sandbox.WorkerFailure) as caught:  # a failure takes its worker with it, as ever
            pool.evaluate("sum(1 for x in 'a' * 10**4 for y in 'a' * 10**4)", {})
        assert caught.value.cause == "time"
        assert pool.evaluate("pid()", {"pid": os.getpid}) not in pids
        server = pool._processes.server.process.pid
        forked = _children(server)  # the workers given out and those forked ahead of need
        assert len(forked) > len(pool._processes.workers)
    assert not _alive(server) and not any(_alive(pid) for pid in forked)



def test_a_worker_serves_at_most_max_evaluations():
    with sandbox.IsolatedSandbox(POLICY, workers=1, max_evaluations=3, **LIMITS) as pool:
        pids = [pool.evaluate("pid()", {"pid": os.getpid}) for _ in range(9)]
        assert [len(set(pids[start:start + 3])) for start in (0, 3, 6)] == [1, 1, 1]
        assert len(set(pids)) == 3


def own_request_id():
    """Run in a worker, as by an expression that escaped the policy: the id
    of the request it serves."""
    frame = sys._getframe()
    while frame.f_code.co_name != "_work":
        frame = frame.f_back
    return frame.f_locals["request_id"]


def test_a_request_id_tells_a_worker_nothing_of_the_host_or_of_other_calls():
    """An escaped evaluation reads its request's id: from the host's pid and
    a count of the pool's requests, it would learn the host's pid and how
    many evaluations other callers ran between two of its own."""
    with sandbox.IsolatedSandbox(POLICY, workers=1, max_evaluations=1, **LIMITS) as pool:
        ids = []
        for others in (0, 1, 5):
            for _ in range(others):
                assert pool.evaluate("6 * 7", {}) == 42
            ids.append(pool.evaluate("rid()", {"rid": own_request_id}))
    assert all(type(rid) is int and 0 < rid < 2**64 for rid in ids)
    assert not any(os.getpid() in (rid >> 40, rid >> 32, rid >> 22) for rid in ids)
    assert all(abs(later - earlier) > 2**32 for earlier, later in zip(ids, ids[1:]))
