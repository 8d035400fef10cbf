"""How the host waits, whatever runs it (`_wire`, `_lease`, `_server_handle`
and `_isolation` wait through here, and nowhere else).

The rule: every wait of the host (for a free slot, for the worker server's
start and its answers, for a worker's reply, for a process to end at
`close()`) is one of three, `ready` (a descriptor), `Gate.wait` (a wake-up
from another caller) and `pause`, and each picks, at the moment it waits,
the event loop of the calling thread when the thread has one (gevent's or
eventlet's hub, whatever was patched, fully, partly or not at all, and
whether the pool was made before or after), else the kernel (a plain
thread, a thread of gevent's or eventlet's thread pool, a program that
runs no loop). So a green thread that waits lets the others run, a plain
thread blocks only itself, and a pool shared by both waits right in each.

No lock of the kernel is held across a wait: the pool's mutexes
(`kernel_lock`, a lock of the kernel whatever was patched) guard short
steps that never wait, and a lock held across a wait is a `TurnLock`,
handed from holder to waiter through a gate, so a green thread that waits
for it lets the others of its thread run, the holder among them.

A gate is rung from any thread: a waiter on a loop is woken through its own
loop (gevent's thread-safe callbacks; for eventlet, a descriptor its loop
watches, `_Doorbell`), a plain thread through a lock of the kernel.

An exception raised into a wait (a green timeout of any class, a green
thread's kill, a signal handler's exception) is the caller's own:
`callers_own` tells it from the pool's own failures (a worker's death, a
timeout of the pool's) by its traceback, which passes through a wait of
this module or a signal handler, and the pool lets it out as raised.
"""

from __future__ import annotations

import collections
import importlib
import functools
import os
import signal
import sys
import time
import types
from typing import Any, Final


_GEVENT: Final = 1
_EVENTLET: Final = 2


def _original(module: str, name: str) -> Any:
    """`module.name` as it was before gevent or eventlet patched it."""
    patcher = sys.modules.get("eventlet.patcher")
    if patcher is not None and patcher.already_patched:
        return getattr(patcher.original(module), name)
    monkey = sys.modules.get("gevent.monkey")
    if monkey is not None:
        return monkey.get_original(module, name)
    return getattr(importlib.import_module(module), name)


# The kernel's own, looked up once (a lookup after the patching imports the
# module afresh, which no step under a mutex may do).
_ALLOCATE_LOCK: Final = _original("_thread", "allocate_lock")
_THREAD_ID: Final = _original("_thread", "get_ident")
_POLL: Final = _original("select", "poll")
_SLEEP: Final = _original("time", "sleep")


def kernel_lock() -> Any:
    """A new lock of the kernel, never one of gevent's or eventlet's: held
    only across steps that never wait, it may be shared by any threads."""
    return _ALLOCATE_LOCK()


def _thread_id() -> int:
    return _THREAD_ID()  # type: ignore[no-any-return]


def _loop() -> tuple[int, Any] | None:
    """The event loop of the calling thread that a wait may yield to, and
    which: (kind, hub), or None (wait in the kernel)."""
    local = sys.modules.get("gevent._hub_local")
    if local is not None:
        hub = local.get_hub_if_exists()
        if hub is not None and not hub.dead and sys.modules["greenlet"].getcurrent() is not hub:
            return _GEVENT, hub
    hubs = sys.modules.get("eventlet.hubs")
    if hubs is not None:
        hub = getattr(hubs._threadlocal, "hub", None)
        if hub is not None and sys.modules["greenlet"].getcurrent() is not hub.greenlet:
            return _EVENTLET, hub
    return None


class _Expired(Exception):
    """The bound of one of this module's own waits: never seen outside."""


def ready(fd: int, writable: bool, seconds: float, pollers: list[Any] | None = None) -> bool:
    """Whether descriptor `fd` became readable (or writable) within
    `seconds`. `pollers`, when given, keeps the kernel's pollers of `fd`
    (for reading, for writing) from one wait to the next."""
    loop = _loop() if seconds > 0 else None
    if loop is None:
        return _kernel_ready(fd, writable, seconds, pollers)
    if loop[0] == _GEVENT:
        return _gevent_ready(loop[1], fd, writable, seconds)
    return _eventlet_ready(fd, writable, seconds)


def _kernel_ready(fd: int, writable: bool, seconds: float, pollers: list[Any] | None) -> bool:
    poller = None if pollers is None else pollers[writable]
    if poller is None:
        poller = _POLL()
        poller.register(fd, 4 if writable else 1)  # POLLOUT, POLLIN
        if pollers is not None:
            pollers[writable] = poller
    return bool(poller.poll(max(0, -int(-seconds * 1000))))


