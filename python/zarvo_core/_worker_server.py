"""The worker server's own process: the loop that forks workers. It runs in
the server, a fresh interpreter that the pool starts (see `_server_handle`,
the pool's handle on it), in an empty environment, with `/` as its working
directory and nothing written anywhere: its standard streams are /dev/null.

The server reads its configuration (the modules to preload, the limits,
then the policy), imports and builds what every worker shares, says
whether that worked, and then only forks: one worker per request on its
control socket (or one forked ahead of need, when the pool asks for some:
the server forks the next once it has answered), killed when the pool
asks, and reaped as soon as it ends, so that no worker stays a zombie
whatever became of the pool's caller. It makes each worker's socket, and
hands the pool its end. It has one thread, so a worker never inherits a
lock that another thread held at the fork, and before its first fork it
lets go of whatever its imports opened (see `_inheritance`). Each forked
child becomes a worker (`_worker`).
"""

from __future__ import annotations

import ctypes
import gc
import importlib
import itertools
import os
import pickle
import resource
import select
import signal
import socket
from typing import Final

from zarvo_core import _confinement, _inheritance, _landlock, _wire, _worker
from zarvo_core.sandbox import _CODE_CACHE_BYTES, Sandbox

_PR_SET_DUMPABLE: Final = 4


def _make_undumpable(libc: ctypes.CDLL) -> None:
    """Closes this process's memory to processes of its user that hold no
    capability (`/proc/<pid>/mem`, `environ`, `maps` and the like, and
    tracing), its workers among them, which inherit it at the fork: where
    no Landlock closes `/proc`, no worker reads the server's memory or a
    sibling's, the contexts of other callers in it. No core dump is lost:
    the server and its workers make none."""
    _worker._prctl(libc, _PR_SET_DUMPABLE, 0)



# -- the configuration, framed on a blocking socket ---------------------------------

def _read_exactly(connected: socket.socket, size: int) -> bytearray:
    data = bytearray(size)
    view = memoryview(data)
    have = 0
    while have < size:
        got = connected.recv_into(view[have:])
        if not got:
            raise EOFError("the pool closed the socket")
        have += got
    return data



def read_frame(connected: socket.socket) -> tuple[int, bytearray]:
    size, request_id = _wire.HEADER.unpack(_read_exactly(connected, _wire.HEADER.size))
    return request_id, _read_exactly(connected, size)



# -- the loop ---------------------------------------------------------------------------

