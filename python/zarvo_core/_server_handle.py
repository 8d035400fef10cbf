"""The host's handle on the worker server, run in the host by the pool
(`_isolation`; the server's own loop is `_worker_server`): the server's
process, started in an empty environment with `/` as its working directory,
its standard streams on /dev/null and a session of its own (so neither it
nor a worker has the host's terminal, to read what is typed there or be
stopped by it), and the pool's end of its control socket, which it reads
until the host's end closes: it ends with the host. Every send passes
`MSG_NOSIGNAL`, so a server or worker that has ended raises an error in
the host, never SIGPIPE, whatever the host does with that signal.

A request on the control socket is a datagram `(id, operation, argument)`:
"fork" with the number of workers to keep forked ahead of need, answered
with a worker's pid and serial and the pool's end of its socket attached
(one forked ahead when there is one: the server forks the next after it
answers; the pool claims it with "keep" and its serial, unanswered, and
the server stops one that is not claimed before the next request), "reap"
with a worker's serial, which kills the worker and answers with its exit
code (the server reaps a worker as soon as it ends, and keeps its exit
code for the pool to ask), or "stop", a reap that nobody waits for,
unanswered; the answer `(id, result)` echoes the id, so an answer left
over by a caller that an exception cut short is passed over, its
descriptors closed, never taken for another's. The configuration
(modules to preload, limits, the policy) goes once, framed, on a socket of
its own, and the server answers whether it loaded it. The server's exit is
seen with `os.waitpid`, not through `Popen`, whose lock an asynchronous
exception can leave held.

The server runs the host's Python: `sys.executable`, unless that is not a
Python interpreter (a server that embeds Python, such as uwsgi, names its
own program there); then the interpreter of the same version beside the
standard library, or the one the pool is given.

The control socket is read and written only under the server's lock (a
`_waits.TurnLock`, whose callers wait through their own event loops), and
closed only under it too: a reader holds a descriptor number, which the
next socket made takes once it is closed, and would read the answers of
another server. `close()` shuts the socket down first, which ends every
wait on it at once. A reader also looks at the server's process while it
waits: a copy of the server's end that a fork of the host took while the
server started keeps the socket open after the server died.
"""

from __future__ import annotations

import _socket
import itertools
import os
import pickle
import re
import signal
import socket
import subprocess
import sys
import time
from typing import Any, Final

from zarvo_core import _wire
from zarvo_core._native import _receive_socket
from zarvo_core._waits import Turn, TurnLock, callers_own, pause, ready

# How long a server may take to start and load the policy: a bound for what
# went wrong.
_START_SECONDS: Final = 60.0
# How long the server may take to answer a fork or reap request, and to end.
_CONTROL_SECONDS: Final = 30.0
_CLOSE_SECONDS: Final = 5.0
# How often a wait for an answer looks whether the server still runs.
_WATCH_SECONDS: Final = 0.1
# The host's environment stays out of the workers but for what the
# interpreter may need to start.
_KEPT_ENVIRONMENT: Final = ("LD_LIBRARY_PATH",)
# A request id is the sender's pid shifted by this many bits plus a count:
# ids of different processes never meet (a pid is below 2**22).
_PID_SHIFT: Final = 40
# Set in the environment of the worker server (and so of its workers): a
# pool made there starts nothing (see `inside_a_worker_process`).
_WORKER_PROCESS: Final = "ZARVO_CORE_WORKER_PROCESS"


def inside_a_worker_process() -> bool:
    """Whether this process is a pool's worker server or one of its
    workers, or was started by one."""
    return os.environ.get(_WORKER_PROCESS) == "1"


def process_ids(pid: int) -> itertools.count[int]:
    """The request ids of the process `pid`, from 1 up."""
    return itertools.count((pid << _PID_SHIFT) + 1)


# The names a CPython interpreter's program goes by: python, python3,
# python3.12, python3.13t, python3.11-dbg ...
_INTERPRETER_NAME: Final = re.compile(r"python(\d+(\.\d+)?)?[a-z]*(-dbg)?")


def _runnable(path: str) -> bool:
    return os.path.isfile(path) and os.access(path, os.X_OK)


def find_interpreter() -> str:
    """The Python interpreter to run the worker server: `sys.executable`
    when it is one, else `pythonX.Y` (this version) in the `bin` directory
    of this Python's prefix or base prefix. Raises `RuntimeError` saying
    what to set when there is none."""
    executable = sys.executable
    if executable and _INTERPRETER_NAME.fullmatch(os.path.basename(executable)) and _runnable(executable):
        return executable
    version = f"{sys.version_info.major}.{sys.version_info.minor}"
    places = list(dict.fromkeys(os.path.join(prefix, "bin") for prefix in (sys.exec_prefix, sys.base_exec_prefix)))
    for place in places:
        for name in (f"python{version}", f"python{sys.version_info.major}", "python"):
            candidate = os.path.join(place, name)
            if _runnable(candidate):
                return candidate
    raise RuntimeError(f"the worker server needs a Python {version} interpreter to run: sys.executable "
                       f"({executable!r}) is not one, and there is none in {' or '.join(places)}; pass its path "
                       "as the argument 'interpreter'")


