"""Evaluation in worker processes: `sandbox.IsolatedSandbox` and
`sandbox.WorkerFailure`, re-exported by `zarvo_core.sandbox`.

The policy bounds what an expression may reach, not how much CPU or memory
it takes, and not CPython's own C recursion, which a short expression can
drive deep enough to kill the interpreter. So an untrusted expression runs
in a worker process: a small pool of them, started once and kept warm, each
with an address-space limit (`RLIMIT_AS`) set before its first evaluation.

One evaluation is one round trip over the worker's pipe: the parent pickles
`(expression, context)`, the worker evaluates it with its own `Sandbox` and
answers with a pickled reply: the value, the exception the evaluation raised,
"out of memory", or "the value can't be pickled". The parent waits for the
reply with a deadline. A worker that dies (the pipe closes), misses the
deadline (it is killed), runs out of memory or returns what can't be sent
back is never used again: it is stopped, a fresh one takes its place and
the caller gets a `WorkerFailure` whose `cause` says which happened. A
worker keeps nothing of an evaluation: the context is a fresh copy each time
and `:=` lives in the evaluation's own scope.

Workers are forked from a server process of their own: a fresh
interpreter, started once per pool, that imports the package, builds the
`Sandbox` and then only forks. It has one thread, so a worker never inherits
a lock that another thread held at the fork: forking the host itself (the
`fork` start method), from a threaded web server, can leave a worker hung
on the logging, import or allocator lock. A fork of the warm server takes a
few milliseconds, where a fresh interpreter (`spawn`) takes tens; and unlike
`multiprocessing`'s `forkserver` and `spawn`, nothing re-imports the host's
main module in a worker. The server reaps the workers when the parent asks,
so a worker's pid stays its own until the parent has its exit status, and
when the parent's end of its control socket closes it kills and reaps
those left and ends.
"""

from __future__ import annotations

import os
import pickle
import queue
import resource
import select
import signal
import socket
import subprocess
import sys
import threading
import weakref
from collections.abc import Mapping
import struct
from typing import TYPE_CHECKING, Any, Final

if TYPE_CHECKING:
    from zarvo_core.sandbox import Policy, Sandbox

_PROTOCOL: Final = pickle.HIGHEST_PROTOCOL
_CAUSES: Final = ("crash", "time", "memory", "result")

# Replies of a worker: (kind, payload).
_VALUE: Final = 0       # the value
_RAISED: Final = 1      # the exception the evaluation raised
_MEMORY: Final = 2      # MemoryError; the worker exits after sending it
_UNSENDABLE: Final = 3  # the value (or exception) could not be pickled: why
_UNLOADABLE: Final = 4  # the context could not be unpickled in the worker: why
_READY: Final = b"ready"
_DATAGRAM: Final = 64       # the largest request or answer on the server's control socket
_CONFIGURATION: Final = 1 << 17

# A worker's address space holds the interpreter and the package's native
# module before any evaluation; a limit below this leaves it no room to run.
_MIN_MEMORY: Final = 128 * 2**20
# How long a worker may take to start (forked, its limit set, ready).
_START_SECONDS: Final = 60.0


class WorkerFailure(RuntimeError):
    """An isolated evaluation that ended without a value or an exception of
    its own.

    `cause` says what happened: "crash" (the worker died, for example of
    SIGSEGV), "time" (no answer within the time limit; the worker was
    killed), "memory" (the evaluation needed more than the memory limit) or
    "result" (the value, or the exception raised, can't be pickled back).
    `expression` is the expression's text. The worker is replaced.
    """

    cause: str
    expression: str

    def __init__(self, cause: str, message: str, expression: str = "") -> None:
        _check_str("cause", cause)
        if cause not in _CAUSES:
            raise ValueError(f"argument 'cause': expected one of {', '.join(_CAUSES)}, not {cause!r}")
        _check_str("message", message)
        _check_str("expression", expression)
        super().__init__(message)
        self.cause = cause
        self.expression = expression

    def __reduce__(self) -> tuple[type[WorkerFailure], tuple[str, str, str]]:
        return type(self), (self.cause, str(self), self.expression)


