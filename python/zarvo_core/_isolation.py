"""Evaluation in worker processes: `sandbox.IsolatedSandbox` and
`sandbox.WorkerFailure`, re-exported by `zarvo_core.sandbox`.

The policy bounds what an expression may reach, not how much CPU or memory
it takes, and not CPython's own C recursion, which a short expression can
drive deep enough to kill the interpreter. So an untrusted expression runs
in a worker process: a small pool of them, kept warm, each with an
address-space limit.

This module runs in the host. Workers are forked from a server process of
the pool's own (`_worker_server`, driven through `_server_handle`): a fresh
interpreter with one thread, so a worker never inherits a lock that another
thread of a web server held at the fork.
The server reaps a worker as soon as it ends, keeping its exit status for
the pool, and the pool names a worker by a serial of the server's, never by
a pid another process may take; a server that dies is started again, and
its workers die with it.

One evaluation is one round trip on the worker's socket (`_wire`): the
request, word that the context is loading and then loaded when that may
take a while (in that order, once each: a worker that sends them otherwise
is out of step), then the reply, never read above the reply limit. The
wait has one bound from the request on, whatever the worker sends. The
worker keeps the deadline itself, from the loaded context to the reply
ready to send: past it, its timer's SIGALRM ends it. So a host that stalls (a thread holding the GIL,
say) can't fail an evaluation that finished in time; it waits for a reply
a grace period longer, as a bound for a worker that hangs, and takes a
reply already there however late it looks. Every frame carries the request's id, so a
reply can't answer another request. A worker that dies, misses its deadline, runs out of memory
or sends what can't be read is stopped, and the next caller of its slot
starts a fresh one.

A worker serves evaluations until one fails, or, with `max_evaluations`,
until it has served that many: then it is stopped, and its slot is empty.
Such a pool asks the server to keep some workers forked ahead of
need, so that a fresh one costs a caller a hand-over, not a fork.

The pool has a fixed number of slots, each a worker or empty (a worker to
start), handed from caller to caller by `_lease`, whose head states the
rule: a slot returns only from its holder, which lets go in one step that
no signal handler's exception can split, and a worker's socket is closed
only by the caller that holds it, or by the pool while no caller does.

Every wait of the host (a free slot, the server's start and answers, a
worker's reply, `close()`) goes through `_waits`, whose head states the
rule: each waits through the event loop of the thread that waits, when it
has one, else in the kernel, and no lock of the kernel is held across a
wait. An exception raised into a wait (a green timeout of any class, a
signal handler's) is the caller's own: it comes out as raised, never read
as the worker's failure, and the worker it waited for is stopped before it
serves again (it is left busy).

A pool made in the worker server or a worker (the policy's own module may
make one at import, and the server imports it to load the policy) starts
nothing: its server would load the same policy, and so on without end.

A pool belongs to the process that made it, and checks the process's pid
at every call: a child forked by any means (uwsgi forks in C, running no
Python at-fork hook) closes its copies of the parent's sockets at its first
call, or at once when the fork ran the hooks, and starts a server and
workers of its own; the parent's processes are never touched. Each
worker's request ids start from a random number of its own, so they tell
it nothing of the host or of other calls.

A worker's socket is read and written by its descriptor number, and an
event loop (gevent's, eventlet's) may watch it while a caller waits, so it
is closed only by the caller that holds the worker, or by the pool while
no caller does (both under the pool's mutex): closed under a caller, its
number would go to the next socket made, which that caller would wait on,
or read, and the loop would watch a descriptor that is gone. `close()`
shuts the sockets of the workers in use down, which ends their callers'
waits at once, and each slot's socket is closed as its caller lets go.
"""

from __future__ import annotations

import builtins
import functools
import os
import pickle
import signal
import socket
import sys
import time
import weakref
from collections.abc import Mapping, Sequence
from typing import Any, Final

from zarvo_core import _wire
from zarvo_core._lease import Lease, Slots
from zarvo_core._policy import (Policy, SandboxRefusal, check_count, check_expression_text, check_mapping,
                                check_seconds, check_str)
from zarvo_core._server_handle import (_START_SECONDS, _describe_exit, _Server, _ServerGone, find_interpreter,
                                       forsake, inside_a_worker_process)
from zarvo_core._reply_errors import honest_fields
from zarvo_core._waits import Turn, TurnLock, callers_own, kernel_lock

_CAUSES: Final = ("crash", "time", "memory", "result")

