"""The messages between the pool (`_isolation`, in the host) and its workers
(`_worker`), read and written on both sides.

A message is a frame: a header of two unsigned 64-bit numbers, the body's
length and the id of the request it belongs to, then the body. A request's
body is the pickled `(expression, context)`; every reply echoes the
request's id, so a reply can never answer another request. A worker's
reply body starts with a kind byte:

- `LOADED`: the context is loaded; the evaluation's deadline starts here.
  A worker sends it after a request that it announced with `LOADING`: one
  of more than 16 KiB, as soon as its header is read, and one that names a
  class or a function other than the plain data types of `ATOMS` (whose
  load may import and run code), before the first is looked up. A small
  request of plain data loads at once: no word
  is sent, the deadline runs from the request, and a round trip wakes the
  pool once. The pool waits for a request of more than `LARGE_REQUEST`
  bytes under its load bound from the start;
- `VALUE` + the value, pickled: plain data only (see `reply_types`);
- `RAISED` + the pickled description of the exception the evaluation
  raised: `(BUILTIN, name, args)` (an `OSError`'s with `(errno, strerror,
  filename, filename2)` after them), `(REFUSAL, step, span, reason,
  expression)` or `(FOREIGN, qualified name, text)`;
- `REFUSED` + why the value can't be sent back (text);
- `UNLOADABLE` + why the context could not be loaded (text);
- `MEMORY`: the worker ran out of memory, and ends.

The pool reads a reply as untrusted input (`read_reply`): the pickle is
scanned first, in one pass of the native module (`_native._scan_reply`),
and refused unless it builds what an honest reply can: plain data nested
at most `MAX_DEPTH` deep, no larger than the pool's reply limit, with no
more than a few keys of one hash value in a set or dict. A reply makes new
objects only: what a call of a declared class returns may be filled (its
state set, its items added) only when the call made it, so that no reply
changes an object of the host's (an Enum member, an instance a class hands
out to all); and a declared class is called only as the worker's pickler
calls it (an Enum with one value, looked up among its members, a builtin
type with its arguments, a set subclass with its items, made and filled by
set's own code, any other made by NEWOBJ, never called), so that no
`__init__` runs on an object that exists and no call makes a class; the
state of such an object, but for a dict of its attributes, is set by the
reader itself (`_reply_state`).
Keys whose hash shows only once they are built are weighed by what
comparing them costs (their size), not by their number alone. Then `ReplyReader`,
an unpickler that builds only the types a reply may hold, reads it (or,
when its keys' hashes are known only once they are built, or it sets an
object's slot values, `_reply_keys.KeyCheckingReader`). An exception a signal handler
raises meanwhile is the caller's own (`_waits.callers_own`), and comes out
as itself.
"""

from __future__ import annotations

import datetime
import decimal
import fractions
import functools
import io
import _socket
import pickle
import re
import socket
import struct
import time
from collections.abc import Iterable
from typing import Any, Final

from zarvo_core._native import _reply_calls, _reply_maker, _scan_reply
from zarvo_core._reply_keys import KeyCheckingReader
from zarvo_core._waits import callers_own, pause, ready

PROTOCOL: Final = 5
HEADER: Final = struct.Struct("!QQ")

LOADING: Final = 7
LOADED: Final = 1
VALUE: Final = 2
RAISED: Final = 3
REFUSED: Final = 4
UNLOADABLE: Final = 5
MEMORY: Final = 6
# A worker whose CPU budget can't cover the evaluation of a context that
# took long to load: it ends, and the request goes to a fresh worker.
SPENT: Final = 8

# What an exception reply describes.
BUILTIN: Final = 0
REFUSAL: Final = 1
FOREIGN: Final = 2