def _gevent_ready(hub: Any, fd: int, writable: bool, seconds: float) -> bool:
    gevent = sys.modules["gevent"]
    watcher = hub.loop.io(fd, 2 if writable else 1)
    timer = gevent.Timeout(seconds, _Expired)
    timer.start()
    try:
        hub.wait(watcher)
        return True
    except _Expired:
        return False
    finally:
        timer.close()
        watcher.close()


def _eventlet_ready(fd: int, writable: bool, seconds: float) -> bool:
    try:
        sys.modules["eventlet.hubs"].trampoline(fd, read=not writable, write=writable, timeout=seconds,
                                                timeout_exc=_Expired)
        return True
    except _Expired:
        return False


def pause(seconds: float) -> None:
    """Lets `seconds` pass."""
    loop = _loop()
    if loop is None:
        _SLEEP(seconds)
    elif loop[0] == _GEVENT:
        sys.modules["gevent"].sleep(seconds)
    else:
        sys.modules["eventlet"].sleep(seconds)


class Gate:
    """One waiter's wake-up: made by the waiter in its own thread, waited on
    by it alone, rung from any thread. `wait` returns once rung since the
    last `reset`, or at its bound, or sooner: the waiter looks at what it
    waits for, under the mutex its ringers hold, before it waits again.
    `ring` and `reset` run under that mutex."""

    __slots__ = ("_kind", "_hub", "_thread", "_rung", "_lock", "_waiting")

    def __init__(self) -> None:
        loop = _loop()
        self._rung = False
        self._waiting: Any = None
        self._thread = _thread_id()
        self._hub: Any
        if loop is None:
            self._kind, self._hub = 0, None
            self._lock = kernel_lock()
            self._lock.acquire()
        else:
            (self._kind, self._hub), self._lock = loop, None
            if self._kind == _EVENTLET:
                _Doorbell.of(self._hub)  # in the loop's own thread, before another thread rings

    def ring(self) -> None:
        if self._rung:
            return
        self._rung = True
        if self._kind == 0:
            self._lock.release()
        elif self._kind == _GEVENT:
            self._hub.loop.run_callback_threadsafe(self._wake)
        elif self._thread == _thread_id():
            self._hub.schedule_call_global(0, self._wake)
        else:
            _Doorbell.of(self._hub).ring(self)

    def reset(self) -> None:
        if self._rung:
            self._rung = False
            if self._kind == 0:
                self._lock.acquire(False)

    def _wake(self) -> None:
        # Run by the waiter's loop, in the loop's own green thread.
        waiting = self._waiting
        if waiting is not None:
            self._waiting = None
            waiting.switch(None)

    def wait(self, seconds: float | None) -> None:
        if self._rung:
            return
        if seconds is not None:
            seconds = max(seconds, 0.0)
        if self._kind == 0:
            if seconds is None:
                self._lock.acquire()
            else:
                self._lock.acquire(True, max(seconds, 0.0))
            return
        if self._kind == _GEVENT:
            waiter = sys.modules["gevent.hub"].Waiter(self._hub)
            timer = sys.modules["gevent"].Timeout(seconds, _Expired)
            timer.start()
            self._waiting = waiter
            try:
                if not self._rung:
                    waiter.get()
            except _Expired:
                pass
            finally:
                self._waiting = None
                timer.close()
            return
        _eventlet_wait(self, seconds)


def _eventlet_wait(gate: Gate, seconds: float | None) -> None:
    current = sys.modules["greenlet"].getcurrent()
    hub = gate._hub
    timer = None if seconds is None else hub.schedule_call_global(max(seconds, 0.0), _eventlet_expire, gate)
    gate._waiting = current
    try:
        if not gate._rung:
            hub.switch()
    finally:
        gate._waiting = None
        if timer is not None:
            timer.cancel()


def _eventlet_expire(gate: Gate) -> None:
    gate._wake()


class _Doorbell:
    """How another thread rings the gate of a green thread on an eventlet
    loop: the gate goes in a list, and a descriptor the loop watches wakes
    a green thread of the loop's own, which has the loop wake each gate
    there."""

    def __init__(self, hub: Any) -> None:
        self.fd = os.eventfd(0, os.EFD_CLOEXEC | os.EFD_NONBLOCK)
        self.gates: collections.deque[Gate] = collections.deque()
        sys.modules["eventlet"].spawn_n(self._listen)

    @staticmethod
    def of(hub: Any) -> _Doorbell:
        bell = getattr(hub, "_zarvo_core_doorbell", None)
        if bell is None:  # made by the first gate of the loop, in the loop's thread
            bell = hub._zarvo_core_doorbell = _Doorbell(hub)
        return bell

    def ring(self, gate: Gate) -> None:
        self.gates.append(gate)
        os.eventfd_write(self.fd, 1)

    def _listen(self) -> None:
        trampoline = sys.modules["eventlet.hubs"].trampoline
        while True:
            trampoline(self.fd, read=True)
            try:
                os.eventfd_read(self.fd)
            except BlockingIOError:
                pass
            while self.gates:
                gate = self.gates.popleft()
                gate._hub.schedule_call_global(0, gate._wake)  # run by the loop's own green thread


