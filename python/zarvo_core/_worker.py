"""A worker's own process: forked by the worker server (`_worker_server`),
it restricts itself and then serves requests until it ends.

A worker serves one request at a time on its own socket: it loads the
context (saying so when that may take a while, a large request or one that
names a class or function, whose load may run code: the deadline starts
when it is done), evaluates, checks that the value is plain data of a
bounded size (every shared part counted each time it appears, so a
structure that doubles at each level is refused long before it is walked
whole), and replies. It holds only what it needs: no new privileges, no
core dumps, a memory that no unprivileged process of its user may read
(nor the server's), no byte written into a file, its socket and /dev/null, a few
file descriptors, an address-space limit, a code cache of a sixteenth of
it at most, and it dies with the server; where the kernel offers Landlock,
it writes, runs and connects nowhere and reads only where imports need it
(see `_landlock`); it holds no capability, and where the kernel offers
seccomp, only the system calls it needs are allowed, and it starts no
thread (see `_confinement`).
"""

from __future__ import annotations

import builtins
import copyreg
import ctypes
import enum
import io
import itertools
import os
import pickle
import resource
import signal
import socket
import time
from collections.abc import Iterable
from typing import Any, Final

from zarvo_core import _confinement, _inheritance, _landlock, _wire
from zarvo_core._policy import SandboxRefusal
from zarvo_core.sandbox import Sandbox

_PR_SET_PDEATHSIG: Final = 1
_PR_SET_NO_NEW_PRIVS: Final = 38
# A worker's file descriptors: its socket, the standard streams, and a few
# for the imports a context may need.
OPEN_FILES: Final = 32
MAX_DEPTH: Final = _wire.MAX_DEPTH
_SCALARS: Final[frozenset[type]] = frozenset({type(None), bool, int, float})
_TEXT: Final[frozenset[type]] = frozenset({str, bytes})
_TEXT_LIMIT: Final = 10_000  # characters of a foreign exception's text
# A request above this many bytes is announced before it is read: even plain
# data that large may take a millisecond or more to load. Below it, plain
# data loads in well under one. (Smaller than `_wire.LARGE_REQUEST`.)
_LOAD_NOTICE_BYTES: Final = _wire.LOAD_NOTICE_BYTES
# What a worker may take none of: core dumps, bytes written into a file, and
# the kernel's quotas counted per user, which it would take from every
# process of its user: signals queued with their information (the kernel
# sends the worker's own deadline and faults whatever this limit says, and
# what the worker signals itself arrives without its information), bytes in
# POSIX message queues, locked memory, and processes (which binds all but
# root's).
_NONE_OF: Final = (resource.RLIMIT_CORE, resource.RLIMIT_FSIZE, resource.RLIMIT_SIGPENDING,
                   resource.RLIMIT_MSGQUEUE, resource.RLIMIT_MEMLOCK, resource.RLIMIT_NPROC)
# A worker's CPU time, once its first evaluation starts, ends at that start
# and the time limit and this many seconds more (whole seconds, rounded
# down): past it, the kernel kills the worker, whatever it does with its
# signals. So a worker that goes on running after its answer is ended as a
# runaway evaluation would be. A process may lower that limit, never raise
# it: an honest worker retires once what is left of it may not cover an
# evaluation and this reserve, and the pool's next caller meets a fresh one.
_CPU_GRACE_SECONDS: Final = 5
_CPU_RESERVE_SECONDS: Final = 1.0


def set_no_new_privileges(libc: ctypes.CDLL | None = None) -> None:
    _prctl(libc or _libc(), _PR_SET_NO_NEW_PRIVS, 1)


def _libc() -> ctypes.CDLL:
    """The C library's functions: loaded once in the server, which each
    worker inherits, as loading it takes longer than the calls."""
    return ctypes.CDLL(None, use_errno=True)


def _prctl(libc: ctypes.CDLL, option: int, value: int) -> None:
    zero = ctypes.c_ulong(0)
    if libc.prctl(option, ctypes.c_ulong(value), zero, zero, zero) != 0:
        error = ctypes.get_errno()
        raise OSError(error, os.strerror(error))


# -- frames on a blocking socket ------------------------------------------------