WorkerFailure.__module__ = "zarvo_core.sandbox"


def _check_str(argument: str, value: object) -> None:
    if not isinstance(value, str):
        raise TypeError(f"argument '{argument}': expected a str, not '{type(value).__name__}'")


def _check_mapping(argument: str, value: object) -> None:
    if not isinstance(value, Mapping):
        raise TypeError(f"argument '{argument}': expected a mapping of names to values, not "
                        f"'{type(value).__name__}'")


def _check_count(argument: str, value: object, minimum: int) -> int:
    if type(value) is not int:
        raise TypeError(f"argument '{argument}': expected an int, not '{type(value).__name__}'")
    if value < minimum:
        raise ValueError(f"argument '{argument}': expected at least {minimum}, not {value}")
    return value


def _unpicklable(argument: str, mapping: Mapping[Any, Any], error: Exception) -> str:
    """Why `mapping` can't be pickled, naming the first key whose value (or
    the key itself) can't."""
    for key, value in mapping.items():
        for part in (key, value):
            try:
                pickle.dumps(part, _PROTOCOL)
            except Exception as cause:  # noqa: BLE001 - any failure of pickle names the key
                return f"argument '{argument}': {key!r} can't be sent to a worker process: {cause}"
    return f"argument '{argument}' can't be sent to a worker process: {error}"


# -- the pipe between parent and worker -------------------------------------------------

_LENGTH = struct.Struct("!Q")
_CHUNK = 1 << 16


class Connection:
    """One end of a worker's socket: messages of bytes, each sent with its
    length in front. A request and its reply alternate, so one `recv`
    usually takes a whole small message: a round trip is four system calls
    and a poll."""

    __slots__ = ("socket",)

    def __init__(self, fd: int) -> None:
        self.socket = socket.socket(fileno=fd)

    def fileno(self) -> int:
        return self.socket.fileno()

    def close(self) -> None:
        self.socket.close()

    def send_bytes(self, data: bytes) -> None:
        if len(data) <= _CHUNK:
            self.socket.sendall(_LENGTH.pack(len(data)) + data)
        else:  # no copy of a large message
            self.socket.sendall(_LENGTH.pack(len(data)))
            self.socket.sendall(data)

    def recv_bytes(self) -> bytes:
        received = self.socket.recv(_CHUNK)
        while len(received) < _LENGTH.size:
            more = self.socket.recv(_CHUNK)
            if not more:
                raise EOFError("the other end closed the pipe")
            received += more
        (size,) = _LENGTH.unpack_from(received)
        body = received[_LENGTH.size:]
        if len(body) == size:
            return body
        parts = [body]
        missing = size - len(body)
        while missing > 0:
            more = self.socket.recv(min(missing, 1 << 20))
            if not more:
                raise EOFError("the other end closed the pipe in a message")
            parts.append(more)
            missing -= len(more)
        return b"".join(parts)


# -- the worker ---------------------------------------------------------------------

def _worker_main(connection: Connection, host: Sandbox, memory_limit: int) -> None:
    """A worker's loop, in the forked child: one request, one reply, until
    the pipe closes."""
    _soft, hard = resource.getrlimit(resource.RLIMIT_AS)
    if hard != resource.RLIM_INFINITY:  # a process may lower its hard limit, never raise it
        memory_limit = min(memory_limit, hard)
    resource.setrlimit(resource.RLIMIT_AS, (memory_limit, memory_limit))
    loads, dumps = pickle.loads, pickle.dumps
    connection.send_bytes(_READY)
    while True:
        try:
            request = connection.recv_bytes()
        except (EOFError, OSError):
            return
        reply: tuple[int, Any]
        try:
            expression, context = loads(request)
        except Exception as error:  # noqa: BLE001 - a context that pickles may still fail to load here
            reply = (_UNLOADABLE, f"{type(error).__name__}: {error}")
        else:
            try:
                reply = (_VALUE, host.evaluate(expression, context))
            except MemoryError:
                reply = (_MEMORY, None)
            except Exception as error:  # noqa: BLE001 - the evaluation's own exception goes back as it is
                reply = (_RAISED, error)
            del expression, context
        del request
        if reply[0] == _MEMORY:
            connection.send_bytes(dumps(reply, _PROTOCOL))
            return  # a fresh worker has a heap without this evaluation's high water mark
        try:
            data = dumps(reply, _PROTOCOL)
        except MemoryError:
            del reply
            connection.send_bytes(dumps((_MEMORY, None), _PROTOCOL))
            return
        except Exception as error:  # noqa: BLE001 - whatever pickle raises, the value stays here
            what = "value" if reply[0] == _VALUE else f"exception {type(reply[1]).__name__}"
            data = dumps((_UNSENDABLE, f"the {what} can't be sent back: {error}"), _PROTOCOL)
        del reply
        connection.send_bytes(data)
        del data