# The exact types of plain data, besides containers.
ATOMS: Final[frozenset[type]] = frozenset({
    type(None), bool, int, float, complex, str, bytes, decimal.Decimal, fractions.Fraction, datetime.date,
    datetime.time, datetime.datetime, datetime.timedelta, datetime.timezone,
})
CONTAINERS: Final[frozenset[type]] = frozenset({tuple, list, dict, set, frozenset})
_CHUNK: Final = 1 << 16
# The most a reply's body is read at a time.
_BODY_CHUNK: Final = 1 << 20
LARGE_REQUEST: Final = 1 << 20
# A request above this many bytes is announced (`LOADING`) before it is read.
LOAD_NOTICE_BYTES: Final = 1 << 14
# The opcodes by which protocol 5 names a class or a function (STACK_GLOBAL
# and the three EXT codes): a request without any of these bytes names none,
# and loads without a word.
NAMING_OPCODES: Final = (b"\x93", b"\x82", b"\x83", b"\x84")


def is_lazy_or_callable(kind: type) -> bool:
    """Whether values of `kind` would run code when the host uses them: an
    iterator, or a callable (a type among them)."""
    return issubclass(kind, type) or any("__call__" in vars(base) or "__next__" in vars(base)
                                         for base in kind.__mro__ if base is not object)


def reply_types(declared: Iterable[type]) -> dict[tuple[str, str], type]:
    """The types a reply may build, by (module, qualified name): plain data,
    and the declared types whose values are neither lazy nor callable."""
    allowed = {kind for kind in declared if not is_lazy_or_callable(kind)} | ATOMS | CONTAINERS
    allowed.discard(type(None))
    return {(kind.__module__, kind.__qualname__): kind for kind in allowed}


# Reply values nested deeper are refused, by the worker when it sends and by
# the pool when it reads: the host's own recursion (hash, repr, ==) over a
# reply stays shallow. An exception's description holds its arguments in one
# more tuple.
MAX_DEPTH: Final = 200
DESCRIBED_DEPTH: Final = MAX_DEPTH + 1

# Types that a pickle writes with opcodes of their own, never by name: a
# stream that names one means to call it (`list(range(10**9))`).
_NEVER_NAMED: Final[frozenset[tuple[str, str]]] = frozenset(
    ("builtins", kind.__qualname__)
    for kind in (type(None), bool, int, float, str, bytes, bytearray, list, tuple, dict, set, frozenset))


# How Python 3.10 pickles a Fraction: its two ints as text, each no longer
# than that Python writes an int as text.
_RATIO_TEXT: Final = re.compile(r"-?[0-9]{1,4300}(?:/[0-9]{1,4300})?")
# Reducing a Fraction costs about the product of its parts' lengths: below
# this, a Fraction is built in lowest terms, whatever the worker sent.
_REDUCED_BITS: Final = 1 << 24


def _in_lowest_terms(numerator: int, denominator: int) -> fractions.Fraction:
    """The Fraction of two coprime ints, the denominator positive, built
    without reducing them again."""
    # Python 3.12 names the constructor; before, a keyword of the class's.
    make: Any = getattr(fractions.Fraction, "_from_coprime_ints", None)
    if make is None:
        make = functools.partial(fractions.Fraction, _normalize=False)
    fraction: fractions.Fraction = make(numerator, denominator)
    return fraction


def _fraction(*parts: object) -> fractions.Fraction:
    # A Fraction pickles as its two ints (or, before Python 3.11, their
    # ratio as text); from other text it could mean 10**10**9. A worker's
    # Fraction is in lowest terms already: reducing a long one again would
    # cost the host time quadratic in its length (seconds for parts of a
    # few million bits), so only short ones are reduced. A long one that a
    # hostile worker sent unreduced stays as it came, in other terms (unequal
    # to the same value in lowest terms): a wrong value, as a hostile worker
    # can send anyway, that costs the host nothing more.
    numerator, denominator = parts if len(parts) == 2 else (None, None)
    if type(numerator) is int and type(denominator) is int:
        if denominator == 0:
            raise pickle.UnpicklingError("a reply's Fraction has a zero denominator")
        if numerator.bit_length() * denominator.bit_length() <= _REDUCED_BITS:
            return fractions.Fraction(numerator, denominator)
        if denominator < 0:
            numerator, denominator = -numerator, -denominator
        return _in_lowest_terms(numerator, denominator)
    if len(parts) == 1 and type(parts[0]) is str and _RATIO_TEXT.fullmatch(parts[0]):
        return fractions.Fraction(parts[0])
    raise pickle.UnpicklingError("a reply's Fraction is made of two ints")


