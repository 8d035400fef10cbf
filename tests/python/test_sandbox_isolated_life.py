"""The isolated evaluator's life cycle: a pool made where its own policy
loads (in the worker server, by an import) starts nothing there; a start
that never answers fails within its bound and leaves no process; workers
keep their deadline whatever signals the host blocks or ignores; an
exception thrown by a signal handler at any line of a call strands no
other caller; a lone caller reuses the worker it gave back; a reply out of
step is reported as such.

No test reads a clock but as a hang guard, far above the time expected.
"""

from __future__ import annotations

import os
import re
import signal
import socket
import subprocess
import sys
import textwrap
import threading

import pytest

from test_sandbox_isolated import _alive
from test_sandbox_isolated_server import GUARDED, HANG_GUARD, _held, _honest_bound, _seconds_taken, _wait_until
from zarvo_core import _isolation, _lease, _server_handle, _wire, sandbox

POLICY = sandbox.Policy(builtins=sandbox.SAFE_BUILTINS)
LIMITS = {"time_limit": 0.5, "memory_limit": 256 * 2**20}
# Runs for many seconds anywhere: it ends only at the time limit.
SLOW = "sum(1 for x in 'a'.ljust(10000) for y in 'a'.ljust(10000))"


def _write(directory, files):
    for name, text in files.items():
        (directory / name).write_text(textwrap.dedent(text))


# Each prints the evaluation's answer, then the descendants of the process
# that made the pool: its server and the server's one worker.
COUNT_DESCENDANTS = """
    import os
    def descendants(pid):
        parents = {}
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    with open(f"/proc/{entry}/stat") as stat:
                        parents.setdefault(int(stat.read().rsplit(") ", 1)[1].split()[1]), []).append(int(entry))
                except OSError:
                    pass
        found, todo = [], [pid]
        while todo:
            children = parents.get(todo.pop(), [])
            found.extend(children)
            todo.extend(children)
        return len(found)
"""

LAYOUTS = {
    "the pool in the policy's module": ({
        "selfpool.py": """
            from zarvo_core import sandbox
            def shout(text):
                return text.upper()
            def nested():
                return POOL.evaluate("1", {})
            POOL = sandbox.IsolatedSandbox(sandbox.Policy(builtins={"shout": shout, "nested": nested}), workers=1)
        """}, "selfpool"),
    "the pool in a module the policy's function imports indirectly": ({
        "words.py": """
            def shout(text):
                return text.upper()
            def nested():
                return app.POOL.evaluate("1", {})
            import middle
            import app
        """,
        "middle.py": "import app\n",
        "app.py": """
            import words
            from zarvo_core import sandbox
            POOL = sandbox.IsolatedSandbox(sandbox.Policy(builtins={"shout": words.shout, "nested": words.nested}),
                                           workers=1)
        """}, "app"),
}


@pytest.mark.parametrize("files, module", LAYOUTS.values(), ids=LAYOUTS.keys())
def test_a_pool_made_where_its_policy_loads_starts_one_server(tmp_path, files, module):
    _write(tmp_path, files)
    script = textwrap.dedent(COUNT_DESCENDANTS) + textwrap.dedent(f"""
        import {module}
        from zarvo_core import sandbox
        pool = {module}.POOL
        print(pool.evaluate("shout('a')", {{}}))
        try:
            pool.evaluate("nested()", {{}})
        except RuntimeError as error:
            print(type(error).__name__, error)
        print(descendants(os.getpid()))
    """)
    environment = dict(os.environ, PYTHONPATH=os.pathsep.join([str(tmp_path), *sys.path]))
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=HANG_GUARD,
                          env=environment, check=False)
    assert done.stderr == ""
    assert done.stdout.splitlines() == [
        "A", "RuntimeError an IsolatedSandbox made inside a worker process or its server starts no processes there, "
        "so it can't evaluate", "2"]