def _discard(connected: socket.socket, size: int) -> None:
    while size > 0:
        got = connected.recv(min(size, 1 << 16))
        if not got:
            raise EOFError("the pool closed the socket")
        size -= len(got)


class _Reader:
    """A worker's end of its socket, read a frame at a time: a small request
    comes whole with its header in one read."""

    __slots__ = ("socket", "_rest")

    def __init__(self, connected: socket.socket) -> None:
        self.socket = connected
        self._rest = b""

    def header(self) -> tuple[int, int]:
        """(body size, request id) of the next frame."""
        data = self._rest
        while len(data) < _wire.HEADER.size:
            more = self.socket.recv(1 << 16)
            if not more:
                raise EOFError("the pool closed the socket")
            data += more
        self._rest = data[_wire.HEADER.size:]
        size, request_id = _wire.HEADER.unpack_from(data)
        return size, request_id

    def body(self, size: int) -> bytes | bytearray:
        """The body that follows the header; MemoryError leaves it unread."""
        rest = self._rest
        if len(rest) >= size:
            self._rest = rest[size:]
            return rest[:size]
        data = bytearray(size)
        data[:len(rest)] = rest
        view = memoryview(data)
        have = len(rest)
        self._rest = b""
        while have < size:
            got = self.socket.recv_into(view[have:])
            if not got:
                raise EOFError("the pool closed the socket")
            have += got
        return data

    def discard(self, size: int) -> None:
        rest = self._rest
        self._rest = rest[size:]
        _discard(self.socket, size - min(size, len(rest)))


def _send(connected: socket.socket, request_id: int, kind: int, body: bytes = b"") -> None:
    head = _wire.HEADER.pack(len(body) + 1, request_id) + bytes((kind,))
    if len(body) <= 1 << 16:
        connected.sendall(head + body, socket.MSG_NOSIGNAL)
    else:  # no copy of a large reply
        connected.sendall(head, socket.MSG_NOSIGNAL)
        connected.sendall(body, socket.MSG_NOSIGNAL)


def _become_worker(control: socket.socket, fd: int, server: int, libc: ctypes.CDLL, host: Sandbox, memory_limit: int,
                   reply_limit: int, declared: set[type], time_limit: float, landlock: _landlock.Landlock,
                   restriction: _landlock.Restriction | None, shared: list[tuple[int, int]]) -> None:
    """The forked child: restricted, then serving, then gone."""
    status = 1
    try:
        control.close()
        _prctl(libc, _PR_SET_PDEATHSIG, signal.SIGKILL)
        if os.getppid() != server:  # the server died before the line above
            return
        _inheritance.drop_mappings(shared)
        for limit in _NONE_OF:
            resource.setrlimit(limit, (0, 0))
        _soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        files = OPEN_FILES if hard == resource.RLIM_INFINITY else min(OPEN_FILES, hard)
        resource.setrlimit(resource.RLIMIT_NOFILE, (files, files))
        _soft, hard = resource.getrlimit(resource.RLIMIT_AS)
        if hard != resource.RLIM_INFINITY:  # a process may lower its hard limit, never raise it
            memory_limit = min(memory_limit, hard)
        resource.setrlimit(resource.RLIMIT_AS, (memory_limit, memory_limit))
        if restriction is not None:
            landlock.restrict_self(restriction.fd)  # where it fails, the limits above still hold
            os.close(restriction.fd)
        _confinement.finish_setup(libc)  # no capability, and the system-call filter where the kernel offers it
        _work(socket.socket(fileno=fd), host, reply_limit, declared, time_limit)
        status = 0
    finally:
        os._exit(status)


# -- a worker -------------------------------------------------------------------------

