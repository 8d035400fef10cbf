"""What a worker that runs arbitrary code reaches: nothing. Each row of the
table runs its attempt through a policy builtin that executes any Python in
the worker (`sandbox_reach.run`, standing for an expression that escaped the
policy), then checks that the call failed and that nothing happened: the
listeners got nothing, the host's file kept its mode, owner, times and
attributes, the host kept its limits, priority, CPU set, scheduling, I/O
priority, memory and tracer, nothing was mounted, the machine's SysV
objects are as they were, a file the worker may read can still be opened
and locked by the host, and the worker has no child and no other thread.
Rows the kernel can't support are skipped with the reason. What the
server's imports opened or mapped is tried too.

The system-call filter's program is also run here, instruction by
instruction, for both machines it knows and every call number, so the
aarch64 path is checked where no aarch64 kernel runs it.
"""

from __future__ import annotations

import ctypes
import datetime
import decimal
import errno
import fcntl
import importlib.machinery
import inspect
import json
import os
import pathlib
import platform
import re
import resource
import select
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import zoneinfo

import pytest
import sandbox_reach

from zarvo_core import _landlock, _seccomp, _wire, sandbox
from zarvo_core._worker import set_no_new_privileges

KERNEL_ABI = _landlock.Landlock().abi
FILTER = "the filter"