# A worker's address space holds the interpreter and the package's native
# module before any evaluation; a limit below this leaves it no room to run.
_MIN_MEMORY: Final = 128 * 2**20
_MAX_MEMORY: Final = 2**48
_MAX_WORKERS: Final = 256
_MAX_SECONDS: Final = 86_400.0
_MIN_REPLY: Final = 2**10
_MAX_REPLY: Final = 2**40
# How long a worker may take to start and load a context: a bound for what
# went wrong, not for evaluations.
_LOAD_SECONDS: Final = 60.0
# The workers the server keeps forked ahead of need, for a pool whose
# workers serve a bounded number of evaluations: a fresh worker takes a few
# milliseconds to be ready (more on a busy machine), which three calls in a
# row cover.
_SPARES: Final = 3
# How much longer than the time limit the pool waits for a reply: a worker
# past its limit ends itself, so this bounds only one that hangs (stopped,
# say), and the host's own stalls.
_GRACE_SECONDS: Final = 5.0
# Why a pool made in a worker server or a worker (a module that the policy
# imports may make one) starts nothing: its server would load the same
# policy, make the same pool, and so on without end.
# What a call copied by a fork of the host ends with: its worker, its
# server and its place in line are the parent's.
_FORKED: Final = ("this process was forked while the call waited, and its worker is the parent's: the call ends "
                  "here, and the next ones start workers of this process")
# What a call made while the interpreter shuts down (from an object's
# `__del__`, say) raises when it needs a server: the pool's processes
# ended with the interpreter's exit, and none starts again.
_FINALIZING: Final = ("IsolatedSandbox.evaluate while the interpreter shuts down: the pool's worker processes have "
                      "ended, and none starts now")
_INSIDE: Final = ("an IsolatedSandbox made inside a worker process or its server starts no processes there, so it "
                  "can't evaluate")


class WorkerFailure(RuntimeError):
    """An isolated evaluation that ended without a value or an exception of
    its own.

    `cause` says what happened: "crash" (the worker died, for example of
    SIGSEGV), "time" (no answer within the time limit; the worker was
    killed), "memory" (the evaluation needed more than the memory limit) or
    "result" (the value is not plain data, or is above the reply limit, or
    the evaluation raised an exception of a type that does not cross).
    `expression` is the expression's text.
    """

    cause: str
    expression: str

    def __init__(self, cause: str, message: str, expression: str = "") -> None:
        check_str("cause", cause)
        if cause not in _CAUSES:
            raise ValueError(f"argument 'cause': expected one of {', '.join(_CAUSES)}, not {cause!r}")
        check_str("message", message)
        check_str("expression", expression)
        super().__init__(message)
        self.cause = cause
        self.expression = expression

    def __reduce__(self) -> tuple[type[WorkerFailure], tuple[str, str, str]]:
        return type(self), (self.cause, str(self), self.expression)


WorkerFailure.__module__ = "zarvo_core.sandbox"


def _unsendable(argument: str, mapping: Mapping[Any, Any], error: Exception) -> Exception:
    """What to raise when pickling failed: a `TypeError` naming the first key
    of `mapping` whose value (or the key itself) can't be pickled. A failure
    that is not pickle's (an exception a signal handler threw, say) goes on
    as it is."""
    if callers_own(error):
        return error
    for key, value in mapping.items():
        for part in (key, value):
            try:
                pickle.dumps(part, _wire.PROTOCOL)
            except Exception as cause:  # noqa: BLE001 - any failure of pickle names the key
                if callers_own(cause):
                    return cause
                return TypeError(f"argument '{argument}': {key!r} can't be sent to a worker process: {cause}")
    if isinstance(error, (pickle.PicklingError, TypeError, AttributeError)):
        return TypeError(f"argument '{argument}' can't be sent to a worker process: {error}")
    return error


def _defined_in_main(policy: Policy) -> str | None:
    """The first type or builtin of `policy` that lives in `__main__`, which
    a worker process never imports."""
    for kind in policy.types:
        if kind.__module__ == "__main__":
            return f"the type {kind.__qualname__}"
    for name, value in policy.builtins.items():
        # A function's or a class's module, or (for an instance) its class's.
        module = getattr(value, "__module__", None)
        if module == "__main__":
            return f"the builtin {name!r}"
    return None


# A worker's request ids run from a random start of its own: an id tells
# the worker nothing of the host (its pid) or of other calls (how many the
# pool has served), and a reply answers only its own worker's requests.
_ID_BITS: Final = 62