# -- the server that forks workers ------------------------------------------------------

def _server_main(control_fd: int) -> None:
    """The worker server's loop: a fresh interpreter, single-threaded, that
    holds a ready `Sandbox` and forks a worker per request.

    Requests on the control socket (a datagram each): the configuration
    first, then b"fork" with the worker's socket attached (answered with the
    worker's pid) and b"stop" + pid (the worker is killed, reaped, and its
    exit status answered). When the control socket closes, every worker left
    is killed and reaped, and the server ends.
    """
    from zarvo_core.sandbox import Sandbox

    signal.signal(signal.SIGINT, signal.SIG_IGN)
    control = socket.socket(fileno=control_fd)
    policy, cache_size, memory_limit = pickle.loads(control.recv(_CONFIGURATION))
    host = Sandbox(policy, cache_size=cache_size)
    children: set[int] = set()
    try:
        while True:
            message, fds, _flags, _address = socket.recv_fds(control, _DATAGRAM, 1)
            if not message:
                return
            if message == b"fork" and len(fds) == 1:
                pid = os.fork()
                if pid == 0:  # the worker
                    status = 1
                    try:
                        control.close()
                        _worker_main(Connection(fds[0]), host, memory_limit)
                        status = 0
                    finally:
                        os._exit(status)
                os.close(fds[0])
                children.add(pid)
                control.send(pickle.dumps(pid))
            elif message.startswith(b"stop"):
                for fd in fds:
                    os.close(fd)
                pid = int(message[4:])
                control.send(pickle.dumps(_reap(pid, children)))
            else:
                for fd in fds:
                    os.close(fd)
    finally:
        for pid in list(children):
            _reap(pid, children)


def _reap(pid: int, children: set[int]) -> int | None:
    """Kills and reaps a worker; its exit code (negative: the signal that
    ended it), or None when it is not a worker of this server."""
    if pid not in children:
        return None
    children.discard(pid)
    # A worker that ended on its own keeps its status: it is a zombie until
    # now, and its pid can't be taken by another process.
    ended, status = os.waitpid(pid, os.WNOHANG)
    if ended == 0:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        _, status = os.waitpid(pid, 0)
    return os.waitstatus_to_exitcode(status)