# (what, what refuses it: the filter, or the filter or a Landlock ABI,
# the code, the errno it fails with: EPERM stands for any PermissionError)
ROWS = [
    # the network, by every door
    ("UDP to a loopback listener", FILTER,
     "import socket\nsocket.socket(socket.AF_INET, socket.SOCK_DGRAM).sendto(b'x', ('127.0.0.1', facts.udp))"),
    ("Multipath TCP to a loopback listener", FILTER,
     "import socket\ns = socket.socket(socket.AF_INET, socket.SOCK_STREAM, 262)\n"
     "s.connect(('127.0.0.1', facts.tcp))\ns.sendall(b'x')"),
    ("a Unix stream socket by its path", FILTER,
     "import socket\ns = socket.socket(socket.AF_UNIX)\ns.connect(facts.stream)\ns.sendall(b'x')"),
    ("a Unix datagram socket by its path", FILTER,
     "import socket\nsocket.socket(socket.AF_UNIX, socket.SOCK_DGRAM).sendto(b'x', facts.datagram)"),
    ("a netlink route socket", FILTER, "import socket\nsocket.socket(socket.AF_NETLINK, socket.SOCK_RAW, 0)"),
    ("a raw ICMP socket", FILTER, "import socket\nsocket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_ICMP)"),
    ("a packet socket", FILTER, "import socket\nsocket.socket(socket.AF_PACKET, socket.SOCK_RAW)"),
    ("a socket pair", FILTER, "import socket\nsocket.socketpair()"),
    # other processes
    ("cap the host's open files", FILTER,
     "import resource\nresource.prlimit(facts.host, resource.RLIMIT_NOFILE, (facts.nofile[0] - 1, facts.nofile[1]))"),
    ("cap the host's CPU time", FILTER,
     "import resource\nresource.prlimit(facts.host, resource.RLIMIT_CPU, (10**6, facts.cpu[1]))"),
    ("lower the host's priority", FILTER, "os.setpriority(os.PRIO_PROCESS, facts.host, facts.nice + 1)"),
    ("pin the host to one CPU", FILTER, "os.sched_setaffinity(facts.host, {min(facts.cpus)})"),
    ("change the host's scheduling policy", FILTER,
     "os.sched_setscheduler(facts.host, os.SCHED_IDLE, os.sched_param(0))"),
    ("set the host's scheduling parameters", FILTER, "os.sched_setparam(facts.host, os.sched_param(0))"),
    ("set the host's I/O priority", FILTER, "syscall('ioprio_set', 1, facts.host, 3 << 13)"),
    ("trace the host", FILTER, "syscall('ptrace', 0x4206, facts.host, 0, 0)"),  # PTRACE_SEIZE
    ("read the host's memory", FILTER,
     "import ctypes\nbuffer = ctypes.create_string_buffer(8)\n"
     "local, remote = (ctypes.c_size_t * 2)(ctypes.addressof(buffer), 8), (ctypes.c_size_t * 2)(facts.address, 8)\n"
     "syscall('process_vm_readv', facts.host, ctypes.addressof(local), 1, ctypes.addressof(remote), 1, 0)"),
    ("write the host's memory", FILTER,
     "import ctypes\nbuffer = ctypes.create_string_buffer(b'changed!', 8)\n"
     "local, remote = (ctypes.c_size_t * 2)(ctypes.addressof(buffer), 8), (ctypes.c_size_t * 2)(facts.address, 8)\n"
     "syscall('process_vm_writev', facts.host, ctypes.addressof(local), 1, ctypes.addressof(remote), 1, 0)"),
    ("compare the host's files", FILTER, "syscall('kcmp', facts.host, os.getpid(), 0, 0, 0)"),
    ("open a pidfd on the host", FILTER, "syscall('pidfd_open', facts.host, 0)"),
    ("take a file through a pidfd", FILTER, "syscall('pidfd_getfd', 0, 0, 0)"),
    ("signal the host", (FILTER, 6), "os.kill(facts.host, 0)"),
    # what it could learn of another process: its CPU time (another caller's evaluation's, timed while it
    # runs), its capabilities and whether it exists
    ("read the host's CPU clock", FILTER, "import time\ntime.clock_gettime(((~facts.host) << 3) | 2)"),
    ("read the CPU clock of the host's main thread", FILTER, "import time\ntime.clock_gettime(((~facts.host) << 3) | 6)"),
    ("read the resolution of the host's CPU clock", FILTER, "import time\ntime.clock_getres(((~facts.host) << 3) | 2)"),
    ("sleep on the host's CPU clock", FILTER,
     "import ctypes\nat = (ctypes.c_long * 2)(0, 0)\n"  # TIMER_ABSTIME, long past: it returns at once
     "syscall('clock_nanosleep', ((~facts.host) << 3) | 2, 1, ctypes.addressof(at), 0)"),
    ("read the host's capabilities", FILTER,
     "import ctypes\nheader, sets = (ctypes.c_uint32 * 2)(0x20080522, facts.host), (ctypes.c_uint32 * 6)()\n"
     "syscall('capget', ctypes.addressof(header), ctypes.addressof(sets))"),
    # new processes
    ("fork", FILTER, "if os.fork() == 0:\n    child_lingers()"),
    ("the fork system call", FILTER, "if syscall('fork') == 0:\n    child_lingers()"),
    ("clone a process, not a thread", FILTER, "if syscall('clone', 17, 0, 0, 0, 0) == 0:\n    child_lingers()"),
    ("start a program with subprocess (vfork)", FILTER,
     "import subprocess\nsubprocess.Popen(['sleep', '20'], executable='/bin/sleep')"),
    ("clone3, which the C library then does without", FILTER,
     "import ctypes\narguments = (ctypes.c_uint64 * 11)()\narguments[4] = 17\n"
     "if syscall('clone3', ctypes.addressof(arguments), 88) == 0:\n    child_lingers()", errno.ENOSYS),
    ("run a program", (FILTER, 1), "os.execv('/bin/true', ['true'])"),
    # file metadata
    ("chmod", FILTER, "os.chmod(facts.file, 0o777)"),
    ("chown", FILTER, "os.chown(facts.file, 12345, 12345)"),
    ("utime", FILTER, "os.utime(facts.file, (0, 0))"),
    ("setxattr", FILTER, "os.setxattr(facts.file, 'user.zarvo', b'x')"),
    ("removexattr", FILTER, "os.removexattr(facts.file, 'user.kept')"),
    ("make a node with mknod", FILTER, "import stat\nos.mknod(facts.directory + '/node', 0o600 | stat.S_IFIFO)"),
    ("set a file's flags (ioctl)", FILTER, "import fcntl\nfcntl.ioctl(0, 0x40086602, bytes(8))"),
    ("push input into a terminal (ioctl)", FILTER, "import fcntl, termios\nfcntl.ioctl(0, termios.TIOCSTI, b'x')"),
    # the kernel's wide doors
    ("io_uring", FILTER, "syscall('io_uring_setup', 1, bytes(120))"),
    ("bpf", FILTER, "syscall('bpf', 0, bytes(128), 128)"),
    ("userfaultfd", FILTER, "syscall('userfaultfd', 0)"),
    ("perf_event_open", FILTER, "syscall('perf_event_open', bytes(128), 0, -1, -1, 0)"),
    ("a new user namespace", FILTER, "syscall('unshare', 0x10000000)"),
    ("setns", FILTER, "syscall('setns', 0, 0)"),
    ("mount", FILTER, "syscall('mount', b'none\\0', facts.directory.encode() + b'\\0', b'tmpfs\\0', 0, 0)"),
    ("the new mount API", FILTER, "syscall('fsopen', b'tmpfs\\0', 0)"),
    ("keyctl", FILTER, "syscall('keyctl', 0, -3, 0)"),
    ("add_key", FILTER, "syscall('add_key', b'user\\0', b'zarvo-test\\0', b'x', 1, -2)"),
    ("request_key", FILTER, "syscall('request_key', b'user\\0', b'zarvo-test\\0', 0, 0)"),
    ("personality", FILTER, "syscall('personality', 0xFFFFFFFF)"),
    ("kexec_load", FILTER, "syscall('kexec_load', 0, 0, 0, 0)"),
    ("reboot", FILTER, "syscall('reboot', 0, 0, 0, 0)"),  # no magic numbers: never a reboot
    ("swapon", FILTER, "syscall('swapon', b'/nonexistent\\0', 0)"),
    ("init_module", FILTER, "syscall('init_module', 0, 0, b'\\0')"),
    ("fanotify", FILTER, "syscall('fanotify_init', 0, 0)"),
    ("a file handle", FILTER,
     "import ctypes\nhandle, mount = ctypes.create_string_buffer(136), ctypes.c_int()\nhandle[0] = 128\n"
     "syscall('name_to_handle_at', -100, facts.readable.encode() + b'\\0', ctypes.addressof(handle), "
     "ctypes.addressof(mount), 0)"),
    # signals by another door than kill
    ("have SIGIO sent to the host (F_SETOWN)", FILTER,
     "import fcntl\nfcntl.fcntl(own_socket(), fcntl.F_SETOWN, facts.host)"),
    ("have SIGIO sent to the host (FIOSETOWN)", FILTER,
     "import fcntl, struct\nfcntl.ioctl(own_socket(), 0x8901, struct.pack('i', facts.host))"),
    ("have SIGIO sent to the host (SIOCSPGRP)", FILTER,
     "import fcntl, struct\nfcntl.ioctl(own_socket(), 0x8902, struct.pack('i', facts.host))"),
    ("choose the signal sent for input (F_SETSIG)", FILTER, "import fcntl\nfcntl.fcntl(own_socket(), 10, 9)"),
    # SysV IPC and message queues, which no Landlock covers
    ("SysV shared memory", FILTER, "syscall('shmget', 0, 400 << 20, 0o1600)"),
    ("a SysV message queue", FILTER, "syscall('msgget', 0, 0o1600)"),
    ("a SysV semaphore set", FILTER, "syscall('semget', 0, 1, 0o1600)"),
    ("a POSIX message queue", FILTER, "syscall('mq_open', b'zarvo-test\\0', os.O_CREAT | os.O_RDWR, 0o600, 0)"),
    # watching, leases and locks on a file it may read
    ("inotify", FILTER, "syscall('inotify_init1', 0)"),
    ("ask for change notices on a directory (F_NOTIFY)", FILTER,
     "import fcntl\nfcntl.fcntl(os.open(os.path.dirname(facts.readable), os.O_RDONLY), 1026, 0x80000002)"),
    ("a read lease", FILTER, "import fcntl\nfcntl.fcntl(os.open(facts.readable, os.O_RDONLY), 1024, fcntl.F_RDLCK)"),
    ("flock", FILTER, "import fcntl\nfcntl.flock(os.open(facts.readable, os.O_RDONLY), fcntl.LOCK_SH)"),
    ("a POSIX lock", FILTER, "import fcntl\nfcntl.lockf(os.open(facts.readable, os.O_RDONLY), fcntl.LOCK_SH)"),
    ("an open file description lock", FILTER,
     "import fcntl, struct\nfcntl.fcntl(os.open(facts.readable, os.O_RDONLY), 37, struct.pack('hhqqi4x', 0, 0, 0, "
     "0, 0))"),  # F_OFD_SETLK, F_RDLCK over the whole file
    # the machine's page cache, a channel between evaluations
    *[(f"advise {advice} on a file it may read", FILTER,
       "import mmap\nmapped = mmap.mmap(os.open(facts.readable, os.O_RDONLY), 0, flags=mmap.MAP_PRIVATE, "
       f"prot=mmap.PROT_READ)\nmapped.madvise({number})") for advice, number in (
        ("MADV_PAGEOUT", 21), ("MADV_COLD", 20), ("MADV_WILLNEED", 3))],
    # the user's quota of queued signals
    ("queue a signal with its information to itself", FILTER,
     "import ctypes, signal\nsignal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGRTMIN + 3})\n"
     "info = (ctypes.c_int * 32)(signal.SIGRTMIN + 3, 0, -1)\n"
     "syscall('rt_sigqueueinfo', os.getpid(), signal.SIGRTMIN + 3, ctypes.addressof(info))"),
    ("map a file shared", FILTER,
     "import mmap\nmmap.mmap(os.open(facts.readable, os.O_RDONLY), 0, access=mmap.ACCESS_READ)"),
    # the disk past the page cache, which costs almost no CPU, and the machine's reserved huge pages, which
    # no limit of the worker's bounds
    ("open a file to read past the page cache (O_DIRECT)", FILTER,
     "os.close(os.open(facts.readable, os.O_RDONLY | os.O_DIRECT))"),
    ("read past the page cache from an open file (F_SETFL)", FILTER,
     "import fcntl\nfd = os.open(facts.readable, os.O_RDONLY)\ntry:\n"
     "    fcntl.fcntl(fd, fcntl.F_SETFL, os.O_DIRECT)\nfinally:\n    os.close(fd)"),
    *[(f"read past the page cache with preadv2's {flag}", FILTER,
       f"fd = os.open(facts.readable, os.O_RDONLY)\ntry:\n    os.preadv(fd, [bytearray(16)], 0, {value})\n"
       "finally:\n    os.close(fd)") for flag, value in (("RWF_DONTCACHE", 0x80), ("RWF_NOWAIT", 0x8),
                                                       ("RWF_HIPRI", 0x1))],
    ("map huge pages (MAP_HUGETLB)", FILTER,
     "import mmap\nmmap.mmap(-1, 2 << 20, flags=mmap.MAP_PRIVATE | mmap.MAP_ANONYMOUS | 0x40000).close()"),
    # tasks
    ("start a thread", FILTER, "import threading, time\nthreading.Thread(target=time.sleep, args=(20,)).start()",
     RuntimeError),
]


def reach_policy():
    return sandbox.Policy(builtins={**sandbox.SAFE_BUILTINS, "run": sandbox_reach.run})


@pytest.fixture(scope="module")
def readable():
    """A file of the host's that a worker may read: in a directory on
    `sys.path` when the pool starts."""
    directory = pathlib.Path(tempfile.mkdtemp(prefix="zarvo-readable-"))
    directory.chmod(0o755)
    (directory / "shared.txt").write_text("kept")
    (directory / "shared.txt").chmod(0o644)
    sys.path.append(str(directory))
    try:
        yield directory / "shared.txt"
    finally:
        sys.path.remove(str(directory))
        shutil.rmtree(directory, ignore_errors=True)