class _Worker:
    """One worker process, seen from the pool."""

    __slots__ = ("pid", "serial", "connection", "server", "served", "first_id", "idle")

    def __init__(self, pid: int, serial: int, connection: _wire.Connection, server: _Server) -> None:
        self.pid = pid
        self.serial = serial
        self.connection = connection
        self.server = server
        self.served = 0  # requests sent to it
        self.first_id = int.from_bytes(os.urandom(8), "little") >> (64 - _ID_BITS)
        # False from a request's send until its reply is read whole: a worker
        # that a cut call left busy is stopped by the next caller of its slot.
        self.idle = True


class _Processes:
    """What a pool has started, for its finalizer: the server and the
    workers, and the pid of the process they belong to."""

    __slots__ = ("owner", "server", "workers")

    def __init__(self) -> None:
        self.owner = os.getpid()
        self.server: _Server | None = None
        self.workers: set[_Worker] = set()


def _shut_down(processes: _Processes) -> None:
    """Ends what a pool started; in a forked child, only lets go of the
    parent's sockets: a shutdown would reach the parent's processes too.
    There a socket that a copied call may wait on (its worker busy) is not
    closed but made a dead one (`forsake`), which its caller closes."""
    owner = os.getpid() == processes.owner
    for worker in list(processes.workers):
        if owner:
            try:
                worker.connection.socket.shutdown(socket.SHUT_RDWR)  # wakes a caller waiting on it
            except OSError:
                pass
        elif not worker.idle:
            forsake(worker.connection.socket)
            continue
        worker.connection.close()
    processes.workers.clear()
    server, processes.server = processes.server, None
    if server is not None:
        if owner:
            server.close()
        else:
            server.abandon()


def _stop(processes: _Processes, worker: _Worker) -> None:
    """Closes the socket of a worker of a closed pool that no caller holds:
    the worker ends at its next read."""
    processes.workers.discard(worker)
    worker.connection.close()


# Pools of this process, so that a forked child lets go of its parent's
# processes at once (see `_after_fork_in_child`).
_POOLS: weakref.WeakSet[IsolatedSandbox] = weakref.WeakSet()