def serve(control_fd: int, configuration_fd: int) -> None:
    """The server's life: configuration, then fork and reap on request
    until the pool says "exit" or closes its end."""
    # The mask and the ignored signals of the host's thread that started
    # this process came through exec: every signal is unblocked, and
    # SIGALRM, whose default action ends a worker past its deadline, is
    # at that default.
    signal.pthread_sigmask(signal.SIG_SETMASK, ())
    signal.signal(signal.SIGALRM, signal.SIG_DFL)
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    libc = _worker._libc()
    _worker.set_no_new_privileges(libc)
    _make_undumpable(libc)
    # What each worker uses as it confines itself, made once here: every
    # worker inherits it.
    _confinement.prepare(libc)
    # No core dumps; the other limits are each worker's, so that preloads and
    # policy modules import here as they would in the host.
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    control = socket.socket(fileno=control_fd)
    with socket.socket(fileno=configuration_fd) as configuration:
        _, settings = read_frame(configuration)
        preload, cache_size, memory_limit, reply_limit, time_limit = pickle.loads(settings)
        for name in preload:
            try:
                importlib.import_module(name)
            except BaseException as error:  # noqa: BLE001 - reported to the pool, which refuses the argument
                control.send(pickle.dumps((0, ("preload", f"{name!r} can't be imported in the worker process: "
                                                          f"{type(error).__name__}: {error}"))),
                             socket.MSG_NOSIGNAL)
                return
        _, data = read_frame(configuration)
        try:
            policy = pickle.loads(data)
            # The code cache's bytes come out of the memory limit: a
            # sixteenth of it at most.
            host = Sandbox(policy, cache_size=cache_size, cache_bytes=min(_CODE_CACHE_BYTES, memory_limit // 16))
        except BaseException as error:  # noqa: BLE001 - reported to the pool, which refuses the argument
            control.send(pickle.dumps((0, ("policy", f"{type(error).__name__}: {error}"))), socket.MSG_NOSIGNAL)
            return
        del data
    declared = set(_wire.reply_types(policy.types).values()) - _wire.ATOMS - _wire.CONTAINERS
    # Built once, after the imports: each worker restricts itself with it.
    landlock = _landlock.Landlock()
    restriction = _landlock.worker_restriction(landlock, _landlock.readable_paths())
    # Nothing the imports opened or shared reaches a worker.
    _inheritance.seal_descriptors((control.fileno(), *(() if restriction is None else (restriction.fd,))))
    shared = _inheritance.shared_mappings()
    # What the server holds now is every worker's, read and never freed
    # there: the collector of a worker leaves it alone, so that its pages
    # stay shared rather than copied, a worker's first writes cost less,
    # and a fresh worker is ready sooner.
    gc.collect()
    gc.freeze()
    control.send(pickle.dumps((0, None)), socket.MSG_NOSIGNAL)
    workers = _Children()

    def fork_worker() -> tuple[int, socket.socket]:
        """A new worker: its pid and the pool's end of its socket."""
        ours, theirs = socket.socketpair()
        pid = os.fork()
        if pid == 0:
            # A worker holds no pool's end of a worker's socket, its own
            # included: it could read another's requests or answer for it.
            ours.close()
            for end in workers.spares.values():
                end.close()
            signal.set_wakeup_fd(-1)
            signal.signal(signal.SIGCHLD, signal.SIG_DFL)
            os.close(wake)
            os.close(woken)
            _worker._become_worker(control, theirs.detach(), server, libc, host, memory_limit, reply_limit, declared,
                           time_limit, landlock, restriction, shared)
        theirs.close()
        workers.add(pid)
        return pid, ours

    woken, wake = _wake_on_child_exits()
    server = os.getpid()
    # The serial of the worker handed out last, until the pool claims it.
    unclaimed: int | None = None
    events = select.poll()
    events.register(control.fileno(), select.POLLIN)
    events.register(woken, select.POLLIN)
    try:
        while True:
            # Workers are reaped here, between requests, as soon as they end:
            # the signal only wakes this loop, so no reaping runs inside
            # another, and a pid this loop holds stays its worker's until it
            # waits for it.
            ready = {fd for fd, _ in events.poll()}
            if woken in ready:
                _drain(woken)
                workers.reap()
            if control.fileno() not in ready:
                continue
            try:
                message, fds, _flags, _address = socket.recv_fds(control, 1 << 12, 1)
            except OSError:
                return
            if not message:
                return
            for fd in fds:
                os.close(fd)
            request_id, operation, argument = pickle.loads(message)
            answer: tuple[int, int] | int | None = None
            end = None
            if unclaimed is not None:
                if operation == "keep" and argument == unclaimed:
                    unclaimed = None
                    continue
                # The pool's caller was cut short before it held the
                # worker's socket as an object: nobody can use or close it.
                workers.kill(unclaimed)
                unclaimed = None
            if operation == "fork":
                pid, end = workers.take_spare()
                if end is None:
                    pid, end = fork_worker()
                answer = pid, workers.children[pid]
                unclaimed = workers.children[pid]
            elif operation == "reap":
                answer = workers.stop(argument)
            elif operation == "stop":  # unanswered: the pool does not wait for it
                workers.kill(argument)
                continue
            elif operation == "keep":  # a claim come too late: that worker was stopped
                continue
            elif operation == "exit":
                return
            said = pickle.dumps((request_id, answer))
            if end is None:
                control.send(said, socket.MSG_NOSIGNAL)
                continue
            try:
                socket.send_fds(control, [said], [end.fileno()], socket.MSG_NOSIGNAL)
            finally:
                end.close()
            # The spares the pool asked for, forked while it evaluates. One
            # that can't be forked now (too many processes) is left to the
            # next request.
            try:
                while type(argument) is int and len(workers.spares) < min(argument, _MAX_SPARES):
                    pid, workers.spares[pid] = fork_worker()
            except OSError:
                pass
    finally:
        for serial in list(workers.children.values()):
            workers.stop(serial)


def _wake_on_child_exits() -> tuple[int, int]:
    """Makes SIGCHLD write a byte on a pipe, and nothing else: (the end to
    watch, the end the signal writes). A handler that ran Python of its own
    could run again inside itself, as children end at any time."""
    woken, wake = os.pipe2(os.O_NONBLOCK | os.O_CLOEXEC)
    signal.signal(signal.SIGCHLD, _noted)
    signal.set_wakeup_fd(wake, warn_on_full_buffer=False)
    return woken, wake


def _noted(_signal: int, _frame: object) -> None:
    """SIGCHLD's handler: the byte on the wake-up pipe says it all."""


def _drain(fd: int) -> None:
    try:
        while os.read(fd, 512):
            pass
    except BlockingIOError:
        pass


class _Children:
    """The server's workers, kept and reaped by its loop alone: the workers
    not reaped yet, pid to serial; the exit codes of those reaped unasked,
    by serial (the latest few); and the workers forked ahead of need, pid to
    the pool's end of their socket, the oldest first. The pool names a
    worker by its serial, which a later worker never takes, as it may take
    a pid."""

    __slots__ = ("children", "exits", "spares", "_serials")

    def __init__(self) -> None:
        self.children: dict[int, int] = {}
        self.exits: dict[int, int] = {}
        self.spares: dict[int, socket.socket] = {}
        self._serials = itertools.count(1)

    def add(self, pid: int) -> None:
        self.children[pid] = next(self._serials)

    def reap(self) -> None:
        """Reaps every worker that has ended, keeping its exit code."""
        while self.children:
            try:
                pid, status = os.waitpid(-1, os.WNOHANG)
            except ChildProcessError:
                return
            if pid == 0:
                return
            self._ended(pid, status)

    def _ended(self, pid: int, status: int) -> None:
        """Keeps the exit code of a worker reaped unasked."""
        end = self.spares.pop(pid, None)
        if end is not None:
            end.close()
        serial = self.children.pop(pid, None)
        if serial is not None:
            self.exits[serial] = os.waitstatus_to_exitcode(status)
            while len(self.exits) > _KEPT_EXITS:
                del self.exits[next(iter(self.exits))]

    def take_spare(self) -> tuple[int, socket.socket | None]:
        """A worker forked ahead of need that is still alive, or (0, None)."""
        while self.spares:
            pid = next(iter(self.spares))
            end = self.spares.pop(pid)
            if not os.waitpid(pid, os.WNOHANG)[0]:
                return pid, end
            end.close()  # killed while it waited (by the OOM killer, say)
            del self.children[pid]
        return 0, None

    def _pid(self, serial: int) -> int | None:
        return next((pid for pid, known in self.children.items() if known == serial), None)

    def kill(self, serial: int) -> None:
        """Kills a worker, leaving it to be reaped when it has ended: a
        worker's exit takes a while, and the server answers meanwhile."""
        pid = self._pid(serial)
        if pid is not None:  # not reaped yet, so the pid is still the worker's
            os.kill(pid, signal.SIGKILL)

    def stop(self, serial: int) -> int | None:
        """Kills and reaps a worker; its exit code (negative: the signal
        that ended it), or None when it is not a worker of this server."""
        pid = self._pid(serial)
        if pid is None:
            return self.exits.pop(serial, None)
        del self.children[pid]
        # Not reaped yet, so the pid is still the worker's.
        ended, status = os.waitpid(pid, os.WNOHANG)
        if ended == 0:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            # Others that end meanwhile are reaped as they end.
            while ended != pid:
                ended, status = os.waitpid(-1, 0)
                if ended != pid:
                    self._ended(ended, status)
        return os.waitstatus_to_exitcode(status)


# The most workers a server keeps forked ahead of need.
_MAX_SPARES: Final = 64
# Exit codes kept for the pool to ask about: it asks at once, unless an
# exception cut its caller short.
_KEPT_EXITS: Final = 1024