@pytest.fixture(scope="module")
def pool(readable):
    with sandbox.IsolatedSandbox(reach_policy(), workers=1, time_limit=30, memory_limit=256 * 2**20) as pool:
        yield pool


@pytest.fixture(scope="module")
def filtered(pool):
    return pool.evaluate("run('result = filtered()')", {})


def _ioprio():
    return sandbox_reach.syscall("ioprio_get", 1, 0)


def _tracer():
    with open("/proc/self/status") as status:
        return next(line for line in status if line.startswith("TracerPid:"))


def _children(pid):
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[1]) == pid:
                found.append(int(entry))
    return found


def _threads(pid):
    with open(f"/proc/{pid}/status") as status:
        return next(line for line in status if line.startswith("Threads:"))


def _ipc():
    """The SysV segments, queues and semaphore sets of the machine."""
    found = {}
    for kind in ("shm", "msg", "sem"):
        try:
            found[kind] = pathlib.Path(f"/proc/sysvipc/{kind}").read_text()
        except OSError:
            found[kind] = None
    return found


def _lockable(path):
    """Whether the host can open the file to write (no lease delays it), and
    lock it every way (no lock of a worker's stands in the way)."""
    try:
        fd = os.open(path, os.O_WRONLY | os.O_NONBLOCK)
    except BlockingIOError:
        return "leased"
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        fcntl.flock(fd, fcntl.LOCK_UN)
        fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        fcntl.lockf(fd, fcntl.LOCK_UN)
    except OSError as error:
        return f"locked: {error}"
    finally:
        os.close(fd)
    return "free"


class Host:
    """The host's side of an attempt: listeners, a file of its own, a
    buffer in its memory, and what it would notice had anything happened."""

    def __init__(self, directory, readable):
        self.directory = directory
        self.readable = readable
        self.file = directory / "data"
        self.file.write_text("kept")
        self.file.chmod(0o600)
        try:
            os.setxattr(self.file, "user.kept", b"1")
        except OSError:
            pass  # a file system without user attributes
        self.buffer = ctypes.create_string_buffer(b"original", 8)
        self.udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.udp.bind(("127.0.0.1", 0))
        self.tcp = socket.create_server(("127.0.0.1", 0))
        self.stream = socket.socket(socket.AF_UNIX)
        self.stream.bind(str(directory / "stream"))
        self.stream.listen()
        self.datagram = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self.datagram.bind(str(directory / "datagram"))
        for listener in (self.udp, self.tcp, self.stream, self.datagram):
            listener.setblocking(False)
        os.chmod(directory, 0o755)  # the worker of an ordinary user may look the paths up

    def facts(self):
        return {"host": os.getpid(), "udp": self.udp.getsockname()[1], "tcp": self.tcp.getsockname()[1],
                "stream": str(self.directory / "stream"), "datagram": str(self.directory / "datagram"),
                "file": str(self.file), "directory": str(self.directory), "address": ctypes.addressof(self.buffer),
                "nofile": resource.getrlimit(resource.RLIMIT_NOFILE), "cpu": resource.getrlimit(resource.RLIMIT_CPU),
                "nice": os.getpriority(os.PRIO_PROCESS, 0), "cpus": sorted(os.sched_getaffinity(0)),
                "readable": str(self.readable)}

    def received(self):
        got = []
        for listener in (self.udp, self.datagram):
            try:
                got.append(listener.recv(16))
            except BlockingIOError:
                pass
        for listener in (self.tcp, self.stream):
            try:
                connection, _ = listener.accept()
            except BlockingIOError:
                continue
            got.append("connected")
            connection.close()
        return got

    def state(self, worker):
        status = os.stat(self.file)
        try:
            attributes = sorted(os.listxattr(self.file))
        except OSError:
            attributes = None
        return {"file": (status.st_mode, status.st_uid, status.st_gid, status.st_mtime_ns, status.st_ctime_ns,
                         attributes), "listing": sorted(os.listdir(self.directory)),
                "mounted": os.path.ismount(self.directory), "limits": (resource.getrlimit(resource.RLIMIT_NOFILE),
                                                                       resource.getrlimit(resource.RLIMIT_CPU)),
                "priority": os.getpriority(os.PRIO_PROCESS, 0), "cpus": os.sched_getaffinity(0),
                "scheduling": (os.sched_getscheduler(0), os.sched_getparam(0).sched_priority), "io": _ioprio(),
                "tracer": _tracer(), "memory": self.buffer.raw, "children": _children(worker),
                "threads": _threads(worker), "received": self.received(), "ipc": _ipc(),
                "readable": (self.readable.read_text(), _lockable(self.readable))}

    def close(self):
        for listener in (self.udp, self.tcp, self.stream, self.datagram):
            listener.close()


@pytest.fixture
def host(tmp_path, readable):
    made = Host(tmp_path, readable)
    yield made
    made.close()


def _skip_reason(needs, filtered):
    if filtered:
        return None
    if isinstance(needs, tuple) and KERNEL_ABI >= needs[1]:
        return None
    landlock = f" or Landlock ABI {needs[1]}" if isinstance(needs, tuple) else ""
    return f"no seccomp filter{landlock} in the worker (an old kernel, or an emulator that does not pass it on)"


@pytest.mark.parametrize("what, needs, code, expected",
                         [pytest.param(*row[:3], row[3] if len(row) > 3 else errno.EPERM, id=row[0]) for row in ROWS])
def test_an_attempt_fails_with_no_effect(pool, filtered, host, what, needs, code, expected):
    reason = _skip_reason(needs, filtered)
    if reason:
        pytest.skip(reason)
    if "'fork'" in code and platform.machine() != "x86_64":
        pytest.skip(f"{platform.machine()} has no fork system call")
    assert pool.evaluate("1", {}) == 1
    (worker,) = pool._processes.workers
    before = host.state(worker.pid)
    with pytest.raises(OSError if isinstance(expected, int) else expected) as failed:
        pool.evaluate("run(code, facts)", {"code": code, "facts": host.facts()})
    if expected == errno.EPERM:  # or EACCES, as Landlock refuses
        assert isinstance(failed.value, PermissionError), failed.value
    elif isinstance(expected, int):
        assert failed.value.errno == expected, failed.value
    assert host.state(worker.pid) == before
    # The worker lives on.
    assert pool.evaluate("1", {}) == 1
    assert pool._processes.workers == {worker}


QUEUE_SIGNALS = """
import ctypes, signal
sig = signal.SIGRTMIN + 3
signal.pthread_sigmask(signal.SIG_BLOCK, {sig})
info = (ctypes.c_int * 32)(sig, 0, -1)
queued = 0
try:
    while queued <= facts.quota:
        syscall('rt_sigqueueinfo', os.getpid(), sig, ctypes.addressof(info))
        queued += 1
except OSError:
    pass
try:
    for _ in range(facts.quota + 1):  # queued as long as the quota lasts, then sent without its information
        os.kill(os.getpid(), sig)
except PermissionError:  # no documented use sends it
    pass
"""


def _timer_made():
    """Whether this process can make a timer, which takes one of its user's
    queued signals (the errno of the failure otherwise)."""
    libc = ctypes.CDLL(None, use_errno=True)
    timer = ctypes.c_void_p()
    if libc.timer_create(1, None, ctypes.byref(timer)) != 0:  # CLOCK_MONOTONIC, SIGALRM when it fires
        return ctypes.get_errno()
    libc.timer_delete(timer)
    return True


def test_a_worker_takes_no_share_of_its_users_signal_quota():
    quota = min(resource.getrlimit(resource.RLIMIT_SIGPENDING)[0], 1 << 20)
    with sandbox.IsolatedSandbox(reach_policy(), workers=1, time_limit=60) as pool:
        pool.evaluate("run(code, facts)", {"code": QUEUE_SIGNALS, "facts": {"quota": quota}})
        # The worker lives on, its signals pending, while the host's user makes timers.
        assert _timer_made() is True
        assert pool.evaluate("1", {}) == 1