class IsolatedSandbox:
    """`Sandbox.evaluate` in a pool of worker processes, where a crash,
    runaway time or memory can't reach the host.

    `policy` is the sandbox's policy (the default `Policy()` when None);
    `workers` (2, at most 256) the number of worker processes kept warm;
    `time_limit` (1.0, at most a day) the seconds an evaluation may take,
    from the moment its context is loaded to the whole reply; `memory_limit`
    (512 MiB) the address space of each worker, in bytes, the interpreter
    included (at least 128 MiB); `cache_size` that of each worker's code
    cache; `reply_limit` (16 MiB, at least 1 KiB) the largest reply, in
    bytes; `preload` module names imported once in the process that forks
    the workers; `interpreter` the path of the Python (of this version)
    that runs that process, found when None (`sys.executable`, or when that
    is not a Python interpreter, as under uwsgi, the `pythonX.Y` of this
    Python's prefix); `max_evaluations` the most evaluations one worker
    serves before a fresh one takes its place (None: no bound; 1: every
    evaluation in a worker that served none before, so that nothing one
    evaluation leaves in its worker meets another). Use it as a context
    manager, or call `close()`.

    `evaluate(expression, context)` gives the value, or raises what the
    evaluation raised (`SandboxRefusal`, `SyntaxError`, ...), or raises
    `WorkerFailure`. The context crosses by pickling: a context that can't
    be pickled is refused with a `TypeError` naming the key, before anything
    runs. The value crosses only as plain data. A call made while the
    interpreter shuts down raises `RuntimeError` once it needs the server. Safe to share between
    threads: each evaluation takes a worker of its own, and callers that
    wait are served in turn.
    """

    def __init__(self, policy: Policy | None = None, *, workers: int = 2, time_limit: float = 1.0,
                 memory_limit: int = 512 * 2**20, cache_size: int = 1024, reply_limit: int = 16 * 2**20,
                 preload: Sequence[str] = (), interpreter: str | os.PathLike[str] | None = None,
                 max_evaluations: int | None = None) -> None:
        if policy is None:
            policy = Policy()
        elif not isinstance(policy, Policy):
            raise TypeError(f"argument 'policy': expected a sandbox.Policy or None, not '{type(policy).__name__}'")
        self._size = check_count("workers", workers, 1, _MAX_WORKERS)
        self._time_limit = check_seconds("time_limit", time_limit, _MAX_SECONDS)
        self._reply_seconds = self._time_limit + _GRACE_SECONDS
        self._memory_limit = check_count("memory_limit", memory_limit, _MIN_MEMORY, _MAX_MEMORY)
        check_count("cache_size", cache_size, 0)
        self._reply_limit = check_count("reply_limit", reply_limit, _MIN_REPLY, _MAX_REPLY)
        if max_evaluations is not None and type(max_evaluations) is not int:
            raise TypeError(f"argument 'max_evaluations': expected an int or None, not "
                            f"'{type(max_evaluations).__name__}'")
        self._max_evaluations = max_evaluations if max_evaluations is None else \
            check_count("max_evaluations", max_evaluations, 1)
        # Workers the server keeps forked ahead of need, when they are
        # replaced as a matter of course: a caller then takes one at once.
        # As many as the pool has workers, so that callers on every worker
        # find one ready while the next ones start: a fresh worker's start
        # takes several of the evaluations it serves.
        self._spares = 0 if max_evaluations is None else max(_SPARES, self._size)
        if isinstance(preload, str) or not isinstance(preload, (list, tuple)):
            raise TypeError(f"argument 'preload': expected a list of module names, not '{type(preload).__name__}'")
        for name in preload:
            check_str("preload", name)
            if not all(part.isidentifier() for part in name.split(".")):
                raise ValueError(f"argument 'preload': {name!r} is not a module name")
        self._preload = tuple(preload)
        if interpreter is None:
            self._interpreter = find_interpreter()
        else:
            if not isinstance(interpreter, (str, os.PathLike)):
                raise TypeError("argument 'interpreter': expected a path or None, not "
                                f"'{type(interpreter).__name__}'")
            self._interpreter = os.path.abspath(os.fsdecode(interpreter))
            if not (os.path.isfile(self._interpreter) and os.access(self._interpreter, os.X_OK)):
                raise ValueError(f"argument 'interpreter': {self._interpreter!r} is not a program this process may run")
        where = _defined_in_main(policy)
        if where is not None:
            raise TypeError(f"argument 'policy': {where} is defined in __main__, which a worker process does not "
                            "import; define it in a module")
        try:
            policy_data = pickle.dumps(policy, _wire.PROTOCOL)
        except Exception as error:  # noqa: BLE001 - the policy must reach the workers
            raise _unsendable("policy", policy.builtins, error) from None
        self._policy = policy
        self._configuration = (pickle.dumps((self._preload, cache_size, self._memory_limit, self._reply_limit,
                                             self._time_limit)),
                               policy_data)
        self._allowed = _wire.reply_types(policy.types)
        self._closed = False
        self._set_up()
        if inside_a_worker_process():
            return
        try:
            server = self._server()
            if server.failure is not None:
                where, why = server.failure
                if where == "preload":
                    raise ValueError(f"argument 'preload': {why}")
                if where == "policy":
                    raise TypeError(f"argument 'policy' can't be loaded in a worker process: {why}")
                raise WorkerFailure("crash", f"the worker server failed to start: {why}")
            self._slots.fill([self._fork(server) for _ in range(self._size)])
        except BaseException:
            self.close()
            raise
        _POOLS.add(self)

    def _set_up(self) -> None:
        """The pool's state in the process that runs it: all slots free. The
        owner's pid is set last: a thread that sees it sees the rest."""
        owner = os.getpid()
        self._server_lock = TurnLock()
        self._processes = _Processes()
        self._slots = Slots(self._size, functools.partial(_stop, self._processes))
        self._slots.closed = self._closed
        self._mutex = self._slots.mutex
        self._finalizer = weakref.finalize(self, _shut_down, self._processes)
        self._owner = owner

    def _adopt(self) -> None:
        """In a forked child: closes the copies of the parent's sockets and
        starts afresh; servers and workers of the child's own start when it
        first evaluates. Threads of the child that call at once adopt it
        once."""
        pid = os.getpid()
        if pid == self._owner:
            return
        with _process_lock(pid):
            if pid == self._owner:
                return
            self._finalizer.detach()
            copied = self._slots
            _shut_down(self._processes)
            self._set_up()
            # The parent's line: calls the fork copied that wait in it (green
            # threads of the thread that forked) end, told why. Its mutex
            # is made anew: a thread that held it is not in this process.
            copied.mutex = kernel_lock()
            with copied.mutex:
                copied.close()

    @property
    def policy(self) -> Policy:
        return self._policy

    @property
    def workers(self) -> int:
        return self._size

    @property
    def time_limit(self) -> float:
        return self._time_limit

    @property
    def memory_limit(self) -> int:
        return self._memory_limit

    @property
    def reply_limit(self) -> int:
        return self._reply_limit

    @property
    def max_evaluations(self) -> int | None:
        return self._max_evaluations

    @property
    def preload(self) -> tuple[str, ...]:
        return self._preload

    @property
    def interpreter(self) -> str:
        return self._interpreter

    @property
    def closed(self) -> bool:
        return self._closed

    def __enter__(self) -> IsolatedSandbox:
        return self

    def __exit__(self, *exc_info: object) -> None:
        self.close()

    def close(self) -> None:
        """Stops the workers and the process that forks them, and waits for
        them to end (in this process; a forked child's pool closes its own).
        Evaluations running in other threads end at once: with their answer
        when it has come, else with `WorkerFailure` (cause "crash") or,
        when they would go to another worker, the `ValueError` that later
        ones raise."""
        if os.getpid() != self._owner:
            self._adopt()
        with self._mutex:
            if self._closed:
                return
            self._closed = True
            # The workers in use are their callers' to close (see above):
            # their sockets are only shut down, and left out of the finalizer.
            held = set(self._slots.close())
            self._processes.workers -= held
            for worker in held:
                try:
                    worker.connection.socket.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
        self._finalizer()

    # -- one evaluation -------------------------------------------------------------

    def evaluate(self, expression: str, context: Mapping[str, object], /) -> Any:
        """The value of `expression` with the names of `context`, evaluated in
        a worker; raises what the evaluation raises, or `WorkerFailure`."""
        if type(expression) is not str:
            check_str("expression", expression)
        if type(context) is dict:
            names = context
        else:
            check_mapping("context", context)
            names = dict(context)
        check_expression_text(expression)  # as the rewriter would refuse it, named as here
        try:
            request = pickle.dumps((expression, names), _wire.PROTOCOL)
        except Exception as error:  # noqa: BLE001 - refused before anything runs, naming the key
            raise _unsendable("context", names, error) from None
        if self._owner != os.getpid():  # a fork, with or without Python's hooks
            self._adopt()
        lease = Lease()
        try:
            self._take(lease, expression)
            kind, payload = self._run(lease, expression, request)
        finally:
            # One store, which no signal handler's exception splits: from
            # here the slot is the pool's, whatever cuts the next line short.
            # From Python 3.11 on a handler runs only at a call, a function's
            # start or a jump back, so nothing lands between entering this
            # block and the store; Python 3.10 runs one before almost any
            # instruction, so there one that lands on the two loads before
            # it, and is kept, keeps the slot.
            lease.done = True
            self._slots.give_back(lease)
        if kind == _wire.VALUE:
            return payload
        try:
            raise payload
        finally:
            del payload, lease  # no cycle through this frame's traceback

    def _run(self, lease: Lease, expression: str, request: bytes) -> tuple[int, Any]:
        """One round trip: (VALUE, the value) or (RAISED, the exception to
        raise). Marks the worker idle when it may serve again."""
        for retry in (True, False):
            # A worker that died while idle (with its server, perhaps), or a
            # fresh one that died before it read the request, shows when the
            # request can't be sent, or when its socket is reset: the kernel
            # resets the pool's end when the worker's closes with data
            # unread, so the request never ran. Another fresh one takes it.
            worker = lease.slot.worker  # type: ignore[union-attr]
            # One that served its evaluations gets no more, and one that a cut
            # call left busy (or the pool let go of) is not used again.
            if worker is not None and not (worker.idle and not self._spent(worker)
                                           and worker in self._processes.workers):
                self._retire(lease)
                worker = None
            fresh = worker is None
            if worker is None:
                worker = self._start(lease, expression)
            request_id = worker.first_id + worker.served
            sent = loading = False
            try:
                worker.served += 1
                worker.idle = False
                started = time.monotonic()
                try:
                    worker.connection.send(request_id, request, started + _LOAD_SECONDS)
                except (BrokenPipeError, ConnectionResetError) as error:
                    # A signal handler's exception of these types is the
                    # caller's own: only the send's own is a worker gone.
                    if callers_own(error):
                        raise
                    if retry:  # it died before this request reached it
                        self._discard(lease)
                        continue
                    raise
                sent = True
                # The wait has one bound from the request on, whatever the
                # worker sends: the time limit and the grace, after the load
                # bound when the worker says it loads the context. Its notices
                # come in one order, LOADING (before the context is read),
                # then LOADED once; any other is a worker out of step.
                load_by = started + _LOAD_SECONDS
                loading = len(request) > _wire.LARGE_REQUEST
                deadline = load_by if loading else started + self._reply_seconds
                notice = None
                while True:
                    body = self._frame(worker, request_id, deadline)
                    kind = body[0]
                    if kind not in _wire.NOTICES:
                        break
                    wrong = _wire.out_of_order(kind, notice, len(body), request)
                    if wrong is not None:
                        raise _wire.OutOfStep(wrong)
                    if kind == _wire.LOADING:
                        loading, deadline = True, load_by
                    else:
                        loading = False
                        deadline = min(time.monotonic(), load_by) + self._reply_seconds
                    notice = kind
            except _wire.Timeout:
                self._discard(lease)
                if not sent:
                    raise WorkerFailure("time", f"the worker did not take the request within {_LOAD_SECONDS:g} s",
                                        expression) from None
                if loading:
                    raise WorkerFailure("time", f"the worker did not load the context within {_LOAD_SECONDS:g} s",
                                        expression) from None
                raise self._too_long(expression) from None
            except ConnectionResetError as error:
                if callers_own(error):
                    raise
                code = self._discard(lease)
                if retry:
                    continue
                raise WorkerFailure("crash", f"the worker process died{_describe_exit(code)} before it read the "
                                    "request", expression) from None
            except _wire.OutOfStep as error:
                self._discard(lease)
                raise WorkerFailure("result", f"the worker is out of step: it sent {error}; it was stopped",
                                    expression) from None
            except (EOFError, OSError) as error:
                if callers_own(error):
                    raise
                code = self._discard(lease)
                if self._copied(lease):
                    raise WorkerFailure("crash", _FORKED, expression) from None
                if code == -signal.SIGALRM:  # its own timer ended it
                    raise self._too_long(expression) from None
                if code in (-signal.SIGKILL, -signal.SIGXCPU) and time.monotonic() - started > self._time_limit:
                    # Its CPU-time ceiling: an evaluation starts only with more
                    # than the time limit of it left, so this one ran past it
                    # (with its timer's signal ignored).
                    raise self._too_long(expression) from None
                raise WorkerFailure("crash", f"the worker process died{_describe_exit(code)}",
                                    expression) from None
            except _wire.FrameTooLarge as error:
                self._discard(lease)
                raise WorkerFailure("result", f"the reply of {error.size} bytes is above the reply limit of "
                                    f"{self._reply_limit} bytes", expression) from None
            if body[0] == _wire.SPENT and len(body) == 1 and not fresh:
                # Its CPU time can't cover the evaluation after a long load:
                # a fresh worker, whose time is not yet bounded, takes it.
                self._discard(lease)
                continue
            return self._reply(lease, body, expression)
        raise AssertionError("unreachable")

    def _spent(self, worker: _Worker) -> bool:
        return self._max_evaluations is not None and worker.served >= self._max_evaluations

    def _too_long(self, expression: str) -> WorkerFailure:
        return WorkerFailure("time", f"the evaluation took longer than the time limit of {self._time_limit:g} s",
                             expression)

    def _frame(self, worker: _Worker, request_id: int, deadline: float) -> bytes | bytearray:
        """The body of the next frame for `request_id`; frames of earlier
        requests, left by a caller that an exception cut short, are passed
        over, as many as one request leaves."""
        stale = [0, 0]  # frames passed over, and their bytes
        while True:
            answered, body = worker.connection.receive(deadline, self._reply_limit + 1)
            if answered == request_id and body:
                return body
            if not body:
                raise _wire.OutOfStep("an empty reply")
            if answered > request_id or answered < worker.first_id:
                raise _wire.OutOfStep(f"a reply to another request ({answered:#x}, not {request_id:#x})")
            _wire.pass_over(stale, len(body), self._reply_limit)
            if time.monotonic() > deadline:  # a worker that sends stale frames on and on
                raise _wire.Timeout

    def _reply(self, lease: Lease, body: bytes | bytearray, expression: str) -> tuple[int, Any]:
        kind = body[0]
        if kind == _wire.MEMORY:
            self._discard(lease)
            return _wire.RAISED, WorkerFailure(
                "memory", f"the evaluation needed more than the memory limit of {self._memory_limit / 2**20:g} MiB",
                expression)
        if kind in (_wire.REFUSED, _wire.UNLOADABLE):
            lease.slot.worker.idle = True  # type: ignore[union-attr]
            text = _one_line(body[1:])
            if kind == _wire.REFUSED:
                return _wire.RAISED, WorkerFailure("result", text, expression)
            return _wire.RAISED, TypeError(f"argument 'context' can't be loaded in a worker process: {text}")
        try:
            if kind not in (_wire.VALUE, _wire.RAISED):
                raise pickle.UnpicklingError(f"a reply of unknown kind {kind}")
            payload = _wire.read_reply(memoryview(body)[1:], self._allowed, self._reply_limit,
                                       _wire.MAX_DEPTH if kind == _wire.VALUE else _wire.DESCRIBED_DEPTH)
            if kind == _wire.RAISED:
                payload = _rebuilt(payload, expression)
        except Exception as error:  # noqa: BLE001 - a worker that sends what can't be read is not used again
            if callers_own(error):
                raise
            self._discard(lease)
            return _wire.RAISED, WorkerFailure("result", f"the reply can't be read back: {type(error).__name__}: "
                                               f"{error}", expression)
        lease.slot.worker.idle = True  # type: ignore[union-attr]
        return kind, payload

    # -- slots ----------------------------------------------------------------------

    def _take(self, lease: Lease, expression: str) -> None:
        """Gives `lease` a slot: a free one when nobody waits, else the next
        one freed after those of the callers ahead."""
        ahead = self._slots.take(lease)
        if ahead is None:
            return
        # Each caller ahead holds a worker for a bounded time: past that, a
        # slot was lost.
        seconds = (ahead // self._size + 1) * (_START_SECONDS + _LOAD_SECONDS + self._time_limit)

        def expired() -> None:
            raise WorkerFailure("time", f"no worker was free within {seconds:g} s", expression)

        if not self._slots.wait(lease, time.monotonic() + seconds, expired):
            if self._copied(lease):
                raise WorkerFailure("crash", _FORKED, expression)
            raise ValueError("evaluate on a closed IsolatedSandbox")

    def _copied(self, lease: Lease) -> bool:
        """Whether the lease is of the pool as it was before this process
        was forked: a call that the fork copied."""
        return lease.slots is not self._slots

    # -- workers and their server ---------------------------------------------------

    def _server(self) -> _Server:
        """The running worker server, started (again) when there is none or it
        died."""
        turn = Turn()
        try:
            self._server_lock.acquire(turn)
            server = self._processes.server
            if server is not None and server.alive():
                return server
            if server is not None:
                self._processes.server = None
                server.close()
            if self._closed:
                raise ValueError("evaluate on a closed IsolatedSandbox")
            if inside_a_worker_process():
                raise RuntimeError(_INSIDE)
            if sys.is_finalizing():
                raise RuntimeError(_FINALIZING)
            server = _Server(self._configuration, self._interpreter)
            self._processes.server = server
            return server
        finally:
            turn.done = True
            self._server_lock.release(turn)

    def _fork(self, server: _Server) -> _Worker:
        try:
            worker = _Worker(*server.fork(self._spares), server)
        except _ServerGone:
            raise WorkerFailure("crash", "the worker server does not answer") from None
        self._processes.workers.add(worker)
        return worker

    def _start(self, lease: Lease, expression: str) -> _Worker:
        """A fresh worker for the lease's slot; a server that died is started
        again first."""
        for again in (True, False):
            server = self._server()
            if server.failure is not None:
                raise WorkerFailure("crash", f"the worker server failed to start: {server.failure[1]}", expression)
            try:
                worker = _Worker(*server.fork(self._spares), server)
            except _ServerGone:
                if again:
                    continue
                raise WorkerFailure("crash", "the worker server does not answer", expression) from None
            with self._mutex:
                if self._copied(lease):
                    worker.connection.close()
                    raise WorkerFailure("crash", _FORKED, expression)
                if self._closed:
                    worker.connection.close()
                    raise ValueError("evaluate on a closed IsolatedSandbox")
                lease.slot.worker = worker  # type: ignore[union-attr] # first: a caller cut short stops it
                self._processes.workers.add(worker)
            return worker
        raise AssertionError("unreachable")

    def _retire(self, lease: Lease) -> None:
        """Stops the lease's worker, which has served its evaluations (or may
        be busy with a cut call's), without waiting for it: its server kills
        it, and a fresh one takes the slot."""
        slot = lease.slot
        assert slot is not None
        worker = slot.worker
        if worker is None:
            return
        try:
            worker.server.tell("stop", worker.serial)
        finally:
            with self._mutex:
                self._processes.workers.discard(worker)
                slot.worker = None
                worker.connection.close()

    def _discard(self, lease: Lease) -> int | None:
        """Stops the lease's worker, which is never used again: its exit code
        (negative: the signal that ended it), when its server tells."""
        slot = lease.slot
        assert slot is not None
        worker = slot.worker
        if worker is None:
            return None
        code = None
        try:
            # Asked first: once the request is sent, the server kills it
            # whatever becomes of this caller.
            if worker.server.alive():
                code = worker.server.request("reap", worker.serial)
        except _ServerGone:
            pass
        finally:
            with self._mutex:
                self._processes.workers.discard(worker)
                slot.worker = None
                worker.connection.close()
        return code if type(code) is int else None


# The most characters of a worker's own text (why a value can't be sent
# back, or a context loaded) that a message holds.
_TEXT_CHARACTERS: Final = 1000


def _one_line(text: bytes | bytearray | memoryview) -> str:
    """A text a worker chose, as one line of bounded length: each run of
    line breaks, other white space and unprintable characters one space,
    and what is past `_TEXT_CHARACTERS` cut, saying so."""
    decoded = bytes(text[:4 * _TEXT_CHARACTERS + 4]).decode(errors="replace")
    line = " ".join("".join(character if character.isprintable() else " " for character in decoded).split())
    if len(line) > _TEXT_CHARACTERS or len(text) > 4 * _TEXT_CHARACTERS + 4:
        return line[:_TEXT_CHARACTERS] + " [cut]"
    return line


# Builtin exceptions that never come from an evaluation as themselves: a
# worker out of memory says so in a reply of its own, and ends.
_NOT_RAISED: Final = frozenset({MemoryError})


def _rebuilt(description: Any, expression: str) -> BaseException:
    """The exception a worker described: a builtin exception that an
    evaluation raises (with fields of their documented types, within what
    an honest worker sends: `_reply_errors`) or a refusal
    as it was, any other as a `WorkerFailure` with its type's name and text.
    Nothing but builtin constructors runs."""
    if type(description) is tuple and description:
        tag = description[0]
        if tag == _wire.BUILTIN and len(description) in (3, 4) and type(description[2]) is tuple and \
                type(description[-1]) is tuple:  # the arguments, and an OSError's fields
            kind = getattr(builtins, description[1], None) if type(description[1]) is str else None
            if isinstance(kind, type) and issubclass(kind, Exception) and kind.__module__ == "builtins" \
                    and kind not in _NOT_RAISED:
                try:
                    error = kind(*description[2])
                    if len(description) == 4 and isinstance(error, OSError):
                        for name, value in zip(("errno", "strerror", "filename", "filename2"), description[3]):
                            if value is not None:  # an unset one reads None, but is left out of the text
                                setattr(error, name, value)
                    if honest_fields(error):
                        return error
                except Exception as error:  # noqa: BLE001 - arguments the type refuses: described below
                    if callers_own(error):
                        raise
            return WorkerFailure("result", f"the evaluation raised {description[1]!s:.200}", expression)
        if tag == _wire.REFUSAL and len(description) == 5:
            return SandboxRefusal(*description[1:])
        if tag == _wire.FOREIGN and len(description) == 3 and type(description[1]) is str:
            return WorkerFailure("result", f"the evaluation raised {description[1]}: {description[2]}", expression)
    raise pickle.UnpicklingError("an exception described in an unknown way")


# A lock per process, made in the process that takes it: a lock inherited
# from the parent may have been held by one of its threads at the fork.
_PROCESS_LOCKS: dict[int, Any] = {}


def _process_lock(pid: int) -> Any:
    return _PROCESS_LOCKS.setdefault(pid, kernel_lock())


def _after_fork_in_child() -> None:
    # The hook spares the child's first call the work, and lets go of the
    # parent's sockets before anything else runs.
    for pool in list(_POOLS):
        pool._adopt()


os.register_at_fork(after_in_child=_after_fork_in_child)