_STAND_INS: Final[dict[type, Any]] = {fractions.Fraction: _fraction}


def _find_class(allowed: dict[tuple[str, str], type], module: str, name: str) -> Any:
    found = None if (module, name) in _NEVER_NAMED else allowed.get((module, name))
    if found is None:
        raise pickle.UnpicklingError(f"a reply may not hold {module}.{name}")
    return _STAND_INS.get(found, found)


def _find_calling_class(allowed: dict[tuple[str, str], type], calls: object, module: str, name: str) -> Any:
    """The class of `module` and `name` for a reply that fills what some of
    its declared calls make: a declared class as a maker of `calls`, the
    plan of the reply's declared calls, which makes the next call of the
    plan (the stream has every declared call a REDUCE) and refuses, where
    the reply fills the result, one that the call did not make."""
    found = _find_class(allowed, module, name)
    return found if found in ATOMS or found in _STAND_INS.values() else _reply_maker(found, calls)


class ReplyReader(pickle.Unpickler):
    """An unpickler that builds nothing but the types of `allowed`."""

    allowed: dict[tuple[str, str], type]
    calls: object = None  # `_native._reply_calls` of the plan, when the reply has one

    def find_class(self, module: str, name: str) -> Any:
        if self.calls is not None:
            return _find_calling_class(self.allowed, self.calls, module, name)
        return _find_class(self.allowed, module, name)

    def persistent_load(self, pid: Any) -> Any:
        raise pickle.UnpicklingError("a reply holds no persistent ids")


# The largest reply read by `KeyCheckingReader`.
KEY_CHECK_BYTES: Final = 1 << 20

# What the scan finds, beyond a refusal: bits.
_NAMES_CLASS: Final = 1
_CHECK_KEY_HASHES: Final = 2
_SETS_STATE: Final = 4

# What a reply can't be read for: whatever the stream makes the unpickler or
# a constructor raise. The caller's own exceptions (a signal handler's) are
# not among them, unless they share a type.
_UNREADABLE: Final = (pickle.UnpicklingError, EOFError, ValueError, TypeError, LookupError, AttributeError,
                      ArithmeticError, RecursionError)


def read_reply(data: bytes | bytearray | memoryview, allowed: dict[tuple[str, str], type],
               limit: int = 16 * 2**20, depth: int = MAX_DEPTH) -> Any:
    """A reply's value, built from plain data and the types of `allowed`
    only, and only when it is no larger than an honest reply could be: at
    most `depth` levels deep and `limit` in size (a pool's reply limit, by
    default its default), shared parts counted each time they appear, and
    with no more than a few keys of one hash value in each set or dict.
    Anything else raises `pickle.UnpicklingError` before a value is built
    (or, for keys whose hash is known only once they are built, before
    their container takes them), and when it would fill an object that a
    call of a declared class did not make (before it fills it)."""
    try:
        # The worker measures a flat list without its own two.
        found, plan, stream = _scan_reply(data, allowed, ATOMS, _NEVER_NAMED, limit + 2, depth)
        if not found:
            return pickle.loads(data)
        calls = None
        if plan is not None and stream is not None:
            calls = _reply_calls(plan)
            data = stream
        if found & (_CHECK_KEY_HASHES | _SETS_STATE):
            # The Python reader takes about half a second a megabyte.
            if found & _CHECK_KEY_HASHES and len(data) > KEY_CHECK_BYTES:
                raise pickle.UnpicklingError(f"a reply of more than {KEY_CHECK_BYTES} bytes may not hold so many keys "
                                             "whose hash is known only once they are built (frozensets, Decimals, "
                                             "objects)")
            find = functools.partial(_find_class, allowed) if calls is None else \
                functools.partial(_find_calling_class, allowed, calls)
            return KeyCheckingReader(io.BytesIO(data), find).load()
        reader = ReplyReader(io.BytesIO(data))
        reader.allowed = allowed
        reader.calls = calls
        return reader.load()
    except pickle.UnpicklingError:
        raise
    except _UNREADABLE as error:
        if callers_own(error):
            raise
        raise pickle.UnpicklingError(f"{type(error).__name__}: {error}") from None