def _describe_exit(code: int | None) -> str:
    if code is None:
        return ""
    if code < 0:
        try:
            return f" of {signal.Signals(-code).name}"
        except ValueError:
            return f" of signal {-code}"
    return f" with exit status {code}"


def forsake(end: _socket.socket) -> None:
    """Puts, in place of the descriptor of `end`, one end of a pair whose
    other end is closed: whoever waits on its number (a call copied by a
    fork, watched by its event loop) finds it ended, and the number stays
    taken until its caller closes it."""
    try:
        fd = end.fileno()
        if fd < 0:
            return
        dead, other = socket.socketpair()
        other.close()
        os.dup2(dead.fileno(), fd)
        dead.close()
    except OSError:
        pass


# -- the worker server, seen from the pool -------------------------------------------

class _ServerGone(Exception):
    """The worker server did not answer: it died, or hangs."""


class _Server:
    """The worker server's process and the pool's end of its control socket."""

    def __init__(self, configuration: tuple[bytes, bytes], interpreter: str) -> None:
        ours, theirs = socket.socketpair(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        setup, setup_theirs = socket.socketpair()
        path = [os.path.abspath(entry) for entry in sys.path if isinstance(entry, str)]
        # An interpreter of another version, or one that can't import the
        # package, says why on the control socket.
        version = f"{sys.version_info.major}.{sys.version_info.minor}"
        code = ("import pickle, socket, sys\n"
                "def refuse(why):\n"
                f"    socket.socket(fileno={theirs.fileno()}).send(pickle.dumps((0, ('start', why)), 2),\n"
                "                                                 socket.MSG_NOSIGNAL)\n"
                "    raise SystemExit(1)\n"
                f"if '%d.%d' % sys.version_info[:2] != {version!r}:\n"
                f"    refuse('it runs Python ' + sys.version.split()[0] + ', not {version}')\n"
                f"sys.path[:] = {path!r}\n"
                "try:\n"
                "    from zarvo_core._worker_server import serve\n"
                "except BaseException as error:\n"
                "    refuse('it can not import the package: ' + type(error).__name__ + ': ' + str(error)[:500])\n"
                f"serve({theirs.fileno()}, {setup_theirs.fileno()})")
        environment = {name: os.environ[name] for name in _KEPT_ENVIRONMENT if name in os.environ}
        environment[_WORKER_PROCESS] = "1"
        try:
            self.process = subprocess.Popen(
                [interpreter, "-I", "-c", code], pass_fds=[theirs.fileno(), setup_theirs.fileno()],
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd="/",
                env=environment, start_new_session=True)
        except BaseException:
            ours.close()
            setup.close()
            raise
        finally:
            theirs.close()
            setup_theirs.close()
        ours.setblocking(False)
        self.control = ours
        self.lock = TurnLock()
        self._bound = _CONTROL_SECONDS  # how long an answer may take
        self.ids = process_ids(os.getpid())
        self.gone = False
        self.failure: tuple[str, str] | None = None
        # The whole start, the configuration sent and the answer read, has
        # one bound; a server that does not answer within it is killed.
        deadline = time.monotonic() + _START_SECONDS
        try:
            with setup:
                try:
                    setup.setblocking(False)
                    for part in configuration:
                        _wire.send_frame(setup, 0, part, deadline)
                except (OSError, _wire.Timeout) as error:
                    if callers_own(error):
                        raise
                    # The server stopped reading: its answer says why.
            self._bound = max(deadline - time.monotonic(), 0.001)
            try:
                answer, _ = self._answer(0)
            except _ServerGone:
                if self._end(deadline):
                    answer = ("start", f"it did not answer within {_START_SECONDS:g} s")
                else:
                    answer = ("start", f"it ended before it was ready{_describe_exit(self._exit_code())}")
            self._bound = _CONTROL_SECONDS
        except BaseException:
            self.close()
            raise
        if answer is not None:
            self.failure = answer  # type: ignore[assignment]

    def alive(self) -> bool:
        return not self.gone and self._exit_code() is None

    def _exit_code(self, block: bool = False) -> int | None:
        """The server's exit code once it has ended (reaped here, without
        `Popen.poll`, whose lock an asynchronous exception can leave held)."""
        process = self.process
        if process.returncode is None:
            try:
                pid, status = os.waitpid(process.pid, 0 if block else os.WNOHANG)
            except ChildProcessError:  # another thread reaped it
                return process.returncode if process.returncode is not None else -1
            if pid:
                process.returncode = os.waitstatus_to_exitcode(status)
        return process.returncode

    def _answer(self, request_id: int) -> tuple[object, Any]:
        """The answer to `request_id`, and the socket it carries (None
        when it carries none), an object from the moment it is received:
        an exception a signal handler raises anywhere leaves no descriptor
        behind. Answers to requests that were given up (an exception cut
        their wait short) are passed over, and their sockets with them.
        Read with the lock held (or before the server is shared);
        `_ServerGone` once the server has ended, or past its bound. The wait
        is `_waits.ready`'s, and the receive never waits."""
        try:
            deadline = time.monotonic() + self._bound
            while True:
                try:
                    fd = self.control.fileno()
                    if not ready(fd, False, min(max(deadline - time.monotonic(), 0.0), _WATCH_SECONDS)):
                        raise TimeoutError
                    data, end = _receive_socket(fd, 1 << 12, 0.0)
                except TimeoutError as error:
                    # A signal handler's own exception may be a TimeoutError
                    # too: it is the caller's, never a look at the server.
                    if callers_own(error):
                        raise
                    if self._exit_code() is None:
                        if time.monotonic() < deadline:
                            continue
                        raise
                    # It ended. What it sent before it ended is in the
                    # socket by now (it may have come since the look above);
                    # nothing more will come, though a copy of its end held
                    # elsewhere keeps the socket open.
                    try:
                        data, end = _receive_socket(fd, 1 << 12, 0.0)
                    except TimeoutError as error:
                        if callers_own(error):
                            raise
                        data, end = b"", None
                if not data:
                    raise _ServerGone
                answered, answer = pickle.loads(data)
                if answered == request_id:
                    return answer, end
                if end is not None:
                    end.close()
        except OSError as error:
            if callers_own(error):
                raise
            self.gone = True
            raise _ServerGone from None
        except _ServerGone:
            self.gone = True
            raise

    def request(self, operation: str, argument: object = None) -> Any:
        turn = Turn()
        try:
            self.lock.acquire(turn)
            answer, end = self._answer(self._send(operation, argument))
        finally:
            turn.done = True
            self.lock.release(turn)
        if end is not None:
            end.close()
        return answer

    def _send(self, operation: str, argument: object) -> int:
        """Sends a request (the lock held); its id."""
        request_id = next(self.ids)
        data = pickle.dumps((request_id, operation, argument))
        deadline = time.monotonic() + _CONTROL_SECONDS
        try:
            while True:
                try:
                    self.control.send(data, socket.MSG_NOSIGNAL)
                    break
                except BlockingIOError:
                    if not ready(self.control.fileno(), True, max(deadline - time.monotonic(), 0.0)):
                        raise TimeoutError from None
        except OSError as error:
            if callers_own(error):
                raise
            self.gone = True
            raise _ServerGone from None
        return request_id

    def tell(self, operation: str, argument: object = None) -> None:
        """A request the server does not answer ("stop"): nothing waits for
        it, and a server that is gone is left to the next request to find."""
        turn = Turn()
        try:
            self.lock.acquire(turn)
            self._send(operation, argument)
        except _ServerGone:
            pass
        finally:
            turn.done = True
            self.lock.release(turn)

    def fork(self, spares: int = 0) -> tuple[int, int, _wire.Connection]:
        """A new worker: its pid, its serial and the pool's end of its socket.
        The server keeps `spares` more forked ahead, and hands them out first.

        The worker is claimed ("keep") once its socket is this process's
        object, which closes it whatever becomes of the caller; the server
        stops a worker it handed out that was not claimed before the next
        request: an exception cut that caller short while the end was a bare
        descriptor."""
        turn = Turn()
        try:
            self.lock.acquire(turn)
            answer, end = self._answer(self._send("fork", spares))
            if type(answer) is not tuple or len(answer) != 2 or not all(type(part) is int for part in answer) \
                    or end is None:
                if end is not None:
                    end.close()
                self.gone = True
                raise _ServerGone
            pid, serial = answer
            self._send("keep", serial)
        finally:
            turn.done = True
            self.lock.release(turn)
        return pid, serial, _wire.Connection(end)

    def close(self) -> None:
        """Ends the server (it kills and reaps its workers) and waits for it,
        a few seconds at most. The shutdown ends the wait of a thread that
        reads the socket; the descriptor is closed once that thread has let
        go of the lock (or, should it not within the bound, with the
        object)."""
        self.gone = True
        try:
            self.control.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        turn = Turn()
        try:
            if self.lock.acquire(turn, _CLOSE_SECONDS):
                self.control.close()
        finally:
            turn.done = True
            self.lock.release(turn)
        self._end(time.monotonic() + _CLOSE_SECONDS)

    def _end(self, deadline: float) -> bool:
        """Waits for the server to end until `deadline`, then kills it;
        whether it had to be killed. It is reaped either way."""
        step = 0.001
        while self._exit_code() is None:
            if time.monotonic() > deadline:
                try:
                    os.kill(self.process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                self._exit_code(block=True)
                return True
            pause(step)
            step = min(step * 2, 0.05)
        return False

    def abandon(self) -> None:
        """In a forked child: lets go of the parent's server untouched. A
        copied call may wait on the control socket (it holds the lock): it
        finds a dead one in its place, and the socket goes with the object."""
        self.gone = True
        if self.lock.held():
            forsake(self.control)
        else:
            self.control.close()
