"""The isolated evaluator in hosts whose own process settings differ from an
interpreter's defaults: SIGPIPE at its default action (as command-line
tools and some embedding hosts set it), and a host on a terminal.

No test reads a clock but as a hang guard, far above the time expected.
"""

from __future__ import annotations

import os
import pty
import select
import signal
import subprocess
import sys
import textwrap
import time

import pytest

from test_sandbox_isolated import _alive
from test_sandbox_isolated_server import HANG_GUARD, _wait_until

# Preloaded in the worker server, so in every worker: each makes a worker
# end after its first answer, before it reads the next request.
ENDINGS = {
    "exits after answering": """
        import os
        from zarvo_core import _worker

        _honest_header = _worker._Reader.header
        _served = []


        def _header(self):
            if _served:
                os._exit(0)
            _served.append(1)
            return _honest_header(self)


        _worker._Reader.header = _header
    """,
    # An honest worker that retires once its CPU time might not cover
    # another evaluation: here, after every one.
    "retires at its CPU ceiling": """
        from zarvo_core import _worker

        _worker._CPU_RESERVE_SECONDS = 10.0**9
    """,
}

# The host: SIGPIPE at its default, one worker, and each call made once the
# worker that answered the one before has ended.
SIGPIPE_HOST = """
    import os, signal, sys, time
    from zarvo_core import sandbox

    signal.signal(signal.SIGPIPE, signal.SIG_DFL)

    def alive(pid):
        try:
            with open(f"/proc/{pid}/stat") as stat:
                return stat.read().split(") ")[1][0] != "Z"
        except OSError:
            return False

    with sandbox.IsolatedSandbox(workers=1, preload=[sys.argv[1]], time_limit=60) as pool:
        pids = []
        for n in range(3):
            pids.append(pool.evaluate("pid()", {"pid": os.getpid}))
            give_up = time.monotonic() + 60
            while alive(pids[-1]) and time.monotonic() < give_up:
                time.sleep(0.005)
        print(len(set(pids)))
"""


@pytest.mark.parametrize("ending", ENDINGS)
def test_a_worker_that_ends_never_kills_a_host_whose_sigpipe_is_at_its_default(tmp_path, ending):
    (tmp_path / "worker_ending.py").write_text(textwrap.dedent(ENDINGS[ending]))
    environment = {**os.environ, "PYTHONPATH": os.pathsep.join([str(tmp_path), *sys.path])}
    run = subprocess.run([sys.executable, "-c", textwrap.dedent(SIGPIPE_HOST), "worker_ending"],
                         capture_output=True, text=True, env=environment, timeout=4 * HANG_GUARD)
    assert (run.returncode, run.stdout, run.stderr) == (0, "3\n", "")


# A host on a terminal: its pool's worker's pid, and its server's.
TERMINAL_HOST = """
    import os, sys
    from zarvo_core import sandbox

    pool = sandbox.IsolatedSandbox(workers=1)
    print("pids", pool.evaluate("pid()", {"pid": os.getpid}), pool._processes.server.process.pid, flush=True)
    sys.stdin.readline()
"""


def _read_line(fd, start):
    """The first whole line the terminal shows that starts with `start` (a
    read may end inside a line: its rest comes with a later one)."""
    seen = b""
    give_up = time.monotonic() + HANG_GUARD
    while time.monotonic() < give_up:
        if select.select([fd], [], [], 1.0)[0]:
            seen += os.read(fd, 4096)
            for line in seen.split(b"\n")[:-1]:
                if line.startswith(start):
                    return line.rstrip(b"\r").decode()
    raise AssertionError(f"the host never said {start!r}: {seen!r}")


def _session_and_terminal(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(") ", 1)[1].split()
    return int(fields[3]), int(fields[4])


def test_workers_have_no_terminal_and_end_with_a_host_on_one():
    """A worker in the host's session would share its terminal: read what
    is typed for the host, or stop the host's whole group by reading it
    from the background. The server leads a session of its own, so neither
    it nor a worker has a terminal; and it still ends with the host."""
    host, terminal = pty.fork()
    if host == 0:
        os.execv(sys.executable, [sys.executable, "-c", textwrap.dedent(TERMINAL_HOST)])
    try:
        _, worker, server = _read_line(terminal, b"pids").split()
        worker, server = int(worker), int(server)
        host_session, host_terminal = _session_and_terminal(host)
        assert host_terminal != 0
        assert _session_and_terminal(server) == (server, 0)
        assert _session_and_terminal(worker) == (server, 0)
        assert host_session != server
    finally:
        os.kill(host, signal.SIGKILL)
        os.waitpid(host, 0)
        os.close(terminal)
    _wait_until(lambda: not _alive(server) and not _alive(worker))
