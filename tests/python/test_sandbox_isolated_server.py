"""The isolated evaluator as a production server uses it: a pool made at
import and then forked (each process's answers are its own, each closes
only its own workers), a worker server killed from outside, pools closed
under their callers, exceptions thrown by a signal handler at any moment,
callers served in the order they came, and workers that keep only what
they need.

No test reads a clock but as a hang guard, far above the time expected.
"""

from __future__ import annotations

import collections
import ctypes
import errno
import gc
import glob
import math
import os
import pathlib
import random
import re
import signal
import socket
import sys
import threading
import time

import pytest

from test_sandbox_isolated import _alive
from zarvo_core import _isolation, _seccomp, _server_handle, _wire, _worker_server, sandbox

POLICY = sandbox.Policy(builtins=sandbox.SAFE_BUILTINS)
LIMITS = {"time_limit": 0.5, "memory_limit": 256 * 2**20}
HANG_GUARD = 60.0  # seconds; what it guards takes well under one
# For pools whose evaluations all end well: a time limit that only guards
# against a hang, since under an emulator on a busy machine even a short
# honest evaluation (threads started, a fresh worker for each of many
# callers) comes near a fraction of a second.
GUARDED = {"time_limit": HANG_GUARD, "memory_limit": LIMITS["memory_limit"]}


def _seconds_taken(call):
    """How long `call` takes here, the best of three: the tests that cut
    calls short or stall the host scale their timers by it, so that an
    emulator, many times slower, meets the same moments of a call."""
    best = float("inf")
    for _ in range(3):
        started = time.monotonic()
        call()
        best = min(best, time.monotonic() - started)
    return best


def _honest_bound(seconds, floor):
    """A bound in seconds for what an honest run took `seconds` to do here:
    ten times that, a tenth of a second rounded up, and `floor` at least, so
    that a busy or emulated machine still meets it."""
    return max(floor, math.ceil(100 * seconds) / 10)


def _pids(pool):
    """The pool's worker pids and its server's, in this process."""
    processes = pool._processes
    server = [processes.server.process.pid] if processes.server is not None else []
    return [worker.pid for worker in processes.workers] + server


def _wait_for_child(pid):
    """The child's exit code; a child that hangs is killed and fails the test."""
    done = threading.Event()
    timer = threading.Timer(HANG_GUARD, lambda: done.is_set() or os.kill(pid, signal.SIGKILL))
    timer.start()
    try:
        _, status = os.waitpid(pid, 0)
    finally:
        done.set()
        timer.cancel()
    return os.waitstatus_to_exitcode(status)


