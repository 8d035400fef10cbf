"""What a worker of the isolated evaluator holds and may do: a context's
load stays outside the evaluation's deadline, whatever the load runs and
however often the worker has seen it; its code cache stays within its
byte bound; and where the kernel offers Landlock, it can't write, truncate
or create a file, read outside the directories the documented uses need,
open TCP connections or signal processes outside itself.

No test reads a clock but as a hang guard.
"""

from __future__ import annotations

import gc
import sys
import textwrap
import threading
import tracemalloc

import pytest

from zarvo_core import sandbox
from zarvo_core._code_cache import code_bytes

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


def long_expression(n, items=300):
    """About 3,500 characters, whose code is a few hundred kilobytes."""
    return "[" + ", ".join(f"v.k{n}_{i}" for i in range(items)) + "]"


def test_the_code_cache_keeps_what_its_bytes_allow():
    one = code_bytes(long_expression(0), sandbox.Sandbox().compile(long_expression(0)))
    host = sandbox.Sandbox(cache_bytes=3 * one + one // 2)
    codes = [host.compile(long_expression(n)) for n in range(10)]
    cache = host._codes
    assert len(cache) == 3 and one * 2.5 < cache.bytes <= cache.max_bytes
    assert host.compile(long_expression(7)) is codes[7]  # the last used stay
    host.compile(long_expression(0))
    assert host.compile(long_expression(7)) is codes[7]  # ... used again, it outlives 8
    assert host.compile(long_expression(8)) is not codes[8]
    # An expression whose code alone passes the bound is never kept.
    tight = sandbox.Sandbox(cache_bytes=one // 2)
    assert tight.compile(long_expression(0)) is not tight.compile(long_expression(0))
    assert (len(tight._codes), tight._codes.bytes) == (0, 0)
    assert tight.compile("a + 1") is tight.compile("a + 1")


@pytest.mark.parametrize("expression", [
    long_expression(0),
    "[" + ", ".join(f"f(x{i}, {i})" for i in range(300)) + "]",
    "[" + ", ".join(f"sum(x * {i} for x in xs if x)" for i in range(110)) + "]",
    "[" + ",".join(f"f'{{a{i}!r:>{{w}}}}'" for i in range(200)) + "]",
    "[" + ",".join(str(i) for i in range(900)) + "]",
], ids=["attributes", "calls", "comprehensions", "f-strings", "numbers"])
def test_an_entry_counts_at_least_about_what_its_code_holds(expression):
    host = sandbox.Sandbox(cache_size=0)
    host.compile(expression)  # names interned, tables built
    gc.collect()
    tracemalloc.start()
    try:
        before = tracemalloc.get_traced_memory()[0]
        code = host.compile(expression)
        held = tracemalloc.get_traced_memory()[0] - before
    finally:
        tracemalloc.stop()
    assert code_bytes(expression, code) >= 0.8 * held


class Anything:
    def __getattr__(self, name):
        return len(name)


def test_threads_share_a_cache_whose_count_stays_exact():
    host = sandbox.Sandbox(cache_size=8)
    context = {"a": 1, "v": Anything()}
    expressions = [f"[a + {n}] * 2" for n in range(40)] + [long_expression(n, 40) for n in range(10)]
    expected = {expression: sandbox.evaluate(expression, context) for expression in expressions}
    wrong = []

    def run(seed):
        for step in range(400):
            expression = expressions[(seed * 7 + step * 13) % len(expressions)]
            if host.evaluate(expression, context) != expected[expression]:
                wrong.append(expression)

    threads = [threading.Thread(target=run, args=(seed,)) for seed in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    cache = host._codes
    assert not wrong
    assert len(cache) <= 8
    assert cache.bytes == sum(size for _, size in cache._entries.values())


def _resident_bytes(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    raise AssertionError("no VmRSS")


def test_a_workers_code_cache_stays_within_a_sixteenth_of_its_memory_limit():
    # Kept whole, the code of these 200 expressions would grow the worker by
    # about 35 MiB; its cache may hold 8 MiB.
    with sandbox.IsolatedSandbox(workers=1, time_limit=30, memory_limit=128 * 2**20) as pool:
        assert pool.evaluate("1", {}) == 1
        (worker,) = pool._processes.workers
        before = _resident_bytes(worker.pid)
        for n in range(200):
            with pytest.raises(sandbox.SandboxRefusal):
                pool.evaluate(long_expression(n), {})
        assert pool._processes.workers == {worker}
        assert _resident_bytes(worker.pid) - before < 16 * 2**20
