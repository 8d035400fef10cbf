"""Every wait of the isolated evaluator goes through the event loop of the
thread that waits, whatever gevent or eventlet patched and when: each host
below runs in a process of its own (patching can't be undone), with a
ticker green thread whose longest gap shows whether a wait froze the loop
(a stopped server or worker would hold it for the whole stop).

No test reads a clock but as a hang guard or through the ticker, whose
bound (half a second) is far below the stalls it catches (a second and
more) and far above a loop's honest turn.
"""

from __future__ import annotations

import json
import os
import resource
import subprocess
import sys
import textwrap
import threading

import pytest

from zarvo_core import _waits, sandbox

from test_sandbox_isolated_green import _installed
from test_sandbox_isolated_server import HANG_GUARD, POLICY

# The longest a ticker may wait for its turn while the pool waits: a wait
# that froze the loop would hold it for a second or more.
GAP: float = 0.5

RUNTIME = """
    import json, os, signal, sys, time
    from zarvo_core import sandbox

    POLICY = sandbox.Policy(builtins=sandbox.SAFE_BUILTINS)
    SLOW = "sum(1 for a in range(k) for b in range(k))"
    report = {}
    before = sandbox.IsolatedSandbox(POLICY, workers=2, time_limit=60)

    if RUNTIME == "gevent":
        import gevent
        from gevent import monkey
        {"full": monkey.patch_all, "thread=False": lambda: monkey.patch_all(thread=False),
         "select": monkey.patch_select, "socket": monkey.patch_socket, "none": lambda: None}[PATCH]()
        spawn, sleep, Timeout = gevent.spawn, gevent.sleep, gevent.Timeout

        def outcome(job):
            job.join()
            return job.value if job.successful() else job.exception
    else:
        import eventlet
        patches = {"full": {}, "thread=False": {"thread": False}, "select": {"select": True},
                   "socket": {"socket": True}}
        if PATCH in patches:
            eventlet.monkey_patch(**patches[PATCH])
        spawn, sleep, Timeout = eventlet.spawn, eventlet.sleep, eventlet.Timeout

        def outcome(job):
            try:
                return job.wait()
            except Exception as error:
                return error

    ticks = [0, 0.0]  # ticks, the longest gap


    def ticker():
        last = time.monotonic()
        while True:
            sleep(0.01)
            now = time.monotonic()
            ticks[0] += 1
            ticks[1] = max(ticks[1], now - last)
            last = now


    spawn(ticker)


    def watched(name, *calls):
        # Runs the calls in green threads of their own; what each gave, and
        # the ticker's longest gap meanwhile.
        sleep(0.05)
        ticks[1] = 0.0
        jobs = [spawn(call) for call in calls]
        results = [outcome(job) for job in jobs]
        report[name] = [ticks[1] < GAP, [r if type(r) in (int, str, list) else type(r).__name__ for r in results]]
        return results


    def until_ticks(count):
        first = ticks[0]
        while ticks[0] < first + count:
            sleep(0.01)


    def cut(pool, seconds, kind, expression=SLOW, k=3000):
        def call():
            try:
                with Timeout(seconds, kind):
                    return pool.evaluate(expression, {"k": k})
            except BaseException as error:
                return type(error).__name__
        return call
"""

MATRIX_HOST = RUNTIME + """
    after = sandbox.IsolatedSandbox(POLICY, workers=2, time_limit=60)
    for name, pool in (("before", before), ("after", after)):
        # A slow call and a fast one: the fast one ends first.
        order = []
        def call(who, k, pool=pool):
            answer = pool.evaluate(SLOW, {"k": k})
            order.append(who)
            return answer
        watched(name, lambda: call("slow", 1500), lambda: call("fast", 1))
        report[name].append(order[0])
    # The server killed again and again under eight green threads.
    for name, pool in (("before, killed", before), ("after, killed", after)):
        answered = [0]
        def caller(who, pool=pool):
            wrong = 0
            for n in range(40):
                try:
                    wrong += pool.evaluate("(who, n + 1)", {"who": who, "n": n}) != (who, n + 1)
                except sandbox.WorkerFailure as failure:
                    wrong += failure.cause != "crash"
                answered[0] += 1
            return wrong
        def chaos(pool=pool):
            for kill in range(1, 5):
                while answered[0] < 60 * kill:
                    sleep(0.001)
                server = pool._processes.server
                if server is not None:
                    try:
                        os.kill(server.process.pid, signal.SIGKILL)
                    except ProcessLookupError:
                        pass
            return 0
        results = watched(name, chaos, *[lambda who=who: caller(who) for who in range(8)])
        report[name] = [sum(results), pool.evaluate("6 * 7", {})]
    before.close()
    after.close()
    print(json.dumps(report))
"""