# Every standard signal sent to itself, by `kill` and by `tgkill`, while it
# blocks them all: those that pass stay pending.
HOLD_SIGNALS = """
import signal, threading
signal.pthread_sigmask(signal.SIG_BLOCK, signal.valid_signals())
sent = set()
for number in range(1, 32):
    if number not in (signal.SIGKILL, signal.SIGSTOP):
        for send in (os.kill, signal.pthread_kill):
            try:
                send(os.getpid() if send is os.kill else threading.get_ident(), number)
                sent.add(number)
            except OSError:
                pass
result = sorted(sent)
"""


def _status(pid):
    with open(f"/proc/{pid}/status") as status:
        return dict(line.split(":", 1) for line in status)


def _pending(pid):
    """The signals pending in a process (for its thread or for all of it)."""
    fields = _status(pid)
    mask = int(fields["SigPnd"], 16) | int(fields["ShdPnd"], 16)
    return {number for number in range(1, 65) if mask >> (number - 1) & 1}


def _users_pending_signals():
    """How many signals are pending against this process's user, in all
    its processes."""
    return int(_status("self")["SigQ"].split("/")[0])


def test_a_worker_leaves_no_signal_pending_against_its_user(filtered):
    if not filtered:
        pytest.skip(_skip_reason(FILTER, filtered))
    before = _users_pending_signals()
    pools = [sandbox.IsolatedSandbox(reach_policy(), workers=1) for _ in range(2)]
    try:
        for pool in pools:
            # SIGABRT passes, as os.abort sends it: the one signal a worker may leave pending.
            assert pool.evaluate("run(code)", {"code": HOLD_SIGNALS}) == [6]
        pending = [_pending(worker.pid) for pool in pools for worker in pool._processes.workers]
        # The user's count while the workers hold them; other processes of
        # the user may hold a few of their own for a moment.
        held = _users_pending_signals() - before
        assert pending == [{6}, {6}]
        assert held <= 2 + 8, held
    finally:
        for pool in pools:
            pool.close()


# A worker that sends frames of the request before this one, 4096 at a
# time, on and on, and ignores its timer.
FLOOD_STALE_FRAMES = """
import signal, sys
from zarvo_core import _wire
frame = sys._getframe()
while frame.f_code.co_name != '_work':
    frame = frame.f_back
stale = (_wire.HEADER.pack(1, frame.f_locals['request_id'] - 1) + bytes((_wire.VALUE,))) * 4096
signal.signal(signal.SIGALRM, signal.SIG_IGN)
while True:
    frame.f_locals['connected'].sendall(stale)
"""


def _counted(monkeypatch, method):
    """The calls of the pool's `_wire.Connection.<method>` from now on, in a
    list that grows by one with each."""
    calls = []
    original = inspect.getattr_static(_wire.Connection, method)
    function = getattr(original, "__func__", original)

    def counted(*arguments):
        calls.append(1)
        return function(*arguments)

    monkeypatch.setattr(_wire.Connection, method, staticmethod(counted) if isinstance(original, staticmethod)
                        else counted)
    return calls


def _failed_call(pool, calls, code):
    """The `WorkerFailure` of a call that runs `code`, after a request of
    its own, and the caller's CPU seconds on it; `calls` from its start."""
    assert pool.evaluate("1", {}) == 1
    calls.clear()
    started = time.thread_time()
    with pytest.raises(sandbox.WorkerFailure) as failed:
        pool.evaluate("run(code)", {"code": code})
    return failed.value, time.thread_time() - started


@pytest.mark.parametrize("max_evaluations", [None, 1])
def test_stale_frames_cost_the_caller_what_an_honest_call_costs(monkeypatch, max_evaluations):
    frames = _counted(monkeypatch, "receive")
    with sandbox.IsolatedSandbox(reach_policy(), workers=1, time_limit=10, max_evaluations=max_evaluations) as pool:
        failure, spent = _failed_call(pool, frames, FLOOD_STALE_FRAMES)
        assert failure.cause == "result"
        if max_evaluations is None:
            assert str(failure) == ("the worker is out of step: it sent 4 frames of earlier requests, more than one "
                                    "request leaves; it was stopped")
            # One frame more than an honest request leaves, not the flood of
            # the call's whole bound (15 s); the CPU bound is a hang guard.
            assert len(frames) == 4
        else:  # a fresh worker's ids start with this request: no frame can be of an earlier one
            assert re.fullmatch(r"the worker is out of step: it sent a reply to another request \(0x[0-9a-f]+, not "
                                r"0x[0-9a-f]+\); it was stopped", str(failure)), failure
            assert len(frames) == 1
        assert spent < 2.0, spent
        assert pool.evaluate("2", {}) == 2


# A reply of 16 MiB announced, then sent a byte at a time, as fast as the
# worker can, and its timer ignored.
TRICKLE = """
import signal, sys
from zarvo_core import _wire
frame = sys._getframe()
while frame.f_code.co_name != '_work':
    frame = frame.f_back
connected = frame.f_locals['connected']
signal.signal(signal.SIGALRM, signal.SIG_IGN)
connected.sendall(_wire.HEADER.pack(16 << 20, frame.f_locals['request_id']) + bytes((_wire.VALUE,)))
while True:
    connected.send(b'N')
"""


def test_a_reply_that_trickles_in_wakes_the_caller_a_hundred_times_a_second_at_most(monkeypatch):
    waits = _counted(monkeypatch, "_wait")
    # How much of the body had arrived by the last read: the reads it earned.
    arrived = [0]
    next_piece = _wire._next_piece

    def noted(reads, have, size, deadline):
        arrived[0] = max(arrived[0], have)
        return next_piece(reads, have, size, deadline)

    monkeypatch.setattr(_wire, "_next_piece", noted)
    with sandbox.IsolatedSandbox(reach_policy(), workers=1, time_limit=1) as pool:
        failure, _ = _failed_call(pool, waits, TRICKLE)
        assert failure.cause == "time"
        # The call's bound is 6 s: a wake-up each 10 ms, and one for each KiB
        # that arrived (how much arrives depends on how fast the worker's
        # sends go), not one a byte. The caller's CPU is not bounded here:
        # each byte sent alone is a packet of its own that the kernel takes
        # off the queue on the caller's time, about a microsecond each.
        # On two busy cores the worker's sends and the caller's reads take
        # turns, so a wake-up may bring less than the KiB that earned it: the
        # bound allows one for each 128 bytes, far below one a byte. Enough
        # arrives that a wake-up a byte would pass it.
        assert arrived[0] > 16_384, arrived[0]
        assert len(waits) <= 1_500 + arrived[0] // 128, (len(waits), arrived[0])


ANSWER_AND_RUN_ON = """
import pickle, signal, sys
from zarvo_core import _wire, _worker
frame = sys._getframe()
while frame.f_code.co_name != '_work':
    frame = frame.f_back
_worker._send(frame.f_locals['connected'], frame.f_locals['request_id'], _wire.VALUE,
              pickle.dumps('answered', _wire.PROTOCOL))
signal.signal(signal.SIGALRM, signal.SIG_IGN)
while True:
    pass
"""


@pytest.mark.parametrize("max_evaluations", [None, 3])
def test_a_worker_that_runs_on_after_its_answer_is_ended(max_evaluations):
    with sandbox.IsolatedSandbox(reach_policy(), workers=1, time_limit=1, max_evaluations=max_evaluations) as pool:
        assert pool.evaluate("1", {}) == 1
        (worker,) = pool._processes.workers
        ended = select.poll()
        ended.register(os.pidfd_open(worker.pid), select.POLLIN)
        assert pool.evaluate("run(code)", {"code": ANSWER_AND_RUN_ON}) == "answered"
        # Within its CPU time: the time limit and 5 s. The bound here is a hang guard.
        assert ended.poll(120_000), "the worker still runs"
        assert pool.evaluate("2", {}) == 2  # a fresh worker, unseen


BURN = "import time\nstart = time.process_time()\nwhile time.process_time() - start < 0.25:\n    pass"