def _work(connected: socket.socket, host: Sandbox, reply_limit: int, declared: set[type], time_limit: float) -> None:
    """One request, one reply, until the pool closes the socket or the
    worker runs out of memory. The worker keeps the time limit itself, from
    the loaded context to the reply ready to send: past it, the timer's
    SIGALRM (its default action) ends the worker, wherever it is."""
    _warm_up(host, reply_limit, declared)
    reader = _Reader(connected)
    cpu_ceiling = None  # set at the start of the first evaluation
    while True:
        try:
            size, request_id = reader.header()
        except (EOFError, OSError):
            return
        # A request this large takes a while to read and load, plain data or
        # not: the pool is told at once.
        announced = size > _LOAD_NOTICE_BYTES
        if announced:
            _send(connected, request_id, _wire.LOADING)
        try:
            body = reader.body(size)
        except MemoryError:
            reader.discard(size)
            _send(connected, request_id, _wire.MEMORY)
            return
        loader = _RequestLoader(body, connected, request_id, announced)
        try:
            expression, context = loader.load()
        except MemoryError:
            del body, loader
            _send(connected, request_id, _wire.MEMORY)
            return
        except Exception as error:  # noqa: BLE001 - a context that pickles may still fail to load here
            _send(connected, request_id, _wire.UNLOADABLE, f"{type(error).__name__}: {error}".encode())
            continue
        if loader.announced:
            _send(connected, request_id, _wire.LOADED)
        if cpu_ceiling is None:
            cpu_ceiling = int(time.process_time() + time_limit + _CPU_GRACE_SECONDS)
            _soft, hard = resource.getrlimit(resource.RLIMIT_CPU)
            if hard != resource.RLIM_INFINITY:  # a process may lower its hard limit, never raise it
                cpu_ceiling = min(cpu_ceiling, hard)
            resource.setrlimit(resource.RLIMIT_CPU, (cpu_ceiling, cpu_ceiling))
        elif loader.announced and time.process_time() + time_limit + _CPU_RESERVE_SECONDS > cpu_ceiling:
            _send(connected, request_id, _wire.SPENT)  # the load took what was left
            return
        del body, loader
        signal.setitimer(signal.ITIMER_REAL, time_limit)
        try:
            kind, reply = _evaluate(host, expression, context, reply_limit, declared)
        except MemoryError:
            kind, reply = _wire.MEMORY, b""
        finally:
            signal.setitimer(signal.ITIMER_REAL, 0)
        del expression, context
        _send(connected, request_id, kind, reply)
        if kind == _wire.MEMORY:
            return  # a fresh worker has a heap without this evaluation's high water mark
        del reply
        if time.process_time() + time_limit + _CPU_RESERVE_SECONDS > cpu_ceiling:
            return  # the pool's next request finds it gone, and goes to a fresh worker


# A fresh worker's first evaluation would copy, page by page, the parts of
# the server's memory that the rewriter, the compiler and an evaluation's
# steps write to (reference counts, mostly): about a millisecond. One of the
# worker's own, before it reads a request, does that while it waits (a worker
# forked ahead of need waits a while), so that its first caller needn't.
_WARM_UP: Final = "[a.upper(), a.split()[0:1], {'k': a}['k'], f'{a}', (1, 2.5)[0] + 1]"


def _warm_up(host: Sandbox, reply_limit: int, declared: set[type]) -> None:
    try:
        request = pickle.dumps((_WARM_UP, {"a": "x y"}), _wire.PROTOCOL)
        expression, context = _RequestLoader(request, None, 0, False).load()  # on no socket: it sends nothing
        value = host.evaluate(expression, context)
        check_reply(value, reply_limit, declared)
        _dumps_reply(value, declared)
    except Exception:  # noqa: BLE001, S110 - whatever a policy makes of it, it only warms the pages
        pass


# The plain data types a request may name: each builds its value from its
# pickled arguments in time linear in their size, running no code of a host.
_QUICK_TO_LOAD: Final[frozenset[tuple[str, str]]] = frozenset(
    (kind.__module__, kind.__qualname__) for kind in _wire.ATOMS)


class _RequestLoader(pickle.Unpickler):
    """Loads a request. Plain data loads in the time of reading it; only a
    class or a function that the request names can run code as it loads
    (import its module, build an object, restore its state), and each is
    looked up here first. So the first lookup of one (but the plain data
    types, which build dates and numbers from their text) sends `LOADING`
    before that code runs, whatever it does and however long, and the pool
    waits for the load under its own bound."""

    def __init__(self, data: bytes | bytearray, connected: socket.socket | None, request_id: int,
                 announced: bool) -> None:
        super().__init__(io.BytesIO(data))
        self._connected = connected
        self._request_id = request_id
        self.announced = announced

    def find_class(self, module: str, name: str) -> Any:
        if not self.announced and (module, name) not in _QUICK_TO_LOAD and self._connected is not None:
            self.announced = True
            _send(self._connected, self._request_id, _wire.LOADING)
        return super().find_class(module, name)