STALLS_HOST = RUNTIME + """
    pool = sandbox.IsolatedSandbox(POLICY, workers=1, time_limit=60)
    assert pool.evaluate("1", {}) == 1
    (worker,) = pool._processes.workers
    # A stopped worker: its caller's green timeout, and the next caller's in
    # line for the slot, come out as raised, and the loop runs meanwhile.
    os.kill(worker.pid, signal.SIGSTOP)
    watched("worker and slot", cut(pool, 1.0, TimeoutError, "1"), cut(pool, 1.0, TimeoutError, "1"))
    try:
        os.kill(worker.pid, signal.SIGCONT)
    except ProcessLookupError:
        pass  # the next caller handed the slot stopped it, as a worker left busy is
    # A green timeout of a class the pool's own failures have: the caller's.
    pid = pool.evaluate("pid()", {"pid": os.getpid})
    for kind in (TimeoutError, ConnectionResetError, EOFError, BrokenPipeError):
        watched(kind.__name__, cut(pool, 0.1, kind))
    report["stopped before reuse"] = pool.evaluate("pid()", {"pid": os.getpid}) != pid
    # A stopped server: the fork a fresh worker needs, and close().
    fresh = sandbox.IsolatedSandbox(POLICY, workers=1, time_limit=60, max_evaluations=1)
    server = fresh._processes.server.process.pid
    os.kill(server, signal.SIGSTOP)
    watched("server's answer", cut(fresh, 1.0, TimeoutError, "1"), cut(fresh, 1.0, TimeoutError, "1"))
    os.kill(server, signal.SIGCONT)
    report["answers again"] = fresh.evaluate("6 * 7", {})
    os.kill(server, signal.SIGSTOP)

    def stopped_close():
        until_ticks(20)
        os.kill(server, signal.SIGCONT)
        return "resumed"

    watched("close", lambda: fresh.close() or "closed", stopped_close)
    # A server that takes its time to start: the construction waits on the
    # loop, until the ticker has run twenty times.
    gate = os.path.join(os.environ["TMPDIR"], "gate")
    os.mkfifo(gate)
    slow_start = os.path.join(os.environ["TMPDIR"], "python")
    with open(slow_start, "w") as script:
        script.write(f"#!/bin/sh\\nread line < {gate}\\nexec {sys.executable} \\"$@\\"\\n")
    os.chmod(slow_start, 0o755)

    def start():
        with sandbox.IsolatedSandbox(POLICY, workers=1, interpreter=slow_start) as late:
            return late.evaluate("6 * 7", {})

    def open_gate():
        until_ticks(20)
        with open(gate, "w") as opened:
            opened.write("go\\n")
        return "opened"

    watched("server's start", start, open_gate)
    pool.close()
    before.close()
    print(json.dumps(report))
"""


def _run(script, runtime, patch, tmp_path):
    code = f"RUNTIME, PATCH, GAP = {runtime!r}, {patch!r}, {GAP!r}\n" + textwrap.dedent(script)
    run = subprocess.run([sys.executable, "-W", "ignore", "-c", code], capture_output=True, text=True,
                         timeout=2 * HANG_GUARD, env={**os.environ, "TMPDIR": str(tmp_path)})
    assert run.returncode == 0, run.stderr[-3000:]
    assert "Traceback" not in run.stderr, run.stderr[-3000:]  # nothing the loop printed
    return json.loads(run.stdout.splitlines()[-1])


@pytest.mark.parametrize("runtime", ["gevent", "eventlet"])
@pytest.mark.parametrize("patch", ["full", "thread=False", "select", "socket", "none"])
def test_every_patching_waits_through_the_loop_with_pools_made_before_and_after(runtime, patch, tmp_path):
    _installed(runtime)
    report = _run(MATRIX_HOST, runtime, patch, tmp_path)
    assert report == {
        "before": [True, [2250000, 1], "fast"],
        "after": [True, [2250000, 1], "fast"],
        "before, killed": [0, 42],
        "after, killed": [0, 42],
    }


@pytest.mark.parametrize("runtime", ["gevent", "eventlet"])
def test_no_wait_freezes_the_loop_and_green_timeouts_come_out_as_raised(runtime, tmp_path):
    _installed(runtime)
    report = _run(STALLS_HOST, runtime, "full", tmp_path)
    assert report == {
        "worker and slot": [True, ["TimeoutError", "TimeoutError"]],
        "TimeoutError": [True, ["TimeoutError"]],
        "ConnectionResetError": [True, ["ConnectionResetError"]],
        "EOFError": [True, ["EOFError"]],
        "BrokenPipeError": [True, ["BrokenPipeError"]],
        "stopped before reuse": True,
        "server's answer": [True, [1, "TimeoutError"]],  # the first has the warm worker
        "answers again": 42,
        "close": [True, ["closed", "resumed"]],
        "server's start": [True, [42, "opened"]],
    }


