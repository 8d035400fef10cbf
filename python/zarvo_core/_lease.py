"""The slots of an isolated pool, and who holds each (`_isolation` uses it).

The rule: a slot returns only from its holder, and a worker's socket is
closed only by the caller that holds its slot, or, under the mutex, by the
pool while no caller does. Nothing guesses whether a caller still runs.

A pool has a fixed number of slots, each a worker or empty (a worker to
start). A caller's `Lease` holds a slot from the moment the slot names it
as holder (`Slot.holder`, a weak reference) until the caller marks the
lease `done`: one store, the first step of the caller's `finally`, which
no signal handler's exception can split. From then on the caller never
touches the slot or its worker again, so whoever finds the slot of a done
lease (or of a lease that no longer exists) may hand it on: the caller
itself at once, or, should an exception cut that short, the callers that
come next, within a tenth of a second (`mend`, which looks at every slot,
runs that often at most, whoever asks). A slot whose hand-off an exception cut short (named by no
holder, not free) is found the same way. Whatever keeps such an exception
(an error list, `sys.last_exc`) keeps a done lease: nothing is stranded.

A slot goes on with its worker, whatever the worker was doing: the caller
that takes it next stops one that is not idle (a request of a cut call
may be running there) or has served its evaluations, before anything else
(`IsolatedSandbox._run`), so that a socket is closed by its holder even
then. Once the pool is closed, a slot handed on has its worker's socket
closed at once, under the mutex. A free slot goes to the caller that has
waited longest; with none waiting, a caller takes the one given back
last, whose worker is the warmest. A waiter leaves the line only once a
slot names it, or by itself (done, or the pool closed).

A waiter waits on its own gate (`_waits.Gate`, through its thread's event
loop when it has one), rung for a reason only: a slot handed to it, or the
pool closed. Besides, a waiter looks for slots to mend now and then, the
less often the further back it stands: a tenth of a second for each
caller ahead of it and its own, so the head of the line looks each tenth
of a second, and a caller looks about once in the time it waits. So what
the line costs the host grows with the calls, not with the calls times
the callers. The mutex is a lock of the kernel, held across steps that
never wait.
"""

from __future__ import annotations

import collections
import time
import weakref
from collections.abc import Callable
from typing import Any, Final

from zarvo_core._waits import Gate, kernel_lock

# How often the caller at the head of the line looks for slots to mend
# (one further back, this for each caller ahead of it, and itself).
MEND_SECONDS: Final = 0.1


class Slot:
    """One place for a worker: `worker` (None: one to start), and `holder`,
    a weak reference to the lease that holds it (None: free or on its way)."""

    __slots__ = ("worker", "holder")

    def __init__(self) -> None:
        self.worker: Any = None
        self.holder: weakref.ref[Lease] | None = None


class Lease:
    """One caller's claim: `slot` the slot handed to it (its own while the
    slot names it), `done` once the caller has let go, `closed` when the
    pool closed while it waited, `gate` rung to wake it in line, `slots`
    the pool's slots it asked."""

    __slots__ = ("slot", "slots", "done", "closed", "gate", "ticket", "__weakref__")

    def __init__(self) -> None:
        self.slot: Slot | None = None
        self.slots: Slots | None = None  # whose line it joined
        self.ticket = 0  # its place in line: the callers that joined before it
        self.done = False
        self.closed = False
        self.gate: Any = None

    def holds(self) -> bool:
        slot = self.slot
        return slot is not None and slot.holder is not None and slot.holder() is self


def _let_go(slot: Slot) -> bool:
    """Whether `slot`, not free, has no live holder: its caller is done, or
    gone, or it never reached one."""
    holder = slot.holder
    lease = None if holder is None else holder()
    return lease is None or lease.done