def _state(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().split(") ")[1][0]
    except (FileNotFoundError, ProcessLookupError):  # gone, or reaped as it is read
        return None


def _children(pid):
    """The states of the processes whose parent is `pid`."""
    states = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    fields = stat.read().rsplit(") ", 1)[1].split()
            except (FileNotFoundError, ProcessLookupError):
                continue
            if int(fields[1]) == pid:
                states.append(fields[0])
    return states


def _wait_until(condition):
    give_up = time.monotonic() + HANG_GUARD
    while time.monotonic() < give_up:
        if condition():
            return
        threading.Event().wait(0.005)
    raise AssertionError("never came true")


def _held(pool):
    """Whether a caller holds one of the pool's slots."""
    with pool._slots.mutex:
        return bool(pool._slots.holders())


def _answers_its_own(pool, who, count):
    return all(pool.evaluate("(who, i)", {"who": who, "i": i}) == (who, i) for i in range(count))


def _threads_answer_their_own(pool, who, count):
    """Two threads of one process calling at once, from its first call."""
    results = []
    threads = [threading.Thread(target=lambda name=name: results.append(_answers_its_own(pool, name, count)))
               for name in (f"{who}-a", f"{who}-b")]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(HANG_GUARD)
    return results == [True, True]


# A prefork server may fork in C, running none of Python's at-fork hooks.
_FORKS = {"os.fork": os.fork, "libc fork": ctypes.CDLL(None).fork}


@pytest.mark.parametrize("max_evaluations", [None, 1])
@pytest.mark.parametrize("fork", _FORKS.values(), ids=_FORKS.keys())
def test_after_a_fork_each_process_gets_its_own_answers_and_closes_its_own_workers(fork, max_evaluations):
    pool = sandbox.IsolatedSandbox(POLICY, workers=2, max_evaluations=max_evaluations, **GUARDED)  # made "at import"
    try:
        assert pool.evaluate("1 + 1", {}) == 2
        parent_pids = _pids(pool)
        children = []
        for who in ("child-1", "child-2"):
            go_on, keep_alive = os.pipe()
            pid = fork()
            if pid == 0:  # pragma: no cover - runs in the child
                code = 1
                try:
                    os.close(keep_alive)
                    ok = _threads_answer_their_own(pool, who, 100) and _answers_its_own(pool, who, 100)
                    ok = ok and not set(_pids(pool)) & set(parent_pids)
                    own = _pids(pool)
                    os.read(go_on, 1)  # the parent closes its pool meanwhile
                    ok = ok and _answers_its_own(pool, who, 20)
                    pool.close()
                    code = 0 if ok and not any(_alive(p) for p in own) else 3
                finally:
                    os._exit(code)
            os.close(go_on)
            children.append((pid, keep_alive))
        assert _answers_its_own(pool, "parent", 200)
        pool.close()  # prompt while the children live, and theirs untouched
        assert not any(_alive(pid) for pid in parent_pids)
        for pid, keep_alive in children:
            os.write(keep_alive, b"x")
            os.close(keep_alive)
            assert _wait_for_child(pid) == 0
    finally:
        pool.close()


def _when_loaded(pool):
    """An event set when a worker of `pool` has loaded a context. A context
    that names a function is loaded before the deadline starts, and the
    worker says when it is: the evaluation runs from that word on, and the
    request can't be sent again."""
    loaded = threading.Event()
    frame = pool._frame

    def watched(worker, request_id, deadline):
        body = frame(worker, request_id, deadline)
        if body[0] == _wire.LOADED:
            loaded.set()
        return body

    pool._frame = watched
    return loaded


def test_a_killed_server_is_started_again_and_calls_in_flight_fail_as_crashes():
    with sandbox.IsolatedSandbox(POLICY, workers=2, time_limit=30, memory_limit=256 * 2**20) as pool:
        for round in range(3):
            workers = [worker.pid for worker in pool._processes.workers]
            os.kill(pool._processes.server.process.pid, signal.SIGKILL)
            _wait_until(lambda: not any(_alive(pid) for pid in workers))  # noqa: B023 - they die with it
            for n in range(5):  # more calls than workers: every slot finds its worker gone
                assert pool.evaluate("n * 2", {"n": n}) == n * 2, round
        running = _when_loaded(pool)
        failures = []

        def slow():
            try:
                pool.evaluate("sum(1 for x in 'a' * 10**4 for y in 'a' * 10**4)", {"len": len})
            except sandbox.WorkerFailure as failure:
                failures.append(failure.cause)

        workers = [worker.pid for worker in pool._processes.workers]
        thread = threading.Thread(target=slow)
        thread.start()
        assert running.wait(HANG_GUARD)
        os.kill(pool._processes.server.process.pid, signal.SIGKILL)
        thread.join(HANG_GUARD)
        assert failures == ["crash"]
        _wait_until(lambda: not any(_alive(pid) for pid in workers))
        assert pool.evaluate("'after'", {}) == "after"


def start_threads(count):
    """Threads that idle in the worker: a process of several threads shows
    as a zombie before the last of them lets go of its sockets, as every
    process does under an emulator, whose own threads are in each."""
    threading.stack_size(1 << 18)  # above the least that any machine's threads take (128 KiB on aarch64)
    for _ in range(count):
        threading.Thread(target=threading.Event().wait, daemon=True).start()


@pytest.mark.parametrize("threads", [0, 32])
def test_a_worker_killed_while_idle_is_replaced_unseen(threads):
    with sandbox.IsolatedSandbox(POLICY, workers=1, **GUARDED) as pool:
        if threads and pool.evaluate("filtered()", {"filtered": _seccomp.filtered}):
            pytest.skip("a filtered worker starts no thread; under emulation, every process has threads")
        for _ in range(5 if threads else 3):
            pool.evaluate("start(n)", {"start": start_threads, "n": threads})
            (worker,) = pool._processes.workers
            os.kill(worker.pid, signal.SIGKILL)
            _wait_until(lambda: not _alive(worker.pid))  # noqa: B023 - this round's worker
            assert pool.evaluate("[1, 2][-1]", {}) == 2


def test_the_server_runs_a_python_interpreter_when_sys_executable_is_another_program(tmp_path, monkeypatch):
    """Under an embedding server such as uwsgi, `sys.executable` names the
    server's own program: the pool never runs it."""
    marker = tmp_path / "ran"
    embedding = tmp_path / "uwsgi"
    embedding.write_text(f"#!/bin/sh\ntouch {marker}\nexit 1\n")
    embedding.chmod(0o755)
    real = os.path.realpath(sys.executable)
    monkeypatch.setattr(sys, "executable", str(embedding))
    with sandbox.IsolatedSandbox(POLICY, workers=1, **LIMITS) as pool:
        assert pool.evaluate("6 * 7", {}) == 42
        assert os.path.basename(pool.interpreter).startswith("python") and os.path.samefile(pool.interpreter, real)
    assert not marker.exists()
    # Nowhere to find one: refused at construction, saying what to set.
    monkeypatch.setattr(sys, "exec_prefix", str(tmp_path))
    monkeypatch.setattr(sys, "base_exec_prefix", str(tmp_path))
    with pytest.raises(RuntimeError, match=r"sys.executable \('.*uwsgi'\) is not one, and there is none in "
                                           r".*; pass its path as the argument 'interpreter'"):
        sandbox.IsolatedSandbox(POLICY, workers=1)
    with sandbox.IsolatedSandbox(POLICY, workers=1, interpreter=pathlib.Path(real), **LIMITS) as pool:
        assert (pool.evaluate("6 * 7", {}), pool.interpreter) == (42, real)
    assert not marker.exists()


def test_an_interpreter_that_cannot_run_the_server_is_refused_at_construction(tmp_path):
    with pytest.raises(ValueError, match="argument 'interpreter': '/nonexistent/python3' is not a program"):
        sandbox.IsolatedSandbox(POLICY, interpreter="/nonexistent/python3")
    with pytest.raises(TypeError, match="argument 'interpreter': expected a path or None, not 'int'"):
        sandbox.IsolatedSandbox(POLICY, interpreter=3)
    with pytest.raises(sandbox.WorkerFailure, match="the worker server failed to start: it ended before it was "
                                                    "ready with exit status 1"):
        sandbox.IsolatedSandbox(POLICY, interpreter="/bin/false")
    other = next((path for path in glob.glob(os.path.expanduser("~/.pyenv/versions/3.1*/bin/python3"))
                  if not os.path.realpath(path).startswith(sys.base_prefix)), None)
    if other is not None:
        ours = rf"{sys.version_info[0]}\.{sys.version_info[1]}"
        with pytest.raises(sandbox.WorkerFailure, match=r"the worker server failed to start: it runs Python "
                                                        rf"3\.\d+\.\d+, not {ours}$"):
            sandbox.IsolatedSandbox(POLICY, interpreter=other)


class Interrupted(Exception):
    pass


ARMED = [False]


def _interrupt(_signal, _frame):
    if ARMED[0]:
        raise Interrupted


@pytest.mark.parametrize("max_evaluations", [None, 1])
def test_exceptions_from_a_signal_handler_at_any_moment_leave_a_pool_that_answers(max_evaluations):
    """Thousands of calls, ordinary and failing, each cut short at a random
    moment by a timer's handler: the pool stays whole, answers the next
    call, and keeps no worker beyond its own (and those the server forks
    ahead of need), and no zombie. With one evaluation per worker, every
    call takes a worker from the server."""
    previous = signal.signal(signal.SIGALRM, _interrupt)
    generator = random.Random(74)
    cut = 0
    gc.collect()
    descriptors = _open_descriptors()
    try:
        with sandbox.IsolatedSandbox(POLICY, workers=2, max_evaluations=max_evaluations, **LIMITS) as pool:
            for n in range(2000):
                expression, context = generator.choice([
                    ("n + 1", {"n": n}), ("n + 1", {"n": n}), ("n + 1", {"n": n}), ("[n] * 3", {"n": n}),
                    ("(x for x in 'ab')", {}), ("leave(1)", {"leave": os._exit}), ("n / 0", {"n": n})])
                try:
                    try:
                        ARMED[0] = True  # one shot: one exception at most, wherever it lands
                        signal.setitimer(signal.ITIMER_REAL, generator.uniform(0, 0.0004))
                        pool.evaluate(expression, context)
                    finally:
                        ARMED[0] = False
                except Interrupted:
                    cut += 1
                except (sandbox.WorkerFailure, ZeroDivisionError):
                    pass
                signal.setitimer(signal.ITIMER_REAL, 0)
            for n in range(10):
                assert pool.evaluate("n * 3", {"n": n}) == n * 3
            # Callers that have to wait mend the slots: any slot an exception
            # cut from its hand-off is back, its caller done (or gone: a
            # traceback in a reference cycle may keep it).
            gc.collect()
            threads = [threading.Thread(target=_answers_its_own, args=(pool, name, 20)) for name in "abcd"]
            for thread in threads:
                thread.start()
            for thread in threads:
                thread.join(HANG_GUARD)
            workers = list(pool._processes.workers)
            assert len(workers) <= 2 and all(type(worker.pid) is int and worker.pid > 0 for worker in workers)
            assert len(pool._slots.free) == 2 and not pool._slots.waiters
            server = pool._processes.server.process.pid
            # A worker given up by a caller cut short ends within its time limit.
            # The server reaps in its loop, woken by SIGCHLD: a worker that
            # has just ended is a zombie until then, not for longer.
            _wait_until(lambda: len(_children(server)) <= 2 + pool._spares and "Z" not in _children(server))
            pids = _pids(pool)
        assert cut > 200
        assert not any(_alive(pid) for pid in pids)
        gc.collect()
        assert _open_descriptors() == descriptors
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)


