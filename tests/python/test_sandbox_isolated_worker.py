"""What a worker of the isolated evaluator holds and may do: a context's
load stays outside the evaluation's deadline, whatever the load runs and
however often the worker has seen it; its code cache stays within its
byte bound; and where the kernel offers Landlock, it can't write, truncate
or create a file, read outside the directories the documented uses need,
open TCP connections or signal processes outside itself.

No test reads a clock but as a hang guard.
"""

from __future__ import annotations

import datetime
import functools
import gc
import os
import pathlib
import socket
import sys
import textwrap
import threading
import types

import pytest

from zarvo_core import _landlock, sandbox
from zarvo_core._code_cache import code_bytes
from zarvo_core._worker import set_no_new_privileges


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
    # What an entry holds of its own: every object its code reaches that a
    # second compile of the same expression does not share (interned names,
    # small numbers and the like are the process's, not the entry's).
    first, second = host.compile(expression), host.compile(expression)
    shared = {id(part) for part in _reachable(second)}
    held = sum(sys.getsizeof(part) for part in _reachable(first) if id(part) not in shared)
    assert 0.8 * held <= code_bytes(expression, first) <= 4 * held


def _reachable(code):
    """Every object a code object reaches, each once, by what the
    collector and the code's own fields see."""
    seen, parts = {}, [code]
    while parts:
        part = parts.pop()
        if id(part) in seen:
            continue
        seen[id(part)] = part
        parts += gc.get_referents(part)
        if isinstance(part, types.CodeType):
            parts += [getattr(part, name) for name in dir(part) if name.startswith("co_")]
    return [part for part in seen.values() if not callable(part) or isinstance(part, types.CodeType)]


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


def test_a_workers_code_cache_stays_within_a_sixteenth_of_its_memory_limit(helper_module):
    # Kept whole, the code of these 200 expressions would grow the worker by
    # about 35 MiB; its cache may hold 8 MiB. Compiling them takes seconds of
    # CPU under an emulator, past what a worker serves before it retires: the
    # one measured here is given the CPU time to serve them all.
    helper_module("roomy_cpu", """
        from zarvo_core import _worker
        _worker._CPU_GRACE_SECONDS = 3600
    """)
    with sandbox.IsolatedSandbox(workers=1, time_limit=30, memory_limit=128 * 2**20, preload=["roomy_cpu"]) as pool:
        assert pool.evaluate("1", {}) == 1
        (worker,) = pool._processes.workers
        before = _resident_bytes(worker.pid)
        for n in range(200):
            with pytest.raises(sandbox.SandboxRefusal):
                pool.evaluate(long_expression(n), {})
        assert pool._processes.workers == {worker}
        assert _resident_bytes(worker.pid) - before < 16 * 2**20


# -- Landlock -------------------------------------------------------------------------

KERNEL_ABI = _landlock.Landlock().abi


def needs_abi(version):
    return pytest.mark.skipif(KERNEL_ABI < version, reason=f"the kernel offers no Landlock ABI {version}")


def connect_abstract(name):
    """Connects to an abstract Unix socket (run in a worker)."""
    with socket.socket(socket.AF_UNIX) as connected:
        connected.connect(name)
    return True


def lazy_imports():
    """Imports modules when it runs, as many of a host's functions do, and
    uses what they read on first use."""
    import colorsys  # noqa: PLC0415 - the imports at run time are the point
    import datetime  # noqa: PLC0415
    import mimetypes  # noqa: PLC0415
    import zoneinfo  # noqa: PLC0415

    winter = datetime.datetime(2024, 1, 1, tzinfo=zoneinfo.ZoneInfo("Europe/Paris"))
    return colorsys.rgb_to_hsv(1.0, 0.0, 0.0), mimetypes.guess_type("a.html")[0], winter.utcoffset()


@pytest.fixture(scope="module")
def restricted():
    with sandbox.IsolatedSandbox(sandbox.Policy(builtins=sandbox.SAFE_BUILTINS), workers=1, time_limit=30,
                                 memory_limit=256 * 2**20) as pool:
        yield pool


P = functools.partial
# (what, the least ABI that refuses it, the call, given the host's places)
REFUSED = [
    ("write into a file", 1, lambda host: P(os.open, host.data, os.O_WRONLY)),
    ("empty a file as it opens", 1, lambda host: P(os.open, host.data, os.O_WRONLY | os.O_TRUNC)),
    ("empty a file by its path", 3, lambda host: P(os.truncate, host.data, 0)),
    ("create a file", 1, lambda host: P(os.open, host.new, os.O_WRONLY | os.O_CREAT)),
    ("create a directory", 1, lambda host: P(os.mkdir, host.new)),
    ("create a symbolic link", 1, lambda host: P(os.symlink, host.data, host.new)),
    ("create a FIFO", 1, lambda host: P(os.mkfifo, host.new)),
    ("remove a file", 1, lambda host: P(os.remove, host.data)),
    ("rename a file", 1, lambda host: P(os.rename, host.data, host.new)),
    ("read off sys.path", 1, lambda host: pathlib.Path(host.data).read_bytes),
    ("run a program", 1, lambda host: P(os.execv, "/bin/true", ["true"])),
    ("connect over TCP", 4, lambda host: P(socket.create_connection, ("127.0.0.1", host.port))),
    ("listen on a TCP port", 4, lambda host: P(socket.create_server, ("127.0.0.1", 0))),
    ("signal the host", 6, lambda host: P(os.kill, os.getpid(), 0)),
    ("connect to the host's abstract socket", 6, lambda host: P(connect_abstract, host.abstract)),
]