def _evaluate(host: Sandbox, expression: str, context: dict[str, object], reply_limit: int,
              declared: set[type]) -> tuple[int, bytes]:
    try:
        value = host.evaluate(expression, context)
    except MemoryError:
        raise
    except Exception as error:  # noqa: BLE001 - the evaluation's own exception goes back, described
        return _wire.RAISED, pickle.dumps(_describe_exception(error, reply_limit), _wire.PROTOCOL)
    try:
        check_reply(value, reply_limit, declared)
        data = _dumps_reply(value, declared)
    except _Refused as refusal:
        return _wire.REFUSED, f"the value can't be sent back: {refusal}".encode()
    except RecursionError:
        return _wire.REFUSED, b"the value can't be sent back: it is nested too deeply"
    except MemoryError:
        raise
    except Exception as error:  # noqa: BLE001 - whatever pickle raises, the value stays here
        return _wire.REFUSED, f"the value can't be sent back: {type(error).__name__}: {error}".encode()
    if len(data) >= reply_limit:
        return _wire.REFUSED, (f"the value can't be sent back: it is {len(data)} bytes pickled, above the reply "
                               f"limit of {reply_limit} bytes").encode()
    return _wire.VALUE, data


def _describe_exception(error: Exception, reply_limit: int) -> tuple[Any, ...]:
    """What the pool needs to raise the exception again: builtin exceptions
    and refusals are rebuilt as they are; any other becomes a
    `WorkerFailure` naming its type, with its text."""
    kind = type(error)
    if kind is SandboxRefusal:
        return _wire.REFUSAL, error.step, error.span, error.reason, error.expression  # type: ignore[attr-defined]
    if kind.__module__ == "builtins" and getattr(builtins, kind.__name__, None) is kind:
        # An OSError's file names are not among its arguments.
        described: tuple[Any, ...] = (error.args,) if not isinstance(error, OSError) else \
            (error.args, (error.errno, error.strerror, error.filename, error.filename2))
        try:
            for part in described:
                check_reply(part, reply_limit // 4, set())
        except _Refused:
            pass
        else:
            return (_wire.BUILTIN, kind.__name__, *described)
    try:
        text = str(error)
    except Exception as failure:  # noqa: BLE001 - a text that can't be made is described instead
        text = f"(its text can't be read: {type(failure).__name__})"
    name = kind.__qualname__ if kind.__module__ == "builtins" else f"{kind.__module__}.{kind.__qualname__}"
    return _wire.FOREIGN, name, text[:_TEXT_LIMIT]


class _Refused(Exception):
    """Why a value can't be a reply."""


def check_reply(value: object, limit: int, declared: set[type]) -> None:
    """Refuses a value that is not plain data (or of a declared type), that
    holds itself or is nested more than `MAX_DEPTH` deep, or whose size,
    every shared part counted each time it appears, is above `limit`
    (roughly the bytes of its pickle without sharing). Each distinct part is
    walked once: the size of a part met again is remembered."""
    kind = type(value)
    if kind in _wire.ATOMS:
        return  # its pickle's length is checked
    if kind is list or kind is tuple:  # the common reply: a short flat sequence
        kinds = set(map(type, value))  # type: ignore[call-overload]
        if kinds <= _SCALARS:
            size = 9 * len(value)  # type: ignore[arg-type]
        elif kinds <= _TEXT:
            size = sum(map(len, value)) + 5 * len(value)  # type: ignore[call-overload, arg-type]
        else:
            size = -1
        if size >= 0:
            if size > limit:
                raise _Refused(_too_large(limit))
            return
    sizes: dict[int, int] = {}  # a finished part's expanded size, by id
    depths: dict[int, int] = {}
    keep: list[object] = []  # what `_reduced` made, alive while its id is remembered
    path: set[int] = set()
    # Each entry: the part, its children still to see, its size and depth so far.
    stack: list[list[Any]] = []

    def enter(part: Any) -> int | None:
        """Starts a container (its size when it needs no walk), or refuses."""
        kind = type(part)
        if kind in _wire.CONTAINERS:
            count = len(part) * (2 if kind is dict else 1)
            if 2 + count > limit:
                raise _Refused(_too_large(limit))
            if kind is not dict and count > 16 and set(map(type, part)) <= _SCALARS:
                return 2 + 9 * count
            children: Iterable[object] = itertools.chain(part.keys(), part.values()) if kind is dict else part
        elif kind in declared:
            parts = _reduced(part, limit)
            keep.append(parts)
            children = parts
        else:
            raise _Refused(_unsendable(kind))
        if id(part) in path:
            raise _Refused("it holds itself")
        if len(stack) >= MAX_DEPTH:
            raise _Refused(f"it is nested more than {MAX_DEPTH} levels deep")
        path.add(id(part))
        stack.append([part, iter(children), 2, 0])
        return None

    enter(value)
    while stack:
        top = stack[-1]
        for child in top[1]:
            kind = type(child)
            if kind is str or kind is bytes:
                top[2] += len(child) + 5
            elif kind in _wire.ATOMS:
                top[2] += 9 if kind is not int else 5 + child.bit_length() // 8
            else:
                known = sizes.get(id(child))
                if known is None:
                    known = enter(child)
                    if known is None:
                        break  # walk the child first
                    depths[id(child)] = 1
                    sizes[id(child)] = known
                top[2] += known
                top[3] = max(top[3], depths[id(child)])
            if top[2] > limit:
                raise _Refused(_too_large(limit))
        else:
            stack.pop()
            part = top[0]
            path.discard(id(part))
            sizes[id(part)] = top[2]
            depths[id(part)] = top[3] + 1
            if stack:
                parent = stack[-1]
                parent[2] += top[2]
                parent[3] = max(parent[3], top[3] + 1)
                if parent[2] > limit:
                    raise _Refused(_too_large(limit))


class _ReplyPickler(pickle.Pickler):
    """Saves an enum member as a call of its class with its value, as every
    Python version reads it back (some 3.11 releases save a member as
    `getattr` of its class, which a reply may not hold)."""

    def reducer_override(self, obj: Any) -> Any:
        if isinstance(obj, enum.Enum):
            return type(obj), (obj._value_,)
        return NotImplemented


def _dumps_reply(value: Any, declared: set[type]) -> bytes:
    if not any(issubclass(kind, enum.Enum) for kind in declared):
        return pickle.dumps(value, _wire.PROTOCOL)
    buffer = io.BytesIO()
    _ReplyPickler(buffer, _wire.PROTOCOL).dump(value)
    return buffer.getvalue()


def _too_large(limit: int) -> str:
    return f"it is larger than the reply limit of {limit} bytes, shared parts counted each time they appear"


def _reduced(item: Any, limit: int) -> list[object]:
    """What pickle would save of a value of a declared type, but the type."""
    if isinstance(item, enum.Enum):
        return [(item._value_,), None]  # as `_ReplyPickler` saves it
    reduced = item.__reduce_ex__(_wire.PROTOCOL)
    if isinstance(reduced, str):
        return []
    function, arguments, *rest = reduced
    kind = type(item)
    if function is getattr(copyreg, "__newobj__") or function is getattr(copyreg, "__newobj_ex__"):
        arguments = arguments[1:]  # the class, which pickle saves by name
    elif function is not kind or kind.__module__ != "builtins":
        # The host makes an object of a declared class as `__reduce_ex__`
        # does by default, without calling the class (a builtin type, such
        # as range, it calls with its arguments).
        name = kind.__qualname__
        raise _Refused(f"it holds {_article(name)} {name} object, which pickles by a call, not as a new object")
    parts = [arguments, rest[0] if rest else None]
    for iterator in rest[1:3]:
        if iterator is not None:
            parts.append(list(itertools.islice(iterator, limit)))
    return parts


def _unsendable(kind: type) -> str:
    if issubclass(kind, type):
        return "it holds a type, a callable that would run in the host"
    if _wire.is_lazy_or_callable(kind):
        iterator = any("__next__" in vars(base) for base in kind.__mro__)
        what = "an iterator" if iterator else "a callable"
        return f"it holds {_article(kind.__name__)} {kind.__name__} object, {what} that would run in the host"
    return (f"it holds {_article(kind.__qualname__)} {kind.__qualname__} object, which is neither plain data nor a "
            "type the policy declares")


def _article(name: str) -> str:
    return "an" if name[:1].lower() in ("a", "e", "i", "o", "u") else "a"
