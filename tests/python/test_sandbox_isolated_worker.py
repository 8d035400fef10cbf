"""What a worker of the isolated evaluator holds and may do: a context's
load stays outside the evaluation's deadline, whatever the load runs and
however often the worker has seen it; its code cache stays within its
byte bound; and where the kernel offers Landlock, it can't write, truncate
or create a file, read outside the directories the documented uses need,
open TCP connections or signal processes outside itself.

No test reads a clock but as a hang guard.
"""

from __future__ import annotations

import sys
import textwrap

import pytest

from zarvo_core import sandbox

LIMITS = {"time_limit": 0.2, "memory_limit": 256 * 2**20}


@pytest.fixture
def helper_module(tmp_path, monkeypatch):
    """A module of the host's, on `sys.path`, that no worker server imported
    before its pool was made."""

    def make(name, source):
        (tmp_path / f"{name}.py").write_text(textwrap.dedent(source))
        monkeypatch.syspath_prepend(str(tmp_path))
        monkeypatch.delitem(sys.modules, name, raising=False)
        return __import__(name)

    return make


SLOW_LOADS = '''
    import time

    def spin(seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            pass
        return seconds

    class Spins:
        """Loads by running Python for a while."""
        def __reduce__(self):
            return spin, (0.5,)

    class Sleeps:
        """Loads by waiting in C for a while."""
        def __reduce__(self):
            return time.sleep, (0.5,)
'''


def test_a_slow_load_is_outside_the_deadline_on_every_request(helper_module):
    slow = helper_module("slow_loads", SLOW_LOADS)
    with sandbox.IsolatedSandbox(workers=1, **LIMITS) as pool:
        # The first load imports the module; the later ones, in the same
        # worker, find it imported.
        served_by = set()
        for _ in range(3):
            assert pool.evaluate("x", {"x": slow.Spins()}) == 0.5
            assert pool.evaluate("x", {"x": slow.Sleeps()}) is None
            served_by |= {worker.pid for worker in pool._processes.workers}
        assert len(served_by) == 1
        with pytest.raises(sandbox.WorkerFailure) as caught:
            pool.evaluate("spin(0.5)", {"spin": slow.spin})
        assert caught.value.cause == "time"