class Turn:
    """One caller's claim on a `TurnLock`: `done` once the caller has let
    go, one store, the first of its `finally`, which no signal handler's
    exception splits; `gate` wakes it in line."""

    __slots__ = ("done", "gate", "ticket")

    def __init__(self) -> None:
        self.done = False
        self.gate: Gate | None = None
        self.ticket = 0  # the callers that joined the line before it


# How often the first caller in a `TurnLock`'s line looks whether the
# holder let go without handing the lock on (an exception cut it short);
# one further back, this for each caller ahead of it, and itself.
MEND_SECONDS: Final = 0.1


class TurnLock:
    """A lock that may be held across waits, taken by a `Turn`: at once when
    free, else in turn, the holder handing it to the caller that came first.
    A caller takes it inside its `try` and, in its `finally`, marks its turn
    done and then `release`s it: a holder that is done holds nothing, so a
    release that an exception cut short is mended by the next caller, or by
    a caller in line, which looks now and then, the less often the further
    back it stands. Its callers wait through their own loops (see the
    module's head)."""

    __slots__ = ("_mutex", "_holder", "_line", "_joined", "_handed")

    def __init__(self) -> None:
        self._mutex = kernel_lock()
        self._holder: Turn | None = None
        self._line: collections.deque[Turn] = collections.deque()
        self._joined = 0
        self._handed = 0

    def held(self) -> bool:
        holder = self._holder
        return holder is not None and not holder.done

    def acquire(self, turn: Turn, timeout: float | None = None) -> bool:
        """Whether `turn` holds the lock, within `timeout` seconds (None: no
        bound)."""
        with self._mutex:
            if not self.held():
                self._holder = turn
                return True
            turn.gate = gate = Gate()
            turn.ticket = self._joined
            self._joined += 1
            self._line.append(turn)
        deadline = None if timeout is None else time.monotonic() + timeout
        try:
            while True:
                look = MEND_SECONDS * (max(turn.ticket - self._handed, 0) + 1)
                gate.wait(look if deadline is None else min(look, deadline - time.monotonic()))
                with self._mutex:
                    gate.reset()
                    if self._holder is turn:
                        return True
                    if not self.held() and self._line[0] is turn:
                        self._line.popleft()
                        self._handed += 1
                        self._holder = turn
                        return True
                    if deadline is not None and time.monotonic() >= deadline:
                        self._line.remove(turn)
                        return False
        except BaseException:
            with self._mutex:
                if self._holder is turn:
                    self._hand_on()
                else:
                    self._line.remove(turn)
            raise

    def release(self, turn: Turn) -> None:
        """Hands the lock on, when `turn` holds it."""
        with self._mutex:
            if self._holder is turn:
                self._hand_on()

    def _hand_on(self) -> None:
        if self._line:
            turn = self._holder = self._line.popleft()
            self._handed += 1
            turn.gate.ring()  # type: ignore[union-attr]
        else:
            self._holder = None


def _handler_code(handler: object) -> types.CodeType | None:
    """The code a signal handler runs: of a function, a method, a partial
    of one, or a callable object's `__call__`."""
    for _ in range(8):
        if isinstance(handler, types.FunctionType):
            return handler.__code__
        if isinstance(handler, types.MethodType):
            handler = handler.__func__
        elif isinstance(handler, functools.partial):
            handler = handler.func
        else:
            call = getattr(type(handler), "__call__", None)
            if not isinstance(call, types.FunctionType):
                return None
            handler = call
    return None


def from_signal_handler(error: BaseException) -> bool:
    """Whether `error` was raised by a signal handler of this process (its
    traceback passes through a handler's code): the caller's own exception,
    which lands between any two steps of a call and must come out as it
    is, whatever its type."""
    codes = set()
    for number in signal.valid_signals():
        try:
            handler = signal.getsignal(number)
        except (OSError, ValueError):
            continue
        code = _handler_code(handler)
        if code is not None:
            codes.add(code)
    trace = error.__traceback__
    while trace is not None:
        if trace.tb_frame.f_code in codes:
            return True
        trace = trace.tb_next
    return False


def callers_own(error: BaseException) -> bool:
    """Whether `error` is the caller's own, never the pool's: raised into
    one of this module's waits (a green timeout, a kill) or by a signal
    handler."""
    trace = error.__traceback__
    while trace is not None:
        if trace.tb_frame.f_code in _WAIT_CODES:
            return True
        trace = trace.tb_next
    return from_signal_handler(error)


_WAIT_CODES: Final = frozenset({
    _kernel_ready.__code__, _gevent_ready.__code__, _eventlet_ready.__code__, pause.__code__, Gate.wait.__code__,
    _eventlet_wait.__code__, TurnLock.acquire.__code__,
})