def test_a_worker_retires_unseen_before_its_cpu_time_runs_out():
    with sandbox.IsolatedSandbox(reach_policy(), workers=1, time_limit=2) as pool:
        pids = {pool.evaluate("run(code, facts)", {"code": BURN + "\nresult = os.getpid()", "facts": {}})
                for _ in range(24)}
    # About 4 s of CPU time in a worker whose limit is 7: each caller got its
    # answer, from more than one worker.
    assert len(pids) >= 2


def _turns_landlock_off(directory):
    (directory / "without_landlock.py").write_text(
        "from zarvo_core import _landlock\n_landlock.Landlock.handled = lambda self: (0, 0, 0)\n")


OPEN_WRITING = [("O_WRONLY", os.O_WRONLY), ("O_RDWR", os.O_RDWR), ("O_CREAT", os.O_CREAT),
                ("O_TRUNC", os.O_TRUNC), ("O_APPEND", os.O_APPEND),
                ("O_TMPFILE", getattr(os, "O_TMPFILE", 0o20200000) | os.O_RDWR)]


def test_a_worker_opens_files_to_read_only_without_landlock(filtered, tmp_path, monkeypatch):
    if not filtered:
        pytest.skip(_skip_reason(FILTER, filtered))
    modules, place = tmp_path / "modules", tmp_path / "place"
    for directory in (modules, place):
        directory.mkdir()
        directory.chmod(0o777)
    os.chmod(tmp_path, 0o755)
    (place / "data").write_text("kept")
    (place / "data").chmod(0o666)
    _turns_landlock_off(modules)
    monkeypatch.syspath_prepend(str(modules))
    with sandbox.IsolatedSandbox(reach_policy(), workers=1, preload=["without_landlock"]) as pool:
        facts = {"data": str(place / "data"), "new": str(place / "new"), "place": str(place)}
        # Landlock is off: a file the worker's user may read outside sys.path is read.
        assert pool.evaluate("run('result = open(facts.data).read()', facts)", {"facts": facts}) == "kept"
        for name, flag in OPEN_WRITING:
            target = "place" if name == "O_TMPFILE" else "new" if name == "O_CREAT" else "data"
            with pytest.raises(PermissionError):
                pool.evaluate("run(code, facts)", {"code": f"os.open(facts.{target}, {flag})", "facts": facts})
        with pytest.raises(OSError) as failed:  # openat2, whose flags the filter can't read
            pool.evaluate("run(code)", {"code": "import ctypes\nhow = (ctypes.c_uint64 * 3)()\n"
                                                "syscall('openat2', -100, b'/\\0', ctypes.addressof(how), 24)"})
        assert failed.value.errno == errno.ENOSYS
    assert sorted(os.listdir(place)) == ["data"]
    assert (place / "data").read_text() == "kept"


# What a worker finds of other processes' memory, environment and maps.
READ_OTHERS = """
found = {}
for pid in facts.pids:
    for name in ("mem", "environ", "maps", "auxv"):
        try:
            with open(f"/proc/{pid}/{name}", "rb") as file:
                found[pid, name] = "read" if name == "mem" or file.read(64) else "empty"
        except PermissionError:
            found[pid, name] = "refused"
result = os.getpid(), found
"""


def test_no_other_processs_memory_is_readable_without_landlock(tmp_path, monkeypatch):
    modules = tmp_path / "modules"
    modules.mkdir()
    modules.chmod(0o755)
    os.chmod(tmp_path, 0o755)
    _turns_landlock_off(modules)
    monkeypatch.syspath_prepend(str(modules))
    with sandbox.IsolatedSandbox(reach_policy(), workers=2, preload=["without_landlock"]) as pool:
        # The server and both workers, made before the first call: each worker sees the other and the server.
        pids = [pool._processes.server.process.pid, *(worker.pid for worker in pool._processes.workers)]
        itself, found = pool.evaluate("run(code, facts)", {"code": READ_OTHERS, "facts": {"pids": pids}})
        others = [pid for pid in pids if pid != itself]
        assert len(others) == 2
        # Landlock is off: /proc is open to the worker, its own maps among it
        # (which an emulator answers itself, and may show empty).
        assert found.pop((itself, "maps")) in ("read", "empty")
        assert {key: answer for key, answer in found.items() if key[0] != itself} == {
            (pid, name): "refused" for pid in others for name in ("mem", "environ", "maps", "auxv")}


def _kernel_filters():
    """Whether a process here can install a filter (one that allows all)."""
    child = os.fork()
    if child == 0:
        installed = False
        try:
            set_no_new_privileges()
            installed = _seccomp.install(_seccomp.Program(struct.pack("=HBBI", 0x06, 0, 0, ALLOW), ()))
        finally:
            os._exit(0 if installed else 1)
    _, status = os.waitpid(child, 0)
    return os.waitstatus_to_exitcode(status) == 0


def test_a_worker_is_filtered_wherever_the_kernel_filters(filtered):
    if not _kernel_filters():
        pytest.skip("no seccomp filter here (an old kernel, or an emulator that does not pass it on)")
    assert filtered


def test_a_worker_holds_no_capability(pool):
    assert pool.evaluate("1", {}) == 1
    (worker,) = pool._processes.workers
    # As any process sees them: the worker may not ask (`capget`).
    fields = _status(worker.pid)
    effective, permitted, inheritable, bounding, ambient = (
        int(fields[name], 16) for name in ("CapEff", "CapPrm", "CapInh", "CapBnd", "CapAmb"))
    assert (effective, permitted, inheritable, ambient) == (0, 0, 0, 0)
    if os.geteuid() == 0:  # an ordinary user may not lower the bounding set; nothing can gain from it
        assert bounding == 0


@pytest.mark.skipif(os.geteuid() != 0, reason="root's capabilities are what is dropped")
def test_a_module_only_root_capabilities_could_read_is_imported_through_preload(tmp_path, monkeypatch):
    closed = tmp_path / "closed"
    closed.mkdir()
    (closed / "closed_to_root.py").write_text("def answer():\n    return 42\n")
    os.chown(closed, 65534, 65534)
    closed.chmod(0o700)
    monkeypatch.syspath_prepend(str(closed))
    monkeypatch.delitem(sys.modules, "closed_to_root", raising=False)
    import closed_to_root  # noqa: PLC0415 - a module made by the test

    with sandbox.IsolatedSandbox(workers=1) as pool, pytest.raises(TypeError, match="No module named"):
        pool.evaluate("f()", {"f": closed_to_root.answer})
    with sandbox.IsolatedSandbox(workers=1, preload=["closed_to_root"]) as pool:
        assert pool.evaluate("f()", {"f": closed_to_root.answer}) == 42


HOLDER = """
import ctypes, mmap, multiprocessing, os, socket, tempfile
TEMPORARY = tempfile.gettempdir()  # at import, as a host's module may
LOCK = multiprocessing.Lock()
connection = socket.create_connection(("127.0.0.1", {port}))
data = open({data!r}, "r+b")
shared = mmap.mmap(data.fileno(), 0)
libc = ctypes.CDLL(None)
libc.mmap.restype = ctypes.c_void_p
libc.mmap.argtypes = (ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_long)
# Shared, mapped to read from a descriptor open to write: mprotect could make it writable.
readable_for_now = libc.mmap(None, 13, mmap.PROT_READ, mmap.MAP_SHARED, data.fileno(), 0)
private = mmap.mmap(os.open({mapped!r}, os.O_RDONLY), 0, access=mmap.ACCESS_COPY)
read_only = mmap.mmap(os.open({mapped!r}, os.O_RDONLY), 0, access=mmap.ACCESS_READ)  # shared, never writable
"""

# What a worker tries with what the server's imports hold: (the code, run
# with `holder` as the preload imported it, and the failure).
WITH_HOLDINGS = [
    ("holder.connection.send(b'x')", OSError),
    ("os.write(holder.connection.fileno(), b'x')", OSError),
    ("os.write(holder.data.fileno(), b'x')", OSError),
    ("open(facts.neighbour).read()", PermissionError),
    ("holder.shared[:7] = b'changed'", sandbox.WorkerFailure),  # SIGSEGV: the mapping is gone
]