FORK_HOST = """
    import json, os
    from gevent import monkey
    monkey.patch_all()
    import gevent
    from zarvo_core import sandbox

    pool = sandbox.IsolatedSandbox(sandbox.Policy(builtins=sandbox.SAFE_BUILTINS), time_limit=60)
    SLOW = "sum(1 for a in range(3000) for b in range(1000))"


    def caught(expression):
        try:
            return pool.evaluate(expression, {})
        except Exception as error:
            return [type(error).__name__, str(error)[:40]]


    def outcome(job):
        job.join()
        return job.value


    flight = gevent.spawn(caught, SLOW)
    while all(worker.idle for worker in pool._processes.workers):
        gevent.sleep(0.001)
    reader, writer = os.pipe()
    child = os.fork()
    if child == 0:
        try:
            os.write(writer, json.dumps([outcome(flight), pool.evaluate("1 + 1", {})]).encode())
        finally:
            os._exit(0)
    os.close(writer)
    report = {"parent": [outcome(flight), pool.evaluate("2 + 2", {})]}
    report["child"] = json.loads(os.read(reader, 10000))
    report["child's exit"] = os.waitpid(child, 0)[1]
    pool.close()
    print(json.dumps(report))
"""


def test_a_gevent_host_forked_with_a_call_in_flight(tmp_path):
    """The child's copy of the call ends, told why, its own calls work, and
    nothing aborts; the parent's call gets its answer."""
    _installed("gevent")
    report = _run(FORK_HOST, "gevent", "full", tmp_path)
    assert report == {
        "parent": [3000000, 4],
        "child": [["WorkerFailure", "this process was forked while the call w"], 2],
        "child's exit": 0,
    }


def test_waiting_callers_wake_for_a_reason_only(monkeypatch):
    """Each caller in line wakes about once (handed a slot, or the duty to
    mend passed on), however long the line: the count per call stays flat
    from 32 callers to 1,024."""
    if resource.getrlimit(resource.RLIMIT_AS)[0] != resource.RLIM_INFINITY:
        # As the arm64 tests run: under an emulator each thread takes tens of
        # MiB of address space, and a bounded one holds no thousand of them.
        pytest.skip("a line of 1,024 threads needs more address space than this process may take")
    woken = [0]
    honest = _waits.Gate.wait

    def wait(gate, seconds):
        woken[0] += 1
        return honest(gate, seconds)

    monkeypatch.setattr(_waits.Gate, "wait", wait)
    per_call = {}
    with sandbox.IsolatedSandbox(POLICY, workers=2, time_limit=HANG_GUARD) as pool:
        for callers in (32, 1024):
            woken[0] = 0
            start = threading.Barrier(callers)
            wrong = []

            def caller(n, start=start, wrong=wrong):
                start.wait(HANG_GUARD)
                if pool.evaluate("n + 1", {"n": n}) != n + 1:
                    wrong.append(n)

            # Callers that only wait need little stack.
            default_stack = threading.stack_size(512 * 1024)
            try:
                threads = [threading.Thread(target=caller, args=(n,)) for n in range(callers)]
                for thread in threads:
                    thread.start()
            finally:
                threading.stack_size(default_stack)
            for thread in threads:
                thread.join(HANG_GUARD)
            assert not wrong and not any(thread.is_alive() for thread in threads)
            per_call[callers] = woken[0] / callers
    assert per_call[1024] < 3 and per_call[32] < 3, per_call


EVENTLET_THREADS_HOST = """
    import json
    import eventlet
    eventlet.monkey_patch()
    from eventlet import patcher, tpool
    from zarvo_core import sandbox

    pool = sandbox.IsolatedSandbox(sandbox.Policy(builtins=sandbox.SAFE_BUILTINS), workers=2, time_limit=60)
    SUM = "(who, sum(1 for a in range(k) for b in range(k)))"


    def calls(who):
        return [pool.evaluate(SUM, {"who": who, "k": 300 if n % 4 else 1}) == (who, (300 if n % 4 else 1) ** 2)
                for n in range(30)]


    answers = {}
    threading = patcher.original("threading")
    threads = [threading.Thread(target=lambda who=who: answers.__setitem__(who, calls(who))) for who in range(3)]
    for thread in threads:
        thread.start()
    green = [eventlet.spawn(calls, who) for who in range(3, 9)]
    pooled = [eventlet.spawn(tpool.execute, calls, who) for who in range(9, 12)]
    for who, job in enumerate(green + pooled, 3):
        answers[who] = job.wait()
    for thread in threads:
        thread.join()
    tpool.killall()
    pool.close()
    print(json.dumps(sorted(who for who, right in answers.items() if all(right))))
"""


def test_eventlet_s_green_threads_beside_its_thread_pool_and_os_threads(tmp_path):
    """Callers from green threads, `tpool` and plain threads share one pool:
    every answer its own, and the loop prints nothing (a green thread woken
    from another thread is woken through its own loop)."""
    _installed("eventlet")
    assert _run(EVENTLET_THREADS_HOST, "eventlet", "full", tmp_path) == list(range(12))