def _open_descriptors():
    return len(os.listdir("/proc/self/fd"))


def test_the_server_s_reaping_holds_with_child_exits_signalled_inside_it(monkeypatch):
    """The server reaps in its loop, SIGCHLD only waking it: children that
    end while it reaps (each wait below signals another exit) leave the
    kept exit codes whole and bounded."""
    previous = signal.getsignal(signal.SIGCHLD)
    woken, wake = _worker_server._wake_on_child_exits()
    try:
        workers = _worker_server._Children()
        for serial in range(_worker_server._KEPT_EXITS):
            workers.exits[-serial] = 0
        pids = []
        for code in range(1, 41):
            pid = os.fork()
            if pid == 0:
                os._exit(code)
            workers.add(pid)
            pids.append(pid)
        for pid in pids:  # ended, not reaped
            os.waitid(os.P_PID, pid, os.WEXITED | os.WNOWAIT)
        waitpid = os.waitpid

        def signalled_wait(pid, options):
            os.kill(os.getpid(), signal.SIGCHLD)
            return waitpid(pid, options)

        monkeypatch.setattr(os, "waitpid", signalled_wait)
        workers.reap()
        assert not workers.children
        assert len(workers.exits) == _worker_server._KEPT_EXITS
        assert [workers.exits[serial] for serial in range(1, 41)] == list(range(1, 41))
    finally:
        signal.set_wakeup_fd(-1)
        signal.signal(signal.SIGCHLD, previous)
        os.close(woken)
        os.close(wake)