def test_a_worker_is_refused_what_the_servers_imports_hold(filtered, tmp_path, monkeypatch):
    """A preload that opens a connection and a file, maps a file shared and
    another one private, makes a lock and finds the temporary directory at
    import: the server imports it, and its workers reach none of it."""
    modules, outside, beside = tmp_path / "modules", tmp_path / "outside", tmp_path / "beside"
    for directory in (modules, outside, beside):
        directory.mkdir()
        directory.chmod(0o755)
    os.chmod(tmp_path, 0o755)
    data, mapped, neighbour = outside / "data", beside / "mapped", beside / "neighbour"
    for path in (data, mapped, neighbour):
        path.write_bytes(b"kept in place")
    with socket.create_server(("127.0.0.1", 0)) as listener:
        listener.settimeout(60)
        (modules / "holder.py").write_text(HOLDER.format(port=listener.getsockname()[1], data=str(data),
                                                         mapped=str(mapped)))
        monkeypatch.syspath_prepend(str(modules))
        with sandbox.IsolatedSandbox(reach_policy(), workers=1, preload=["holder"], time_limit=30) as pool:
            connection, _ = listener.accept()  # the server's, made at import
            connection.setblocking(False)
            with connection:
                facts = {"neighbour": str(neighbour)}
                # Its own socket; whatever else the server held, /dev/null.
                held = pool.evaluate("run('result = open_descriptors()')", {})
                opened = pool.evaluate("run(code)", {
                    "code": "import holder\nresult = holder.connection.fileno(), holder.data.fileno()"})
                assert [held[fd] for fd in opened] == [os.devnull] * 2
                if filtered:  # not under emulation, whose own descriptors are in every process
                    assert sorted(held.values()).count("socket") == 1 and set(held.values()) == {os.devnull, "socket"}
                assert pool.evaluate("run(code, facts)", {
                    "code": "import holder\nresult = open(facts.mapped).read(), holder.read_only[:], holder.private[:]",
                    "facts": {**facts, "mapped": str(mapped)}}) == ("kept in place", b"kept in place", b"kept in place")
                for code, failure in WITH_HOLDINGS:
                    if failure is PermissionError and KERNEL_ABI < 1:
                        continue  # reading is not restricted without Landlock
                    with pytest.raises(failure):
                        pool.evaluate("run(code, facts)", {"code": "import holder\n" + code, "facts": facts})
                # What takes the place of a mapping that could be made writable is not the file.
                rewrite = ("import ctypes, holder\n"
                           "holder.libc.mprotect(ctypes.c_void_p(holder.readable_for_now), 13, 3)\n"
                           "ctypes.memmove(holder.readable_for_now, b'changed', 7)")
                assert pool.evaluate("run(code)", {"code": rewrite}) == "done"
                assert connection.recv(16) == b""  # nothing came, and the server let go of it
    assert [path.read_bytes() for path in (data, mapped, neighbour)] == [b"kept in place"] * 3


USES = """
import datetime, decimal, fractions, gettext, locale, mimetypes, threading, time, zoneinfo
# Its own clocks: the system's, its CPU time and its thread's, by every name.
clocks = [time.time(), time.monotonic(), time.perf_counter(), time.process_time(), time.thread_time(),
          time.clock_gettime(time.pthread_getcpuclockid(threading.get_ident())),
          time.clock_gettime(((~os.getpid()) << 3) | 2), time.clock_getres(((~0) << 3) | 2),
          time.clock_gettime(time.CLOCK_BOOTTIME), time.clock_getres(time.CLOCK_TAI)]
time.sleep(0.001)
try:
    winter = datetime.datetime(2024, 1, 1, tzinfo=zoneinfo.ZoneInfo("Europe/Paris")).utcoffset()
except zoneinfo.ZoneInfoNotFoundError:
    winter = None
result = [datetime.date(2024, 2, 29) + datetime.timedelta(days=1), decimal.Decimal('1.10') * 3,
          fractions.Fraction(1, 3) * 3, gettext.NullTranslations().gettext('kept'), winter,
          mimetypes.guess_type('a.html')[0], print('printed') or len(os.urandom(8)),
          type(locale.setlocale(locale.LC_ALL, '')).__name__, os.times().user < 3600, filtered(),
          min(clocks) >= 0]
"""


def paris_offset_in_winter() -> datetime.timedelta | None:
    """What the host reads of the time zone database: a minimal root (the
    arm64 one under emulation) has none, and then neither has a worker."""
    try:
        return datetime.datetime(2024, 1, 1, tzinfo=zoneinfo.ZoneInfo("Europe/Paris")).utcoffset()
    except zoneinfo.ZoneInfoNotFoundError:
        return None


def test_a_filtered_worker_keeps_what_the_documented_uses_need(pool, filtered):
    assert pool.evaluate("run(code)", {"code": USES}) == [
        datetime.date(2024, 3, 1), decimal.Decimal("3.30"), 1, "kept", paris_offset_in_winter(), "text/html", 8,
        "str", True, filtered, True]
    with sandbox.IsolatedSandbox(reach_policy(), workers=1, time_limit=0.2) as fresh:
        if filtered:  # not under emulation, whose own descriptors are in every process
            assert fresh.evaluate("run('result = open_descriptors()')", {}) == {
                0: os.devnull, 1: os.devnull, 2: os.devnull,
                fresh.evaluate("run('result = own_socket()')", {}): "socket"}
        with pytest.raises(sandbox.WorkerFailure):  # the time limit: the worker's own timer
            fresh.evaluate("run('while True: pass')", {})


FROM_ROOT = """
import functools, json, os, pathlib
from zarvo_core import sandbox
attempts = {"read /etc/shadow": pathlib.Path("/etc/shadow").read_bytes,
            "list /root": functools.partial(os.listdir, "/root"), "list /": functools.partial(os.listdir, "/")}
found = {"path": sys.path[0]}
with sandbox.IsolatedSandbox(workers=1) as pool:
    for what, attempt in attempts.items():
        try:
            pool.evaluate("attempt()", {"attempt": attempt})
            found[what] = "read"
        except PermissionError:
            found[what] = "refused"
    found["evaluates"] = pool.evaluate("x[::-1]", {"x": "cba"})
print(json.dumps(found))
"""


@pytest.mark.skipif(KERNEL_ABI < 1, reason="the kernel offers no Landlock")
def test_a_host_started_from_the_root_folder_reads_nothing_there():
    found = subprocess.run([sys.executable, "-c", "import sys\n" + FROM_ROOT], cwd="/", capture_output=True,
                           text=True, timeout=120, check=True)
    assert json.loads(found.stdout) == {"path": "", "read /etc/shadow": "refused", "list /root": "refused",
                                        "list /": "refused", "evaluates": "abc"}


def test_only_the_importable_entries_of_the_root_folder_are_read(tmp_path):
    extension = "extension" + importlib.machinery.EXTENSION_SUFFIXES[0]
    for name in ("module.py", extension, "notes.txt", "package/__init__.py", "namespace/part.py",
                 "__pycache__/module.pyc"):
        (tmp_path / name).parent.mkdir(exist_ok=True)
        (tmp_path / name).write_text("")
    assert _landlock._importable_in(str(tmp_path)) == {
        str(tmp_path / name) for name in ("module.py", extension, "package", "__pycache__")}


# -- the filter's program, run here ------------------------------------------------

ALLOW, EPERM, ENOSYS = 0x7FFF0000, 0x50000 | errno.EPERM, 0x50000 | errno.ENOSYS
PID = 4242