@pytest.mark.parametrize("what, abi, call", [pytest.param(*row, marks=needs_abi(row[1]), id=row[0])
                                             for row in REFUSED])
def test_a_worker_is_refused(restricted, tmp_path, what, abi, call):
    (tmp_path / "data").write_text("kept")  # a file of the host's, off sys.path
    with socket.create_server(("127.0.0.1", 0)) as tcp, socket.socket(socket.AF_UNIX) as unix:
        unix.bind(f"\0zarvo-test-{os.getpid()}-{tmp_path.name}")
        unix.listen()
        host = types.SimpleNamespace(data=str(tmp_path / "data"), new=str(tmp_path / "new"),
                                     port=tcp.getsockname()[1], abstract=unix.getsockname())
        with pytest.raises(PermissionError):
            restricted.evaluate("attempt()", {"attempt": call(host)})
    assert os.listdir(tmp_path) == ["data"]
    assert (tmp_path / "data").read_text() == "kept"


@needs_abi(1)
def test_a_restricted_worker_still_imports_and_runs_what_it_is_given(restricted):
    assert restricted.evaluate("f()", {"f": lazy_imports}) == (
        (0.0, 1.0, 1.0), "text/html", datetime.timedelta(hours=1))
    source = pathlib.Path(sandbox.__file__)  # on sys.path
    assert restricted.evaluate("read()[:3]", {"read": source.read_bytes}) == source.read_bytes()[:3]
    # /dev/null is written through the standard streams a worker holds.
    assert restricted.evaluate("[len(random(8)), write(1, b'x')]", {"random": os.urandom, "write": os.write}) == [8, 1]


@pytest.mark.parametrize("version", range(8))
def test_each_abi_version_has_a_ruleset_the_kernel_takes_and_applies(version, tmp_path):
    if KERNEL_ABI < version:
        pytest.skip(f"the kernel offers no Landlock ABI {version}")
    landlock = _landlock.Landlock()
    landlock.abi = version  # as a kernel of that version reports it
    restriction = _landlock.worker_restriction(landlock, _landlock.readable_paths())
    if version == 0:
        assert restriction is None  # no Landlock: a worker keeps its other limits only
        return
    # Nothing was dropped: the kernel took the struct and every rule.
    assert restriction.fs == (0x1FFF, 0x3FFF, 0x7FFF, 0x7FFF, 0xFFFF, 0xFFFF, 0xFFFF)[version - 1]
    assert (restriction.net, restriction.scopes) == ((3 if version >= 4 else 0), (3 if version >= 6 else 0))
    (tmp_path / "data").write_text("kept")
    child = os.fork()
    if child == 0:
        refused = 0
        try:
            set_no_new_privileges()
            if landlock.restrict_self(restriction.fd):
                for attempt in (P(os.open, tmp_path / "new", os.O_WRONLY | os.O_CREAT),
                                P(os.open, tmp_path / "data", os.O_RDONLY)):
                    try:
                        attempt()
                    except PermissionError:
                        refused += 1
        finally:
            os._exit(refused)
    os.close(restriction.fd)
    _, status = os.waitpid(child, 0)
    assert os.waitstatus_to_exitcode(status) == 2


def test_projects_installed_as_editable_stay_readable(tmp_path):
    # An editable install's finder imports from the project, off sys.path:
    # the project is found through the URL its metadata records.
    site = tmp_path / "site-packages"
    project = tmp_path / "my project"
    for name, described in [("editable-1.0", '{"url": "file://%s", "dir_info": {"editable": true}}'
                              % str(project).replace(" ", "%20")),
                             ("wheel-1.0", '{"url": "https://example.org/wheel.whl", "archive_info": {}}'),
                             ("local-1.0", '{"url": "file:///elsewhere", "dir_info": {}}'),
                             ("broken-1.0", '{"url": ')]:
        (site / f"{name}.dist-info").mkdir(parents=True)
        (site / f"{name}.dist-info" / "direct_url.json").write_text(described)
    assert _landlock._editable_projects([str(site), str(tmp_path / "missing")]) == {str(project)}