def test_a_call_whose_fresh_worker_died_before_reading_goes_to_another():
    with sandbox.IsolatedSandbox(POLICY, workers=1, max_evaluations=1, **GUARDED) as pool:
        server = pool._processes.server
        fork = _server_handle._Server.fork
        killed = []

        def fork_a_dead_one(self, spares=0):
            pid, serial, connection = fork(self, spares)
            if not killed:
                os.kill(pid, signal.SIGKILL)
                killed.append(pid)
                # Its end reads EOF once it is gone.
                connection.socket.setblocking(True)
                assert connection.socket.recv(1) == b""
                connection.socket.setblocking(False)
            return pid, serial, connection

        server.fork = fork_a_dead_one.__get__(server)
        assert [pool.evaluate("n + 1", {"n": n}) for n in range(3)] == [1, 2, 3]
        assert killed and pool._processes.server is server


def test_a_host_that_stalls_gets_the_answer_late_not_a_time_failure(monkeypatch):
    """A host thread holds the GIL for about twice the time limit while an
    evaluation of a tenth of it runs and replies."""
    # The pool's own bound, the time limit and a grace, is out of reach: a
    # stall measured on an idle core may take several times as long on a
    # busy one, and only the worker's timer is under test.
    monkeypatch.setattr(_isolation, "_GRACE_SECONDS", HANG_GUARD)
    expression = "sum(1 for _ in 'a' * 10**6) and 'x' * 4_000_000"
    with sandbox.IsolatedSandbox(POLICY, workers=1, time_limit=HANG_GUARD, memory_limit=LIMITS["memory_limit"]) as pool:
        evaluation = _seconds_taken(lambda: pool.evaluate(expression, {}))
    time_limit = _honest_bound(evaluation, LIMITS["time_limit"])
    generator = random.Random(6)
    numbers = [generator.random() for _ in range(350_000)]
    stall = _seconds_taken(lambda: sorted(numbers))
    numbers *= max(1, round(2 * time_limit / stall))
    with sandbox.IsolatedSandbox(POLICY, workers=1, time_limit=time_limit,
                                 memory_limit=LIMITS["memory_limit"]) as pool:
        for _ in range(3):
            results = []
            (worker,) = pool._processes.workers
            caller = threading.Thread(target=lambda: results.append(pool.evaluate(expression, {})))
            caller.start()
            # This round's worker evaluating; on a busy machine its evaluation
            # may end between two looks, and the round then stalls after it.
            _wait_until(lambda: _state(worker.pid) == "R" or results)  # noqa: B023
            sorted(numbers)  # holds the GIL throughout
            caller.join(HANG_GUARD)
            assert results == ["x" * 4_000_000]
        with pytest.raises(sandbox.WorkerFailure, match=f"took longer than the time limit of {time_limit:g} s") as caught:
            pool.evaluate(f"sum(1 for x in 'a' * {round(100 * time_limit)} for y in 'a' * 10**6)", {})
        assert caught.value.cause == "time"