def test_a_start_that_never_answers_fails_within_its_bound_and_leaves_no_process(tmp_path, monkeypatch):
    """At construction, and when a server that died is started again. The
    bound is ten times an honest start here: an honest start meets it on a
    busy or emulated machine, and one that hangs fails in a few seconds."""
    hang = tmp_path / "hang"
    _write(tmp_path, {"hang_mod.py": f"""
        import os, time
        if os.path.exists({str(hang)!r}):
            time.sleep(10**6)
    """})
    monkeypatch.syspath_prepend(str(tmp_path))
    start = _seconds_taken(lambda: sandbox.IsolatedSandbox(POLICY, workers=1, preload=["hang_mod"], **LIMITS).close())
    bound = _honest_bound(start, 1.0)
    monkeypatch.setattr(_server_handle, "_START_SECONDS", bound)
    started = []

    class Recorded(subprocess.Popen):
        def __init__(self, *arguments, **keywords):
            super().__init__(*arguments, **keywords)
            started.append(self.pid)

    monkeypatch.setattr(subprocess, "Popen", Recorded)
    failure = re.escape(f"the worker server failed to start: it did not answer within {bound:g} s")
    hang.touch()
    with pytest.raises(sandbox.WorkerFailure, match=failure):
        sandbox.IsolatedSandbox(POLICY, workers=1, preload=["hang_mod"], **LIMITS)
    hang.unlink()
    with sandbox.IsolatedSandbox(POLICY, workers=1, preload=["hang_mod"], **LIMITS) as pool:
        assert pool.evaluate("6 * 7", {}) == 42
        hang.touch()
        (worker,) = pool._processes.workers
        os.kill(pool._processes.server.process.pid, signal.SIGKILL)
        _wait_until(lambda: not _alive(worker.pid))  # it dies with its server
        with pytest.raises(sandbox.WorkerFailure, match=failure) as caught:
            pool.evaluate("6 * 7", {})
        assert caught.value.cause == "crash"
        hang.unlink()
        assert pool.evaluate("6 * 7", {}) == 42
    assert len(started) == 4
    for pid in started:  # ended and reaped
        assert not _alive(pid)
        with pytest.raises(ChildProcessError):
            os.waitpid(pid, os.WNOHANG)


def _evaluate_past_the_limit(pool):
    with pytest.raises(sandbox.WorkerFailure) as caught:
        pool.evaluate(SLOW, {})
    return caught.value.cause


def _blocked_thread():
    """A pool made, used, and started again after its server died, in a
    thread that blocks every signal (as uwsgi's threads do)."""
    causes = []

    def body():
        signal.pthread_sigmask(signal.SIG_BLOCK, signal.valid_signals())
        with sandbox.IsolatedSandbox(POLICY, workers=1, **LIMITS) as pool:
            causes.append(_evaluate_past_the_limit(pool))
            workers = [worker.pid for worker in pool._processes.workers]
            os.kill(pool._processes.server.process.pid, signal.SIGKILL)
            _wait_until(lambda: not any(map(_alive, workers)))  # they die with it
            causes.append(_evaluate_past_the_limit(pool))
            causes.append(pool.evaluate("6 * 7", {}))

    thread = threading.Thread(target=body)
    thread.start()
    thread.join(HANG_GUARD)
    return causes


def _ignored_alarm():
    previous = signal.signal(signal.SIGALRM, signal.SIG_IGN)
    try:
        with sandbox.IsolatedSandbox(POLICY, workers=1, **LIMITS) as pool:
            return [_evaluate_past_the_limit(pool), _evaluate_past_the_limit(pool), pool.evaluate("6 * 7", {})]
    finally:
        signal.signal(signal.SIGALRM, previous)


@pytest.mark.parametrize("run", [_blocked_thread, _ignored_alarm], ids=["blocked in the thread", "ignored"])
def test_the_worker_keeps_its_deadline_whatever_the_host_does_with_signals(monkeypatch, run):
    # The pool's own bound, the time limit and a grace, is out of reach:
    # only the worker's timer can end the evaluation.
    monkeypatch.setattr(_isolation, "_GRACE_SECONDS", HANG_GUARD)
    assert run() == ["time", "time", 42]


# -- a signal handler's exception at each line of a call --------------------------

class Interrupted(Exception):
    pass


def _interrupt(_signal, _frame):
    raise Interrupted


PACKAGE = os.path.dirname(_isolation.__file__)
# What the cut calls of one role may take: every line of a call here, a
# sample of them under an emulator.
BUDGET_SECONDS = 8.0


class _Lines:
    """A tracer of the calling thread's lines in the package: records them,
    or throws the handler's exception at one of them, once; at the first
    line of the round trip it calls `on_round_trip`."""

    def __init__(self, target, on_round_trip):
        self.seen = []
        self.target = target
        self.on_round_trip = on_round_trip

    def __call__(self, frame, event, _argument):
        if event == "call":
            return self if frame.f_code.co_filename.startswith(PACKAGE) else None
        if event == "line":
            if frame.f_code.co_name == "_run" and self.on_round_trip is not None:
                start, self.on_round_trip = self.on_round_trip, None
                start()
            where = (frame.f_code.co_filename, frame.f_lineno)
            if self.target is None:
                self.seen.append(where)
            elif where == self.target:
                self.target = None
                signal.raise_signal(signal.SIGUSR1)  # its handler raises here
        return self


def _until(condition, thread):
    """Waits for `condition` while `thread` runs (a hang guard: it comes
    within milliseconds)."""
    pause = threading.Event()
    for _ in range(round(HANG_GUARD / 0.001)):
        if condition() or not thread.is_alive():
            return
        pause.wait(0.001)