# The reads of a body bring at least this many bytes each on average, but
# for a few: past that, each read of a body not yet whole is followed by a
# pause of 10 ms, and the next read takes a smaller buffer. So a worker that
# sends a body a few bytes at a time wakes the caller a hundred times a
# second, not once a send, and each wake-up reads at most what the socket's
# buffer holds: what the caller spends on a call stays small whatever the
# worker sends. An honest body arrives in pieces of many kilobytes (the
# kernel queues a buffer sent whole in large parts) and never waits.
_BYTES_A_READ: Final = 1024
_FREE_READS: Final = 8
_GATHER_SECONDS: Final = 0.01


def _next_piece(reads: int, have: int, size: int, deadline: float) -> int:
    """The most bytes to read next, after `reads` reads have brought `have`
    bytes of a body of `size`; one that comes too slowly for its reads is
    first left to gather for a while, never past `deadline`."""
    if have >= size or reads <= _FREE_READS + have // _BYTES_A_READ:
        return _BODY_CHUNK
    pause(min(_GATHER_SECONDS, max(deadline - time.monotonic(), 0.0)))
    return _CHUNK


# -- the order of a request's frames ------------------------------------------------

class OutOfStep(Exception):
    """A frame that no request of this caller's can have asked for."""


NOTICES: Final = {LOADING: "LOADING", LOADED: "LOADED"}


def out_of_order(kind: int, before: int | None, size: int, request: bytes) -> str | None:
    """What is wrong with a notice of `size` bytes after the notice
    `before`, None when an honest worker sends it there: LOADING first, for
    a request that may take a while to load, then LOADED."""
    name = NOTICES[kind]
    if size != 1:
        return f"a {name} notice of {size} bytes"
    if kind == before:
        return f"{name} twice"
    if kind == LOADED:
        return None if before == LOADING else "LOADED before LOADING"
    if before is not None:
        return f"LOADING after {NOTICES[before]}"
    if len(request) <= LOAD_NOTICE_BYTES and not any(opcode in request for opcode in NAMING_OPCODES):
        return "LOADING for a small request of plain data"
    return None


# What one request leaves at most: LOADING, LOADED and its reply, in bytes
# the reply limit and three (each notice's, and the reply's kind byte).
_LEFT_FRAMES: Final = 3
_LEFT_BYTES_PAST_LIMIT: Final = 3


def pass_over(stale: list[int], size: int, reply_limit: int) -> None:
    """Counts a frame of an earlier request (`size` bytes) in `stale`;
    more of them than one request leaves, in number or bytes, make the
    worker out of step: passing over a flood of them would cost the caller
    CPU for the call's whole bound."""
    stale[0] += 1
    stale[1] += size
    if stale[0] > _LEFT_FRAMES or stale[1] > reply_limit + _LEFT_BYTES_PAST_LIMIT:
        raise OutOfStep(f"{stale[0]} frames of earlier requests, more than one request leaves")


class FrameTooLarge(Exception):
    """A frame whose body is above what the reader accepts."""

    def __init__(self, size: int) -> None:
        super().__init__(size)
        self.size = size


class Timeout(Exception):
    """The deadline passed before a frame was sent or read whole."""