class RequestTimeout(TimeoutError):
    """A timeout exception of the kind web frameworks raise: an OSError."""


@pytest.mark.parametrize("exception", [Interrupted, RequestTimeout, ValueError])
def test_an_exception_from_a_signal_handler_comes_out_as_itself(exception):
    """Cut short while the reply is read, decoded or rebuilt, or while
    the server answers: the caller's own exception, never a WorkerFailure."""

    def interrupt(_signal, _frame):
        if ARMED[0]:
            raise exception("the request took too long")

    previous = signal.signal(signal.SIGALRM, interrupt)
    generator = random.Random(79)
    outcomes = collections.Counter()
    try:
        with sandbox.IsolatedSandbox(POLICY, workers=2, **LIMITS) as pool:
            # Timers from half a millisecond to twice what a whole call takes
            # here. A cut call costs the next one a fresh worker, which a
            # slow machine (an emulator under load) may not start within
            # that: until a call has come back whole, the range widens.
            longest = max(0.04, 2 * _seconds_taken(lambda: pool.evaluate("[n] * 100000", {"n": 0})))
            for n in range(200):
                if not outcomes["value"] and outcomes["cut"]:
                    longest *= 1.1
                expression = generator.choice(["[n] * 100000", "n / 0", "crash(n)"])
                try:
                    try:
                        ARMED[0] = True
                        signal.setitimer(signal.ITIMER_REAL, generator.uniform(0.0005, longest))
                        value = pool.evaluate(expression, {"n": n, "crash": os._exit})
                    finally:
                        ARMED[0] = False
                    assert value == [n] * 100000
                    outcomes["value"] += 1
                except exception as error:
                    assert str(error) == "the request took too long"
                    outcomes["cut"] += 1
                except ZeroDivisionError:
                    outcomes["raised"] += 1
                except sandbox.WorkerFailure as failure:
                    assert (failure.cause, str(failure)) == ("crash", "the worker process died with exit status "
                                                             f"{n % 256}"), failure
                    outcomes["crash"] += 1
                signal.setitimer(signal.ITIMER_REAL, 0)
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)
    assert outcomes["cut"] and outcomes["value"], outcomes  # both were seen