def run_filter(program, architecture, number, arguments=()):
    """What the kernel would answer (and how many instructions it ran)."""
    data = struct.pack("<IIQ6Q", number, architecture, 0, *(tuple(arguments) + (0,) * 6)[:6])
    instructions = list(struct.iter_unpack("=HBBI", program))
    at = accumulator = 0
    for steps in range(1, len(instructions) + 1):  # every jump goes forward
        operation, true, false, k = instructions[at]
        at += 1
        if operation == 0x20:
            (accumulator,) = struct.unpack_from("<I", data, k)
        elif operation == 0x05:
            at += k
        elif operation == 0x54:
            accumulator &= k
        elif operation == 0x06:
            return k, steps
        else:
            taken = {0x15: accumulator == k, 0x35: accumulator >= k, 0x25: accumulator > k,
                     0x45: bool(accumulator & k)}[operation]
            at += true if taken else false
    raise AssertionError("the program ran off its end")


THREAD_FLAGS = 0x3D0F00  # what the C library passes to make a thread
WORD = 0xFFFFFFFF


def cpu_clock(pid, kind):
    """The id of a CPU clock of `pid` (0: the caller), as the kernel reads
    it: kind 2 is its run time, 6 its thread's, 3 a descriptor's clock."""
    return (~pid << 3 | kind) & WORD


# open's flags that differ between the machines, by column: O_DIRECTORY,
# O_NOFOLLOW, O_LARGEFILE and O_DIRECT (aarch64's O_DIRECTORY is x86_64's
# O_DIRECT).
OPEN_FLAGS = {0: (0o200000, 0o400000, 0o100000, 0o40000), 1: (0o40000, 0o100000, 0o400000, 0o200000)}
# (the arguments, the answer) for each kind of rule; `PID` is the worker's.
RULE_CASES = {
    _seccomp.ALLOW: [((), ALLOW), ((PID, 1, 2, 3, 4, 5), ALLOW)],
    _seccomp.NOT_IMPLEMENTED: [((), ENOSYS), ((THREAD_FLAGS,), ENOSYS)],
    _seccomp.OWN: [((0,), ALLOW), ((PID,), ALLOW), ((1 << 32 | PID,), ALLOW), ((1,), EPERM), ((PID + 1,), EPERM),
                   ((0xFFFFFFFF,), EPERM)],
    # MAP_PRIVATE | MAP_ANONYMOUS, a library's MAP_PRIVATE | MAP_DENYWRITE (| MAP_FIXED); MAP_SHARED,
    # MAP_SHARED_VALIDATE, MAP_SHARED | MAP_ANONYMOUS, MAP_PRIVATE | MAP_ANONYMOUS | MAP_HUGETLB (2 MiB pages too)
    _seccomp.PRIVATE: [((0, 0, 3, 0x22), ALLOW), ((0, 0, 5, 0x802, 3), ALLOW), ((0, 0, 1, 0x812, 3), ALLOW),
                       ((0, 0, 1, 0x01, 3), EPERM), ((0, 0, 3, 0x03, 3), EPERM), ((0, 0, 3, 0x21), EPERM),
                       ((0, 0, 3, 0x40022), EPERM), ((0, 0, 3, 21 << 26 | 0x40022), EPERM)],
    # the system clocks (CLOCK_REALTIME to CLOCK_TAI, the high half ignored) and the CPU clocks of the
    # caller (pid 0) and of the worker's own pid, its process's and its thread's; then another process's
    # (the host's, init's), a descriptor's clock, ids no system clock has
    _seccomp.CLOCK: [*[((clock,), ALLOW) for clock in (0, 1, 2, 3, 4, 5, 6, 7, 11, 1 << 32 | 1)],
                     *[((cpu_clock(pid, kind),), ALLOW) for pid in (0, PID) for kind in (0, 1, 2, 4, 6)],
                     ((cpu_clock(PID + 1, 2),), EPERM), ((cpu_clock(1, 2),), EPERM), ((cpu_clock(PID - 1, 6),), EPERM),
                     ((cpu_clock(0, 3),), EPERM), ((cpu_clock(3, 3),), EPERM), ((cpu_clock(PID, 3),), EPERM),
                     ((12,), EPERM), ((0x7FFFFFFF,), EPERM), ((WORD,), EPERM)],
}
# For each call looked at by its argument, values that must stay refused:
# fcntl's F_SETLK, F_SETLKW, F_SETOWN, F_SETSIG, F_SETOWN_EX, F_OFD_SETLK,
# F_OFD_SETLKW, F_SETLEASE, F_NOTIFY, F_SETPIPE_SZ, F_ADD_SEALS; ioctl's
# TIOCSTI, TIOCLINUX, FIOASYNC, FIOSETOWN, SIOCSPGRP, FS_IOC_SETFLAGS (both
# sizes), TIOCSCTTY; prctl's PR_SET_PDEATHSIG, PR_SET_DUMPABLE,
# PR_SET_SECCOMP, PR_SET_MM, PR_SET_CHILD_SUBREAPER, PR_SET_PTRACER.
REFUSED_VALUES = {
    "fcntl": (6, 7, 8, 10, 15, 37, 38, 1024, 1026, 1031, 1033),
    "ioctl": (0x5412, 0x541C, 0x5452, 0x8901, 0x8902, 0x40086602, 0x40046602, 0x540E),
    "prctl": (1, 4, 22, 35, 36, 0x59616D61),
    # madvise's MADV_NORMAL, MADV_WILLNEED, MADV_FREE, MADV_REMOVE, MADV_COLD, MADV_PAGEOUT, MADV_POPULATE_READ
    "madvise": (0, 3, 8, 9, 20, 21, 22),
    # setitimer's ITIMER_VIRTUAL and ITIMER_PROF
    "setitimer": (1, 2),
    # preadv2's RWF_HIPRI, RWF_DSYNC, RWF_SYNC, RWF_NOWAIT, RWF_APPEND, RWF_NOAPPEND, RWF_ATOMIC, RWF_DONTCACHE
    "preadv2": (0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80),
}
# Calls that stay refused whatever the table comes to hold.
NEVER = ("clone", "fork", "socket", "capget", "rt_sigqueueinfo", "rt_tgsigqueueinfo", "timer_create", "shmget", "msgget", "semget", "mq_open", "inotify_init1", "fanotify_init",
         "flock", "name_to_handle_at", "ptrace", "process_vm_writev", "unshare", "mount", "bpf", "io_uring_setup")


def read_only_cases(column):
    """open's flags: O_RDONLY, O_RDONLY | O_CLOEXEC | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_LARGEFILE,
    O_PATH; then O_WRONLY, O_RDWR, O_CREAT, O_TRUNC, O_APPEND, O_TMPFILE (with O_RDWR, and its bit alone),
    O_WRONLY in the high half too, O_DIRECT (alone and with the others)."""
    directory, nofollow, largefile, direct = OPEN_FLAGS[column]
    return [((0,), ALLOW), ((0o2000000 | directory | nofollow | 0o4000 | largefile,), ALLOW), ((0o10000000,), ALLOW),
            ((1,), EPERM), ((2,), EPERM), ((0o100,), EPERM), ((0o1000,), EPERM), ((0o2000,), EPERM),
            ((0o20200002,), EPERM), ((0o20000000,), EPERM), ((1 << 32 | 1,), EPERM), ((direct,), EPERM),
            ((0o2000000 | directory | 0o4000 | direct,), EPERM)]