def send_frame(connected: _socket.socket, request_id: int, body: bytes, deadline: float) -> None:
    """Sends a frame on a non-blocking socket, waiting through `_waits.ready`
    until `deadline` at most (then `Timeout`); see `Connection.send`."""
    head = HEADER.pack(len(body), request_id)
    small = len(body) <= _CHUNK
    for data in (head + body,) if small else (head, body):
        part = memoryview(data)
        while part:
            try:
                part = part[connected.send(part, socket.MSG_NOSIGNAL):]
            except BlockingIOError:
                if not ready(connected.fileno(), True, max(deadline - time.monotonic(), 0.0)):
                    raise Timeout from None


class Connection:
    """The pool's end of a worker's socket, non-blocking: every send and
    read is bounded by a deadline (a `time.monotonic()` time). Frames that
    arrive together are kept in a buffer; a frame's body grows as its
    bytes arrive. It waits on its descriptor by number, so it is closed
    only by the thread that uses it, or while no thread does.

    Every wait goes through `_waits.ready`: the event loop of the thread
    that waits, when it has one, else the kernel."""

    __slots__ = ("socket", "_buffer", "_pollers")

    def __init__(self, connected: _socket.socket) -> None:
        connected.setblocking(False)
        self.socket = connected
        self._buffer = bytearray()
        self._pollers: list[Any] = [None, None]  # the kernel's, for reading and for writing

    def close(self) -> None:
        self.socket.close()

    def _wait(self, writable: bool, deadline: float) -> None:
        # Past the deadline, one look still: what arrived while this
        # process stalled is taken, however late.
        if not ready(self.socket.fileno(), writable, max(deadline - time.monotonic(), 0.0), self._pollers):
            raise Timeout

    def send(self, request_id: int, body: bytes, deadline: float) -> None:
        """Sends a frame. A worker that has ended makes it raise
        `BrokenPipeError` (or `ConnectionResetError`), never SIGPIPE,
        whatever the host does with that signal."""
        send_frame(self.socket, request_id, body, deadline)

    def _fill(self, deadline: float) -> None:
        # A reply takes a while: waiting first spares a read that finds nothing.
        self._wait(False, deadline)
        try:
            more = self.socket.recv(_CHUNK)
        except BlockingIOError:
            return
        if not more:
            raise EOFError("the worker closed its socket")
        self._buffer += more

    def receive(self, deadline: float, limit: int) -> tuple[int, bytes | bytearray]:
        """The next frame (request id, body); `FrameTooLarge` when its body
        is above `limit` bytes, before any of it is read."""
        buffer = self._buffer
        while len(buffer) < HEADER.size:
            self._fill(deadline)
        size, request_id = HEADER.unpack_from(buffer)
        if size > limit:
            raise FrameTooLarge(size)
        end = HEADER.size + size
        if len(buffer) >= end:
            body = bytes(buffer[HEADER.size:end])
            del buffer[:end]
            return request_id, body
        # The body grows with what arrives, a chunk at a time: a header alone
        # reserves nothing, whatever size it announces.
        whole = buffer[HEADER.size:]
        buffer.clear()
        # Past the deadline the body is still taken while reads come back
        # full (what queued while this process stalled); a short one has
        # drained the queue, and the call ends there. So a worker that keeps
        # sending a byte at a time can't hold its caller past the deadline
        # by always having one more byte ready.
        piece, reads = _BODY_CHUNK, 0
        while len(whole) < size:
            self._wait(False, deadline)
            wanted = min(size - len(whole), piece)
            try:
                more = self.socket.recv(wanted)
            except BlockingIOError:
                continue
            if not more:
                raise EOFError("the worker closed its socket in a reply")
            whole += more
            reads += 1
            if len(more) < wanted and len(whole) < size and time.monotonic() >= deadline:
                raise Timeout
            piece = _next_piece(reads, len(whole), size, deadline)
        return request_id, whole