def test_the_caller_that_has_waited_longest_gets_the_next_worker():
    with sandbox.IsolatedSandbox(POLICY, workers=1, time_limit=30, memory_limit=256 * 2**20) as pool:
        order = []

        # The holder's worker is killed once it has read the request: one
        # killed before would leave it unread, and a fresh worker would take
        # it and run it to the time limit.
        running = _when_loaded(pool)
        causes = []

        def holder():  # runs until its worker is killed below
            try:
                pool.evaluate("sum(1 for x in 'a' * 10**5 for y in 'a' * 10**5)", {"len": len})
            except sandbox.WorkerFailure as failure:
                causes.append(failure.cause)

        def caller(name):
            pool.evaluate("name", {"name": name})
            order.append(name)

        threads = [threading.Thread(target=holder)]
        threads[0].start()
        _wait_until(lambda: _held(pool))
        for ahead, name in enumerate(("first", "second", "third", "fourth")):
            _wait_until(lambda: len(pool._slots.waiters) == ahead)  # noqa: B023 - each waits for the one before
            threads.append(threading.Thread(target=caller, args=(name,)))
            threads[-1].start()
        _wait_until(lambda: len(pool._slots.waiters) == 4)
        assert running.wait(HANG_GUARD)
        (busy,) = pool._processes.workers
        os.kill(busy.pid, signal.SIGKILL)
        for thread in threads:
            thread.join(HANG_GUARD)
        assert order == ["first", "second", "third", "fourth"]
        assert causes == ["crash"]


def _proc(pid, name):
    with open(f"/proc/{pid}/{name}", "rb") as file:
        return file.read()


def _limits(pid):
    """The (soft, hard) limits of a process by their name in /proc."""
    rows = [re.split(r"\s{2,}", line.strip()) for line in _proc(pid, "limits").decode().splitlines()[1:]]
    return {row[0]: (row[1], row[2]) for row in rows}


def test_workers_keep_only_what_they_need(monkeypatch):
    monkeypatch.setenv("ZARVO_TEST_SECRET", "s3cret-token")
    with sandbox.IsolatedSandbox(POLICY, workers=1, **LIMITS) as pool:
        assert pool.evaluate("1", {}) == 1
        (worker,) = pool._processes.workers
        server = pool._processes.server.process.pid
        # Neither is dumpable: what /proc shows of them but to all, a host of
        # an ordinary user may not read.
        privileged = os.geteuid() == 0
        for pid in (worker.pid, server):
            if privileged:
                assert b"s3cret-token" not in _proc(pid, "environ")
                assert os.readlink(f"/proc/{pid}/cwd") == "/"
            else:
                with pytest.raises(PermissionError):
                    _proc(pid, "environ")
            status = dict(line.split(":", 1) for line in _proc(pid, "status").decode().splitlines())
            assert status["NoNewPrivs"].strip() == "1"
            assert _limits(pid)["Max core file size"] == ("0", "0")
        limits = _limits(worker.pid)
        assert limits["Max file size"] == ("0", "0") and limits["Max open files"] == ("32", "32")
        if privileged:
            # Its own socket, and /dev/null on the standard streams.
            held = {int(fd): os.readlink(f"/proc/{worker.pid}/fd/{fd}")
                    for fd in os.listdir(f"/proc/{worker.pid}/fd")}
            assert [held.pop(fd) for fd in (0, 1, 2)] == ["/dev/null"] * 3
            assert [target.startswith("socket:") for target in held.values()] == [True]
        # Its server is its parent, and it dies with it.
        status = dict(line.split(":", 1) for line in _proc(worker.pid, "status").decode().splitlines())
        assert int(status["PPid"]) == server
        os.kill(server, signal.SIGKILL)
        _wait_until(lambda: not _alive(worker.pid))