class Slots:
    """A pool's slots, free ones and the line of callers that wait. `stop`
    closes a worker's socket once the pool is closed (the mutex held)."""

    def __init__(self, size: int, stop: Callable[[Any], None]) -> None:
        self.mutex = kernel_lock()
        self.slots = tuple(Slot() for _ in range(size))
        self.free: collections.deque[Slot] = collections.deque(self.slots)  # the warmest last
        self.waiters: collections.deque[weakref.ref[Lease]] = collections.deque()
        self.closed = False
        self._stop = stop
        self._mended = time.monotonic()
        self._joined = 0  # callers that have joined the line
        self._handed = 0  # callers of the line handed a slot

    def fill(self, workers: list[Any]) -> None:
        """Puts the pool's first workers in its free slots."""
        with self.mutex:
            for slot, worker in zip(self.free, workers):
                slot.worker = worker

    def take(self, lease: Lease) -> int | None:
        """Gives `lease` a free slot when nobody waits (None), else puts it in
        line: the number of callers ahead of it, and then `wait` for it.
        Raises `ValueError` once closed."""
        with self.mutex:
            lease.slots = self
            if self.closed:
                raise ValueError("evaluate on a closed IsolatedSandbox")
            if len(self.free) < len(self.slots):  # one may be on its way, its hand-off cut short
                self.mend_if_due()
            self._prune()
            if self.free and not self.waiters:
                slot = self.free.pop()
                lease.slot = slot
                slot.holder = weakref.ref(lease)
                return None
            lease.gate = Gate()
            lease.ticket = self._joined
            self._joined += 1
            self.waiters.append(weakref.ref(lease))
            return len(self.waiters) - 1

    def wait(self, lease: Lease, give_up: float, expired: Callable[[], None]) -> bool:
        """Waits in line until a slot names `lease` (True), or the pool
        closes (False). Past `give_up` (a `time.monotonic()` time) it asks
        `expired`, the mutex held: its exception ends the wait."""
        gate = lease.gate
        while True:
            ahead = max(lease.ticket - self._handed, 0)  # at most: some ahead may have left
            gate.wait(min(MEND_SECONDS * (ahead + 1), give_up - time.monotonic()))
            if lease.holds() or lease.closed:  # set before its gate is rung
                break
            with self.mutex:
                gate.reset()
                if lease.holds() or lease.closed:
                    break
                self.mend_if_due()
                # A slot freed while the callers ahead were leaving the line.
                self._prune()
                while self.free and self.waiters:
                    self._hand_on(self.free.pop())
                if lease.holds():
                    break
                if time.monotonic() >= give_up:
                    expired()
        return not lease.closed

    def give_back(self, lease: Lease) -> None:
        """Hands on the slot of a caller that has marked its lease done (or
        drops it from the line)."""
        with self.mutex:
            slot = lease.slot
            # A slot of the pool before a fork is none of this one's.
            if slot is not None and slot.holder is not None and slot.holder() is lease and slot in self.slots:
                self._hand_on(slot)
            self._prune()

    def mend_if_due(self) -> None:
        """`mend`, unless it ran less than a tenth of a second ago (the mutex
        held)."""
        now = time.monotonic()
        if now - self._mended >= MEND_SECONDS:
            self._mended = now
            self.mend()

    def mend(self) -> None:
        """Hands on each slot that is neither free nor held by a live caller
        (the mutex held)."""
        free = set(self.free)
        for slot in self.slots:
            if slot not in free and _let_go(slot):
                self._hand_on(slot)

    def holders(self) -> list[Slot]:
        """The slots that live callers hold (the mutex held)."""
        free = set(self.free)
        return [slot for slot in self.slots if slot not in free and not _let_go(slot)]

    def close(self) -> list[Any]:
        """Closes the line: waiters are woken, told so. The workers that live
        callers hold, theirs to close (the mutex held)."""
        self.closed = True
        self.mend()
        self.free.clear()
        while self.waiters:
            lease = self.waiters.popleft()()
            if lease is not None:
                lease.closed = True
                lease.gate.ring()
        return [slot.worker for slot in self.holders() if slot.worker is not None]

    # The hand-off is written so that an exception thrown at any step
    # leaves a slot that `mend` finds: its holder done or gone, or none.

    def _hand_on(self, slot: Slot) -> None:
        """Gives a slot whose caller let go to the caller that has waited
        longest, or frees it (the mutex held)."""
        if self.closed:
            if slot.worker is not None:
                self._stop(slot.worker)
                slot.worker = None
            slot.holder = None
            return
        waiter = self._prune()
        if waiter is not None:
            waiter.slot = slot
            slot.holder = self.waiters[0]  # from here the slot is the waiter's, however far this gets
            self.waiters.popleft()
            self._handed += 1
            waiter.gate.ring()
            return
        slot.holder = None
        if slot.worker is None:
            self.free.appendleft(slot)  # a worker to start: taken after the warm ones
        else:
            self.free.append(slot)

    def _prune(self) -> Lease | None:
        """Drops the callers at the head of the line that wait no longer (the
        mutex held); the one that waits longest, or None."""
        waiters = self.waiters
        while waiters:
            lease = waiters[0]()
            if lease is not None and not lease.done and not lease.closed and not lease.holds():
                return lease
            waiters.popleft()
        return None