def _one_cut_call(pool, target, role, bound=HANG_GUARD):
    """A call with another caller: one that waits for its worker from its
    round trip on ("holds"), or one that holds the worker until this call
    waits in line ("waits"); the handler's exception thrown at `target`.
    Whether the other caller got its answer within `bound`, and the lines
    the call ran."""
    answers = []
    if role == "holds":
        other = threading.Thread(target=lambda: answers.append(pool.evaluate("n * 2", {"n": 21})))

        def start_other():
            other.start()
            _until(lambda: pool._slots.waiters, other)
    else:
        # Runs for a few milliseconds: the call below waits for it, unless
        # the exception lands before.
        other = threading.Thread(target=lambda: answers.append(
            pool.evaluate("n * 2 + 0 * sum(1 for x in 'a'.ljust(10000) for y in 'abcde')", {"n": 21})))
        other.start()
        _until(lambda: _held(pool), other)

        def start_other():
            pass
    lines = _Lines(target, start_other)
    sys.settrace(lines)
    try:
        pool.evaluate("n + 1", {"n": 1})
    except Interrupted:
        pass
    finally:
        sys.settrace(None)
    if role == "holds" and lines.on_round_trip is not None:  # cut before its round trip
        start_other()
    other.join(bound)
    return answers == [42], lines.seen