def _at_random_moments(threads, stop, ended, rng, rounds, most, act):
    """Starts the callers' `threads`, then `rounds` times waits for 1 to
    `most` calls to end (`ended` released by each) and runs `act`; then
    stops the callers (`stop`), which must all end."""
    for thread in threads:
        thread.start()
    try:
        for _ in range(rounds):
            for _ in range(rng.randrange(1, most + 1)):
                # A call after `act` may wait for a new server or pool:
                # under an emulator, seconds.
                assert ended.acquire(timeout=4 * HANG_GUARD)
            act()
    finally:
        stop.set()
        for thread in threads:
            thread.join(4 * HANG_GUARD)
    assert not any(thread.is_alive() for thread in threads)


def test_a_server_killed_at_random_moments_under_threads_fails_its_calls_at_once(monkeypatch):
    """Eight callers while the server is killed again and again, each time
    after a random number of calls have ended: every call answers or fails
    with cause "crash", and no wait on the server's control socket runs
    out its bound (a reader of a socket that was closed under it, whose
    descriptor a new server's socket took, waited for the whole bound)."""
    ran_out = []
    answer = _server_handle._Server._answer

    def watched(server, request_id):
        try:
            return answer(server, request_id)
        except _server_handle._ServerGone as gone:
            if isinstance(gone.__context__, TimeoutError):
                ran_out.append(request_id)
            raise

    monkeypatch.setattr(_server_handle._Server, "_answer", watched)
    rng = random.Random(104)
    ended = threading.Semaphore(0)
    stop = threading.Event()
    wrong = []
    causes = collections.Counter()

    def caller(who):
        n = 0
        while not stop.is_set():
            try:
                if pool.evaluate("(who, n + 1)", {"who": who, "n": n}) != (who, n + 1):
                    wrong.append((who, n))
                causes["answered"] += 1
            except sandbox.WorkerFailure as failure:
                causes[failure.cause] += 1
            except Exception as error:  # noqa: BLE001 - anything else fails the test
                wrong.append(error)
            ended.release()
            n += 1

    def kill():
        server = pool._processes.server
        if server is not None and server.process.returncode is None:
            try:
                os.kill(server.process.pid, signal.SIGKILL)
            except ProcessLookupError:  # killed before, and reaped as it was found dead
                pass

    with sandbox.IsolatedSandbox(POLICY, workers=4, max_evaluations=3, **GUARDED) as pool:
        threads = [threading.Thread(target=caller, args=(who,)) for who in range(8)]
        _at_random_moments(threads, stop, ended, rng, 40, 12, kill)
        assert pool.evaluate("'after'", {}) == "after"
    assert not wrong and not ran_out
    assert set(causes) <= {"answered", "crash"} and causes["answered"] > 0


def _closed_cause(error):
    """What a call of a pool closed under it ended with: a crash, or the
    closed pool's ValueError (the call would have gone to another worker);
    anything else as it is."""
    if isinstance(error, sandbox.WorkerFailure) and error.cause == "crash":
        return "crash"
    if type(error) is ValueError and str(error) == "evaluate on a closed IsolatedSandbox":
        return "closed"
    return error


