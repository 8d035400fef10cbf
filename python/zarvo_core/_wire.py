"""The messages between the pool (`_isolation`) and its workers (`_worker`).

A message is a frame: a header of two unsigned 64-bit numbers, the body's
length and the id of the request it belongs to, then the body. A request's
body is the pickled `(expression, context)`; every reply echoes the
request's id, so a reply can never answer another request. A worker's
reply body starts with a kind byte:

- `LOADED`: the context is loaded; the evaluation's deadline starts here.
  A worker sends it after a request of more than `LARGE_REQUEST` bytes, and
  after one whose loading imports a module, which it announces with
  `LOADING` when the first import starts. A small request that imports
  nothing loads at once: no word is sent, the deadline runs from the
  request, and a round trip wakes the pool once;
- `VALUE` + the value, pickled: plain data only (see `reply_types`);
- `RAISED` + the pickled description of the exception the evaluation
  raised: `(BUILTIN, name, args)`, `(REFUSAL, step, span, reason,
  expression)` or `(FOREIGN, qualified name, text)`;
- `REFUSED` + why the value can't be sent back (text);
- `UNLOADABLE` + why the context could not be loaded (text);
- `MEMORY`: the worker ran out of memory, and ends.

The pool reads a reply with `ReplyReader`, an unpickler that builds only
the types a reply may hold, and never more than the pool's reply limit.
"""

from __future__ import annotations

import datetime
import decimal
import fractions
import io
import math
import pickle
import re
import select
import socket
import struct
import time
from collections.abc import Iterable
from typing import Any, Final

PROTOCOL: Final = 5
HEADER: Final = struct.Struct("!QQ")

LOADING: Final = 7
LOADED: Final = 1
VALUE: Final = 2
RAISED: Final = 3
REFUSED: Final = 4
UNLOADABLE: Final = 5
MEMORY: Final = 6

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
LARGE_REQUEST: Final = 1 << 20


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


class ReplyReader(pickle.Unpickler):
    """An unpickler that builds nothing but the types of `allowed`."""

    allowed: dict[tuple[str, str], type]

    def find_class(self, module: str, name: str) -> Any:
        found = self.allowed.get((module, name))
        if found is None:
            raise pickle.UnpicklingError(f"a reply may not hold {module}.{name}")
        return found

    def persistent_load(self, pid: Any) -> Any:
        raise pickle.UnpicklingError("a reply holds no persistent ids")


# The opcodes that reach a global, call something or set attributes
# (GLOBAL, STACK_GLOBAL, INST, OBJ, REDUCE, NEWOBJ, NEWOBJ_EX, EXT1-4, PERSID,
# BINPERSID, BUILD). A pickle with none of these bytes anywhere holds none of
# them, and builds nothing but the builtin values of the other opcodes.
_BUILDING = re.compile(rb"[c\x93io\x81\x92R\x82\x83\x84PQb]")


def read_reply(data: bytes | memoryview, allowed: dict[tuple[str, str], type]) -> Any:
    """A reply's value, built from plain data and the types of `allowed` only."""
    if _BUILDING.search(data) is None:
        return pickle.loads(data)
    reader = ReplyReader(io.BytesIO(data))
    reader.allowed = allowed
    return reader.load()


class FrameTooLarge(Exception):
    """A frame whose body is above what the reader accepts."""

    def __init__(self, size: int) -> None:
        super().__init__(size)
        self.size = size


class Timeout(Exception):
    """The deadline passed before a frame was sent or read whole."""


class Connection:
    """The pool's end of a worker's socket, non-blocking: every send and
    read is bounded by a deadline (a `time.monotonic()` time). Frames that
    arrive together are kept in a buffer."""

    __slots__ = ("socket", "_buffer", "_readable", "_writable")

    def __init__(self, connected: socket.socket) -> None:
        connected.setblocking(False)
        self.socket = connected
        self._buffer = bytearray()
        self._readable = select.poll()
        self._readable.register(connected.fileno(), select.POLLIN)
        self._writable = select.poll()
        self._writable.register(connected.fileno(), select.POLLOUT)

    def close(self) -> None:
        self.socket.close()

    @staticmethod
    def _wait(poller: select.poll, deadline: float) -> None:
        # Past the deadline, one look still: what arrived while this
        # process stalled is taken, however late.
        remaining = max(deadline - time.monotonic(), 0.0)
        if not poller.poll(math.ceil(remaining * 1000)):
            raise Timeout

    def send(self, request_id: int, body: bytes, deadline: float) -> None:
        head = HEADER.pack(len(body), request_id)
        small = len(body) <= _CHUNK
        for data in (head + body,) if small else (head, body):
            part = memoryview(data)
            while part:
                try:
                    part = part[self.socket.send(part):]
                except BlockingIOError:
                    self._wait(self._writable, deadline)

    def _fill(self, deadline: float) -> None:
        # A reply takes a while: waiting first spares a read that finds nothing.
        self._wait(self._readable, deadline)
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
        whole = bytearray(size)
        have = len(buffer) - HEADER.size
        whole[:have] = buffer[HEADER.size:]
        buffer.clear()
        view = memoryview(whole)
        while have < size:
            self._wait(self._readable, deadline)
            try:
                got = self.socket.recv_into(view[have:])
            except BlockingIOError:
                continue
            if not got:
                raise EOFError("the worker closed its socket in a reply")
            have += got
        return request_id, whole