@pytest.mark.parametrize("role", ["holds", "waits"])
def test_an_exception_at_any_line_of_a_call_strands_no_other_caller(role):
    previous = signal.signal(signal.SIGUSR1, _interrupt)
    try:
        with sandbox.IsolatedSandbox(POLICY, workers=1, **GUARDED) as pool:
            round_trip = _seconds_taken(lambda: pool.evaluate("1", {}))
            answered, seen = _one_cut_call(pool, None, role)
            assert answered
            lines = list(dict.fromkeys(seen))
            # A stranded caller waits for its own deadline, a minute or more;
            # one whose slot a waiter hands on, a tenth of a second.
            bound = 5.0 + 50 * round_trip
            # A cut call costs about a fresh worker: the lines are sampled
            # when all would take longer than the budget (under an emulator).
            cost = _seconds_taken(lambda: _one_cut_call(pool, lines[len(lines) // 2], role))
            step = max(1, round(len(lines) * cost / BUDGET_SECONDS))
            chosen = lines[::step]
            if step > 1:
                skipped = ", ".join(f"{os.path.basename(name)}:{line}" for name, line in lines
                                    if (name, line) not in chosen)
                print(f"{len(chosen)} of {len(lines)} lines cut (one in {step}); skipped: {skipped}")
            stranded = []
            for target in chosen:
                answered, _ = _one_cut_call(pool, target, role, bound)
                if not answered:
                    stranded.append(target)
                # The pool keeps its one worker, and a call gets it.
                assert pool.evaluate("'after'", {}) == "after", target
                assert len(pool._slots.free) == 1 and not pool._slots.waiters, target
                assert len(pool._processes.workers) <= 1, target
            assert stranded == []
    finally:
        signal.signal(signal.SIGUSR1, previous)


# The hand-back of a call's slot, once the call has let go, and what it calls.
HAND_BACK = (_lease.Slots.give_back, _lease.Slots._hand_on, _lease.Slots._prune, _lease.Lease.holds)


@pytest.mark.parametrize("max_evaluations", [None, 1])
def test_an_exception_kept_after_it_cut_the_hand_back_strands_no_worker(max_evaluations):
    """The application keeps each exception (an error list, an error
    tracker, `sys.last_exc`), and with it the frame of the call it cut
    short: the call has ended all the same, and the next caller gets the
    pool's one worker."""
    previous = signal.signal(signal.SIGUSR1, _interrupt)
    kept = []
    try:
        with sandbox.IsolatedSandbox(POLICY, workers=1, max_evaluations=max_evaluations, **GUARDED) as pool:
            round_trip = _seconds_taken(lambda: pool.evaluate("1", {}))
            recorder = _Lines(None, None)
            sys.settrace(recorder)
            try:
                pool.evaluate("n + 1", {"n": 1})
            finally:
                sys.settrace(None)
            lines = [where for where in dict.fromkeys(recorder.seen)
                     if _line_in(where, HAND_BACK)]
            assert len(lines) > 10
            for target in lines:
                cutter = _Lines(target, None)
                sys.settrace(cutter)
                try:
                    pool.evaluate("n + 1", {"n": 1})
                except Interrupted as error:
                    kept.append(error)
                finally:
                    sys.settrace(None)
                assert cutter.target is None, target  # it landed
                answers = []
                other = threading.Thread(target=lambda: answers.append(pool.evaluate("n * 2", {"n": 21})))
                other.start()
                other.join(5.0 + 50 * round_trip)
                assert answers == [42], target
                assert len(pool._processes.workers) <= 1, target
            assert len(kept) == len(lines)
    finally:
        signal.signal(signal.SIGUSR1, previous)


def _line_in(where, functions):
    """Whether the line (file, number) is in one of `functions`."""
    name, number = where
    for function in functions:
        code = function.__code__
        if name != code.co_filename:
            continue
        if code.co_firstlineno <= number <= max(line for _, _, line in code.co_lines() if line is not None):
            return True
    return False


@pytest.mark.parametrize("kind", [BrokenPipeError, ConnectionResetError])
def test_a_handler_s_broken_pipe_while_the_request_is_sent_comes_out_as_itself(monkeypatch, kind):
    """Only the send's own error means a worker that ended before the
    request reached it (and the request goes to a fresh one): a signal
    handler's error of the same type is the caller's."""
    raised = []

    def handler(_signal, _frame):
        raised.append(kind)
        raise kind("the handler's own")

    honest = _wire.Connection.send

    def send(self, *arguments):
        if not raised:
            signal.raise_signal(signal.SIGUSR1)
        return honest(self, *arguments)

    previous = signal.signal(signal.SIGUSR1, handler)
    try:
        monkeypatch.setattr(_wire.Connection, "send", send)
        with sandbox.IsolatedSandbox(POLICY, workers=1, **GUARDED) as pool:
            with pytest.raises(kind, match="^the handler's own$"):
                pool.evaluate("6 * 7", {})
            assert pool.evaluate("6 * 7", {}) == 42
            assert len(pool._slots.free) == 1 and len(pool._processes.workers) == 1
    finally:
        signal.signal(signal.SIGUSR1, previous)


# -- workers in use ----------------------------------------------------------------

def test_a_lone_caller_reuses_the_worker_it_gave_back():
    with sandbox.IsolatedSandbox(POLICY, workers=4, **LIMITS) as pool:
        pids = {pool.evaluate("pid()", {"pid": os.getpid}) for _ in range(8)}
        assert len(pids) == 1
        (busy,) = pids
        os.kill(busy, signal.SIGKILL)  # the next call starts a fresh one: warm workers go first
        pids = {pool.evaluate("pid()", {"pid": os.getpid}) for _ in range(8)}
        assert len(pids) == 1 and busy not in pids


def in_a_worker_reply_out_of_step(offset: int) -> None:
    """Run in a worker: replies as to another request, then waits for the
    pool to close its socket."""
    frame = sys._getframe()
    while frame is not None:
        names = frame.f_locals
        request_id = names.get("request_id")
        connected = next((value for value in names.values() if isinstance(value, socket.socket)), None)
        if type(request_id) is int and connected is not None:
            connected.sendall(_wire.HEADER.pack(2, request_id + offset) + bytes((_wire.VALUE,)) + b"N")
            connected.recv(1)
            os._exit(0)
        frame = frame.f_back
    raise AssertionError("no request in the frames above")


def test_a_reply_out_of_step_is_reported_as_such():
    with sandbox.IsolatedSandbox(POLICY, workers=1, **LIMITS) as pool:
        for offset in (1, 1 << 50):
            with pytest.raises(sandbox.WorkerFailure, match=r"^the worker is out of step: it sent a reply to "
                                                            r"another request \(0x[0-9a-f]+, not 0x[0-9a-f]+\); "
                                                            r"it was stopped$") as caught:
                pool.evaluate("reply(offset)", {"reply": in_a_worker_reply_out_of_step, "offset": offset})
            assert caught.value.cause == "result"
            assert pool.evaluate("6 * 7", {}) == 42


def test_a_call_while_the_interpreter_shuts_down_says_so():
    """An object's `__del__` at exit calls the pool, whose processes ended
    with the interpreter: a clear error, never an internal one."""
    script = textwrap.dedent("""
        from zarvo_core import sandbox
        pool = sandbox.IsolatedSandbox(sandbox.Policy(), workers=1)


        class Late:
            def __del__(self):
                try:
                    print("answer", pool.evaluate("x + 1", {"x": 1}))
                except Exception as error:
                    print(type(error).__name__, error)


        keep = Late()
        print(pool.evaluate("1 + 1", {}))
    """)
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=HANG_GUARD)
    assert run.returncode == 0, run.stderr
    assert run.stdout.splitlines() == [
        "2", "RuntimeError IsolatedSandbox.evaluate while the interpreter shuts down: the pool's worker processes "
        "have ended, and none starts now"]