def test_a_pool_closed_while_a_caller_waits_leaves_it_its_own_socket(monkeypatch):
    """A caller about to wait for its reply when another thread closes the
    pool, and sockets made at once after: the caller's socket keeps its
    descriptor number until the caller lets go of it, so the call ends at
    once (with its answer, or a crash) instead of waiting out its bound on
    a socket that took the number."""
    at_wait, resume = threading.Event(), threading.Event()
    wait = _wire.Connection._wait
    outcome = []

    def paused(connection, writable, deadline):
        if threading.current_thread() is caller and not at_wait.is_set():
            at_wait.set()
            resume.wait(HANG_GUARD)
        return wait(connection, writable, deadline)

    def call():
        try:
            outcome.append(pool.evaluate("n + 1", {"n": 1}))
        except (sandbox.WorkerFailure, ValueError) as error:
            outcome.append(_closed_cause(error))

    monkeypatch.setattr(_wire.Connection, "_wait", paused)
    pool = sandbox.IsolatedSandbox(POLICY, workers=1, **GUARDED)
    caller = threading.Thread(target=call)
    spares = []
    try:
        caller.start()
        assert at_wait.wait(HANG_GUARD)
        (worker,) = pool._processes.workers
        number = worker.connection.socket.fileno()
        pool.close()
        # Each socket made takes the lowest free number: the caller's, were
        # it closed, before any above it.
        while not spares or spares[-1][0].fileno() < number:
            spares.append(socket.socketpair())
        resume.set()
        caller.join(HANG_GUARD)
        assert not caller.is_alive() and outcome in ([2], ["crash"], ["closed"])
    finally:
        resume.set()
        for pair in spares:
            for end in pair:
                end.close()


def test_pools_closed_at_random_moments_under_callers_end_their_calls_at_once(monkeypatch):
    """Four callers on the newest of a series of pools, each closed after a
    random number of calls have ended, once the next is made, while two more
    callers on a pool of fresh workers take new sockets all the time: every
    call answers its own question or ends with a crash or the closed pool's
    ValueError, and none sends or reads on a socket closed under it (whose
    number any socket made since may have taken)."""
    closed_under = []
    for name in ("send", "receive"):
        def watched(connection, *arguments, method=getattr(_wire.Connection, name), name=name):
            if connection.socket.fileno() == -1:
                closed_under.append(name)
            try:
                return method(connection, *arguments)
            except OSError as error:
                if error.errno == errno.EBADF:
                    closed_under.append(name)
                raise

        monkeypatch.setattr(_wire.Connection, name, watched)
    rng = random.Random(105)
    ended = threading.Semaphore(0)
    stop = threading.Event()
    wrong, outcomes, fresh_outcomes = [], [], []

    def caller(who, fixed=None):
        n = 0
        while not stop.is_set():
            pool = fixed or pools[-1]
            try:
                answer = pool.evaluate("(who, n * 3 + 1)", {"who": who, "n": n})
                if answer != (who, n * 3 + 1):
                    wrong.append((who, n, answer))
                outcome = "answered"
            except (sandbox.WorkerFailure, ValueError) as error:
                outcome = _closed_cause(error)
                if type(outcome) is not str or not pool.closed:
                    wrong.append((who, n, error))
            except Exception as error:  # noqa: BLE001 - anything else fails the test
                wrong.append((who, n, error))
                outcome = "other"
            if fixed is None:
                outcomes.append(outcome)
                ended.release()
            else:
                fresh_outcomes.append(outcome)
            n += 1

    pools = [sandbox.IsolatedSandbox(POLICY, workers=2, **GUARDED)]
    with sandbox.IsolatedSandbox(POLICY, workers=2, max_evaluations=1, **GUARDED) as fresh:
        threads = [threading.Thread(target=caller, args=(who,)) for who in range(4)]
        threads += [threading.Thread(target=caller, args=(who, fresh)) for who in range(4, 6)]

        def close_and_replace():
            pools.append(sandbox.IsolatedSandbox(POLICY, workers=2, max_evaluations=rng.choice([None, 2]), **GUARDED))
            pools[-2].close()

        try:
            _at_random_moments(threads, stop, ended, rng, 16, 8, close_and_replace)
        finally:
            for pool in pools:
                pool.close()
    assert not wrong and not closed_under
    assert set(outcomes) <= {"answered", "crash", "closed"} and "answered" in outcomes
    assert set(fresh_outcomes) == {"answered"}