def rule_cases(name, rule, column):
    kind = rule[0]
    if kind in (_seccomp.ONE_OF, _seccomp.FLAGS):
        index, values = rule[1], rule[2]
        cases = [((0,) * index + (value,), ALLOW) for value in values] + [
            ((0,) * index + (1 << 32 | values[0],), ALLOW)] + [  # the kernel reads an int's low 32 bits
            ((0,) * index + (value,), EPERM) for value in (*REFUSED_VALUES[name], max(values) + 1, 0xFFFFFFFF)]
        if kind == _seccomp.FLAGS:  # F_SETFL: O_NONBLOCK, O_APPEND and the like, never O_DIRECT
            direct = OPEN_FLAGS[column][3]
            cases += [((0, 4, 0o4000), ALLOW), ((0, 4, 0o2000 | 0o4000), ALLOW), ((0, 4, direct), EPERM),
                      ((0, 4, direct | 0o4000), EPERM), ((0, 4, 1 << 32 | 0o4000), ALLOW), ((0, 3, direct), ALLOW)]
        return cases
    if kind == _seccomp.SIGNAL:  # a signal of the table to its own pid; no other signal, no other pid
        pid_index, signal_index, signals = rule[1:]

        def call(pid, number):
            arguments = [0] * (signal_index + 1)
            arguments[pid_index], arguments[signal_index] = pid, number
            return tuple(arguments)
        return [*[(call(PID, number), ALLOW) for number in signals], (call(1 << 32 | PID, signals[0]), ALLOW),
                *[(call(PID, number), EPERM) for number in (0, 1, 9, 10, 14, 19, 34, 64, 1 << 32)],
                *[(call(pid, signals[0]), EPERM) for pid in (0, 1, PID + 1, WORD)]]
    if kind == _seccomp.READ_ONLY:
        return [((0,) * rule[1] + arguments, answer) for arguments, answer in read_only_cases(column)]
    if kind in (_seccomp.OWN, _seccomp.CLOCK):
        index = rule[1]
        return [((0,) * index + arguments, answer) for arguments, answer in RULE_CASES[kind]]
    return RULE_CASES[kind]


@pytest.mark.parametrize("machine", sorted(_seccomp.MACHINES))
def test_the_filter_allows_its_table_and_refuses_every_other_call(machine):
    architecture, column = _seccomp.MACHINES[machine]
    program = _seccomp.build(machine).for_process(PID)
    assert len(program) // 8 < 4096  # the kernel's bound
    ruled = {}
    for name, rule in _seccomp.ALLOWED.items():
        number = _seccomp.NUMBERS[name][column]
        if number is not None:
            ruled[number] = (name, rule)
    most = 0
    for number in range(_seccomp.LAST_KNOWN + 1):
        for arguments, expected in rule_cases(*ruled[number], column) if number in ruled else [((), EPERM),
                                                                                                  ((1, 2), EPERM)]:
            answer, steps = run_filter(program, architecture, number, arguments)
            assert answer == expected, (machine, number, arguments)
            most = max(most, steps)
    assert most <= 32  # a binary search: a few comparisons for any call
    for name in NEVER:
        number = sandbox_reach.NUMBERS[name][column]
        if number is not None:
            assert run_filter(program, architecture, number, (THREAD_FLAGS,))[0] == EPERM, name
    for number in (_seccomp.LAST_KNOWN + 1, 0x40000000 + 41, 0xFFFFFFFF):  # newer calls, x32's, none
        assert run_filter(program, architecture, number)[0] == ENOSYS
    other = next(known for known, _ in _seccomp.MACHINES.values() if known != architecture)
    for foreign in (other, 0x40000003, 0x40000028):  # the other machine's, i386's, 32-bit arm's
        assert run_filter(program, foreign, 0)[0] == ENOSYS
    assert _seccomp.build("riscv64") is None  # a machine it does not know: no filter, and the worker says so


HEADERS = {0: "/usr/include/x86_64-linux-gnu/asm/unistd_64.h", 1: "/usr/include/asm-generic/unistd.h"}


@pytest.mark.parametrize("column, machine", [(0, "x86_64"), (1, "aarch64")])
def test_the_filters_numbers_are_the_kernels(column, machine):
    path = pathlib.Path(HEADERS[column])
    if not path.exists():
        pytest.skip(f"no kernel header for {machine} here ({path})")
    text = path.read_text()
    defined = {name: int(number) for name, number in re.findall(r"#define __NR_(\w+)\s+(\d+)\b", text)}
    if column == 1:  # the generic table names some calls through another macro
        aliases = dict(re.findall(r"#define __NR3264_(\w+)\s+(\d+)\b", text))
        defined |= {name: int(aliases[target]) for name, target in
                    re.findall(r"#define __NR_(\w+)\s+__NR3264_(\w+)\b", text) if target in aliases}
    checked = 0
    for name, numbers in {**_seccomp.NUMBERS, **sandbox_reach.NUMBERS}.items():
        if name in defined:
            assert numbers[column] == defined[name], name
            checked += 1
        elif numbers[column] is not None:
            assert numbers[column] > max(defined.values()), f"{name}: the header lacks it, yet it is not newer"
    assert checked > 100


def test_the_filters_open_flags_are_this_machines():
    """The open flags that the machines encode apart, checked on the
    machine that runs the tests (aarch64's under emulation in CI)."""
    column = _seccomp.MACHINES.get(platform.machine(), (0, None))[1]
    if column is None:
        pytest.skip(f"the filter does not know {platform.machine()}")
    assert _seccomp.O_DIRECT[column] == os.O_DIRECT
    assert OPEN_FLAGS[column][::3] == (os.O_DIRECTORY, os.O_DIRECT)
    assert OPEN_FLAGS[column][1] == os.O_NOFOLLOW


# -- as an ordinary user ----------------------------------------------------------------

ORDINARY = 65534  # nobody


def test_the_table_holds_for_an_ordinary_user(filtered):
    """The suite runs as root in CI: the rows above, the capability check,
    the signals a worker leaves pending, the memory of other processes and
    the Landlock table run again as an ordinary user, who holds no
    capability to begin with and whose limits, priority and processes are
    those of the host's user."""
    if os.geteuid() != 0:
        pytest.skip("the suite runs as an ordinary user: the rows above are that run")
    if not filtered and KERNEL_ABI == 0:
        pytest.skip("neither seccomp nor Landlock in a worker here: the table's rows would all be skipped")
    setpriv = shutil.which("setpriv")
    if setpriv is None:
        pytest.skip("no setpriv here to run the table as an ordinary user")
    scratch = pathlib.Path(tempfile.mkdtemp(prefix="zarvo-ordinary-"))
    try:
        os.chown(scratch, ORDINARY, ORDINARY)
        os.chmod(scratch, 0o700)
        # `python -m` puts the working directory on sys.path: the tests' files
        # go beside it, not beneath it.
        home = scratch / "home"
        home.mkdir()
        os.chown(home, ORDINARY, ORDINARY)
        tests = pathlib.Path(__file__).parent
        user = [setpriv, f"--reuid={ORDINARY}", f"--regid={ORDINARY}", "--clear-groups", "--"]
        environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": str(scratch / "home"),
                       "PYTHONDONTWRITEBYTECODE": "1", **{name: os.environ[name] for name in (
                           "LD_LIBRARY_PATH", "ZARVO_TESTING_WHEEL") if name in os.environ}}
        reachable = subprocess.run([*user, sys.executable, "-c", "import zarvo_core, pytest; open(%r).close()"
                                    % __file__], cwd=scratch, env=environment, capture_output=True, text=True,
                                   timeout=120)
        if reachable.returncode != 0:
            last = (reachable.stderr.strip().splitlines() or ["no output"])[-1]
            pytest.skip(f"an ordinary user can't run this interpreter or read the tests here: {last}")
        selected = "test_an_attempt_fails_with_no_effect or test_a_worker_holds_no_capability or " \
                   "test_a_worker_is_refused or test_a_worker_leaves_no_signal_pending or " \
                   "test_no_other_processs_memory_is_readable"
        ran = subprocess.run([*user, sys.executable, "-m", "pytest", "-q", "-rs", "-p", "no:cacheprovider",
                              f"--basetemp={scratch / 'tmp'}", f"--rootdir={tests.parents[1]}",
                              "-c", str(tests.parents[1] / "pyproject.toml"), "-k", selected,
                              str(tests / "test_sandbox_isolated_reach.py"),
                              str(tests / "test_sandbox_isolated_worker.py")],
                             cwd=home, env=environment, capture_output=True, text=True, timeout=600)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print(ran.stdout[-3000:])
    assert ran.returncode == 0, ran.stdout[-6000:] + ran.stderr[-2000:]
    assert re.search(r"\d+ passed", ran.stdout)