class _Server:
    """The parent's side of the worker server."""

    def __init__(self, policy: Policy, cache_size: int, memory_limit: int) -> None:
        ours, theirs = socket.socketpair(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        path = [entry for entry in sys.path if isinstance(entry, str)]
        code = (f"import sys; sys.path[:] = {path!r}; "
                f"from zarvo_core._isolation import _server_main; _server_main({theirs.fileno()})")
        try:
            self.process = subprocess.Popen([sys.executable, "-c", code], pass_fds=[theirs.fileno()],
                                            stdin=subprocess.DEVNULL)
        finally:
            theirs.close()
        self.control = ours
        self.lock = threading.Lock()
        ours.send(pickle.dumps((policy, cache_size, memory_limit), _PROTOCOL))

    def fork(self) -> tuple[int, Connection]:
        ours, theirs = socket.socketpair()
        try:
            with self.lock:
                socket.send_fds(self.control, [b"fork"], [theirs.fileno()])
                pid = pickle.loads(self.control.recv(_DATAGRAM))
        except BaseException:
            ours.close()
            raise
        finally:
            theirs.close()
        return pid, Connection(ours.detach())

    def stop(self, pid: int) -> int | None:
        with self.lock:
            self.control.send(b"stop%d" % pid)
            reply = self.control.recv(_DATAGRAM)
        code: int | None = pickle.loads(reply) if reply else None
        return code

    def close(self) -> None:
        self.control.close()  # the server kills and reaps its workers, then ends
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


# -- the pool ---------------------------------------------------------------------------

class _Worker:
    """One worker process, seen from the parent."""

    __slots__ = ("pid", "connection", "poller", "ready")

    def __init__(self, pid: int, connection: Connection) -> None:
        self.pid = pid
        self.connection = connection
        self.poller = select.poll()
        self.poller.register(connection.fileno(), select.POLLIN)
        self.ready = False

    def wait(self, seconds: float) -> bool:
        """Whether the worker sent something (or closed its pipe) within `seconds`."""
        return bool(self.poller.poll(max(0, int(seconds * 1000 + 0.999))))


def _describe_exit(code: int | None) -> str:
    if code is None:
        return ""
    if code < 0:
        try:
            return f" of {signal.Signals(-code).name}"
        except ValueError:
            return f" of signal {-code}"
    return f" with exit status {code}"


def _shut_down(server: _Server, workers: set[_Worker]) -> None:
    for worker in list(workers):
        worker.connection.close()
    workers.clear()
    server.close()


class IsolatedSandbox:
    """`Sandbox.evaluate` in a pool of worker processes, where a crash,
    runaway time or memory can't reach the host.

    `policy` is the sandbox's policy (the default `Policy()` when None);
    `workers` (2) the number of worker processes kept warm; `time_limit`
    (1.0) the seconds an evaluation may take, from the request to the reply;
    `memory_limit` (512 MiB) the address space of each worker, in bytes,
    the interpreter included (at least 128 MiB); `cache_size` that of each
    worker's code cache. Use it as a context manager, or call `close()`.

    `evaluate(expression, context)` gives the value, or raises what the
    evaluation raised (`SandboxRefusal`, `SyntaxError`, ...), or raises
    `WorkerFailure`. The context and the value cross by pickling: a context
    that can't be pickled is refused with a `TypeError` naming the key,
    before anything runs. Safe to share between threads: each evaluation
    takes a worker of its own, waiting for one when all are busy.
    """

    def __init__(self, policy: Policy | None = None, *, workers: int = 2, time_limit: float = 1.0,
                 memory_limit: int = 512 * 2**20, cache_size: int = 1024) -> None:
        from zarvo_core.sandbox import Policy

        if policy is None:
            policy = Policy()
        elif not isinstance(policy, Policy):
            raise TypeError(f"argument 'policy': expected a sandbox.Policy or None, not '{type(policy).__name__}'")
        self._size = _check_count("workers", workers, 1)
        if type(time_limit) not in (int, float):
            raise TypeError(f"argument 'time_limit': expected a number of seconds, not "
                            f"'{type(time_limit).__name__}'")
        if not 0 < time_limit < float("inf"):
            raise ValueError(f"argument 'time_limit': expected a positive number of seconds, not {time_limit!r}")
        self._memory_limit = _check_count("memory_limit", memory_limit, _MIN_MEMORY)
        _check_count("cache_size", cache_size, 0)
        try:
            pickle.dumps(policy, _PROTOCOL)
        except Exception as error:  # noqa: BLE001 - the policy must reach the workers
            raise TypeError(_unpicklable("policy", policy.builtins, error)) from None
        self._policy = policy
        self._time_limit = float(time_limit)
        self._idle: queue.LifoQueue[_Worker | None] = queue.LifoQueue()
        self._all: set[_Worker] = set()
        self._lock = threading.Lock()
        self._closed = False
        self._server = _Server(policy, cache_size, self._memory_limit)
        self._finalizer = weakref.finalize(self, _shut_down, self._server, self._all)
        try:
            for _ in range(self._size):
                self._idle.put(self._start())
        except BaseException:
            self.close()
            raise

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
    def closed(self) -> bool:
        return self._closed

    def __enter__(self) -> IsolatedSandbox:
        return self

    def __exit__(self, *exc_info: object) -> None:
        self.close()

    def close(self) -> None:
        """Stops every worker and the process that forks them, and waits for
        them to end. Evaluations running in other threads end with
        `WorkerFailure`; later ones raise `ValueError`."""
        with self._lock:
            if self._closed:
                return
            self._closed = True
        for _ in range(self._size):
            self._idle.put(None)  # wakes whoever waits for a worker
        self._finalizer()

    def evaluate(self, expression: str, context: Mapping[str, object], /) -> Any:
        """The value of `expression` with the names of `context`, evaluated in
        a worker; raises what the evaluation raises, or `WorkerFailure`."""
        _check_str("expression", expression)
        _check_mapping("context", context)
        names = context if type(context) is dict else dict(context)
        try:
            request = pickle.dumps((expression, names), _PROTOCOL)
        except Exception as error:  # noqa: BLE001 - refused before anything runs
            raise TypeError(_unpicklable("context", names, error)) from None
        worker = None if self._closed else self._idle.get()
        if worker is None:
            self._idle.put(None)
            raise ValueError("evaluate on a closed IsolatedSandbox")
        kind: int | None = None
        try:
            kind, payload = self._round_trip(worker, expression, request)
        finally:
            self._release(worker, kind in (_VALUE, _RAISED, _UNLOADABLE))
        if kind == _VALUE:
            return payload
        if kind == _RAISED:
            raise payload
        if kind == _UNLOADABLE:
            raise TypeError(f"argument 'context' can't be loaded in a worker process: {payload}")
        if kind == _MEMORY:
            raise WorkerFailure("memory", "the evaluation needed more than the memory limit of "
                                f"{self._memory_limit / 2**20:g} MiB", expression)
        raise WorkerFailure("result", payload, expression)

    # -- one round trip -------------------------------------------------------------

    def _round_trip(self, worker: _Worker, expression: str, request: bytes) -> tuple[int, Any]:
        connection = worker.connection
        try:
            if not worker.ready:
                if not worker.wait(_START_SECONDS):
                    raise WorkerFailure("time", f"the worker did not start within {_START_SECONDS:g} s",
                                        expression)
                connection.recv_bytes()
                worker.ready = True
            connection.send_bytes(request)
            if not worker.wait(self._time_limit):
                raise WorkerFailure("time", "the evaluation took longer than the time limit of "
                                    f"{self._time_limit:g} s", expression)
            data = connection.recv_bytes()
        except (EOFError, OSError):
            code = self._stop(worker)
            raise WorkerFailure("crash", f"the worker process died{_describe_exit(code)}", expression) from None
        try:
            reply = pickle.loads(data)
        except Exception as error:  # noqa: BLE001 - a value that pickles may still fail to load
            return _UNSENDABLE, f"the reply can't be read back: {type(error).__name__}: {error}"
        return reply  # type: ignore[no-any-return]

    def _start(self) -> _Worker:
        pid, connection = self._server.fork()
        worker = _Worker(pid, connection)
        self._all.add(worker)
        return worker

    def _stop(self, worker: _Worker) -> int | None:
        """Kills and reaps a worker: its exit code."""
        if worker not in self._all:
            return None
        self._all.discard(worker)
        worker.connection.close()
        try:
            return self._server.stop(worker.pid)
        except OSError:  # the pool is closing
            return None

    def _release(self, worker: _Worker, healthy: bool) -> None:
        if healthy and not self._closed:
            self._idle.put(worker)
            return
        self._stop(worker)
        with self._lock:
            if self._closed:
                return
            replacement = self._start()
        self._idle.put(replacement)
