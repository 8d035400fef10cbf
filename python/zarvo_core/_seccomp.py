"""A worker's system-call filter (the kernel's seccomp): an allow-list. The
calls a worker's own code and its documented uses make are allowed, some
only with the arguments they need; every other call fails with `EPERM`,
whatever the other restrictions leave open.

The filter is a short classic-BPF program that the kernel runs on every
system call of the worker: it reads the architecture, the call's number
and, for a few calls, an argument, and answers "allow" or "fail with this
errno". It is built here, in Python, as plain bytes, once per server (at
import), for the machine the server runs on; a worker copies it, writes its
own pid into it and installs it with one `prctl`, for good. Python rather
than the native module: the program is data, made once per server and
installed once per worker, so nothing is gained by compiling it, and the
table stays beside the code that reads it; ctypes already makes the
worker's other setup calls (`_landlock`).

The table (`ALLOWED`) was found by recording what workers call as they run
the documented uses (evaluations with `SAFE_BUILTINS`; dates, decimals,
fractions, time zones, file types and gettext catalogs; `preload`; the
code cache; the limits; a context's library imported in the worker) on
every supported Python, then adding each call's other forms: the older
calls of the C libraries the wheels run on (from glibc 2.17: `open`,
`stat`, `getdents`...) and the newer ones of later libraries and kernels
(`openat2`, `statx`, `faccessat2`, `close_range`, `rseq`...), and the
generic table's forms, which are aarch64's only ones. So:

- files: open to read only (no flag that writes, creates, empties or
  appends, whatever Landlock's version: `openat2`, whose flags sit in
  memory a filter can't read, fails with `ENOSYS`, and the C library falls
  back to `openat`), and through the page cache (no `O_DIRECT`, at the
  open or by `fcntl`: a read past the cache costs the device's time and
  almost no CPU, so the CPU ceiling would never bound it; `preadv2` only
  without flags, as `RWF_DONTCACHE` would send every read again to the
  device), read, seek, look up, list, close; write, which reaches only the
  worker's socket and `/dev/null`, held already;
- memory: `brk`, `mmap` of private mappings only (a shared one could write
  a file in place where no Landlock refuses opening it to write), and not
  of huge pages (`MAP_HUGETLB` takes the machine's reserved ones, which no
  limit of the worker's bounds), `munmap`, `mprotect`, `mremap`, `madvise`
  with `MADV_DONTNEED` only (how the C library's allocator hands memory
  back; the recorded uses ask for no other advice, and others reach beyond
  the worker: `MADV_PAGEOUT` and `MADV_COLD` drop a file's pages from the
  machine's page cache, which another process can time);
- its socket: send, receive, and what `socket.socket(fileno=...)` asks of
  it (`getsockname`, `getpeername`, `getsockopt`);
- signals and time: handlers and masks, the worker's deadline timer,
  clocks and sleeping (`select` is how `time.sleep` sleeps in Python
  3.10): its real-time timer only, the system clocks and the CPU clocks of
  itself and its thread only (a CPU clock made from another pid would time
  another process, another caller's evaluation among them, to the
  nanosecond); signals sent to itself only, and only those the documented
  uses send (`kill`, `tgkill` aimed at its own pid with `SIGABRT`, how
  `os.abort` and the C library's `abort` end it: a standard signal it sent
  itself while it blocks it would stay pending, counted against its user's
  quota, which the kernel does not check for them; `rt_sigqueueinfo` and
  `rt_tgsigqueueinfo`, which no documented use makes and which queue
  signals against that quota, are refused). So what a worker can leave
  pending against its user is one each of SIGABRT and of the signals the
  kernel sends it for its own timer, CPU limit and socket (SIGALRM,
  SIGXCPU, SIGPIPE);
- what it asks about itself: its ids, limits (`prlimit64` on itself only),
  CPU times, CPU set (of itself only), random bytes, working
  directory, and the machine's name (`uname`, which `platform`,
  `socket.gethostname` and `sysconfig` read); a call that the C library
  takes to never fail (`times`, `getppid`) would otherwise hand back
  garbage rather than an error;
- `ioctl` with the requests Python's I/O makes (is it a terminal, its
  size, blocking mode, close-on-exec, bytes waiting), `fcntl` with the
  commands that read or set a descriptor's own flags (no lock, no lease,
  no owner or signal for input, no change notification, no `O_DIRECT`),
  `prctl` with the options that read the process's state;
- `futex`, `rseq`, `exit` and `exit_group`.

Refused by that: new threads and processes (`clone`, `fork`, `vfork`; a
worker is one task, so its time limit and its end take all of it),
programs, every socket but the worker's own, SysV IPC, message queues,
inotify, fanotify, `flock`, file handles, file metadata, other processes
(their CPU clocks and, through `capget`, their capabilities and whether
they exist: no documented use asks for its own), and the kernel's wide
doors (`io_uring`, `bpf`, `userfaultfd`, namespaces, mounts, keys...).
`clone3` and `openat2` pass their flags in memory that a
filter can't read: they fail with `ENOSYS`, as on a kernel that lacks them
(the C library then falls back to `clone` and `openat`), and so do calls
newer than this table (above `file_setattr`, 469) and calls made in another
ABI than the machine's (x32, or 32-bit calls of an x86_64 or aarch64
process), which a worker never makes. Two calls of x86_64 never reach a
filter: the kernel passes `uretprobe` (335) and `uprobe` (336) on, and
answers them itself (outside a probe's trampoline, the first ends the
process with `SIGILL`, the second fails with `ENXIO`).
"""

from __future__ import annotations

import ctypes
import errno
import os
import platform
import struct
import sys
from typing import Final

# struct seccomp_data: nr (u32), arch (u32), instruction pointer (u64),
# args (6 x u64). The machines here are little-endian: an argument's low
# 32 bits come first.
_NUMBER: Final = 0
_ARCHITECTURE: Final = 4


def _argument(index: int) -> int:
    return 16 + 8 * index


# Classic BPF.
_LOAD: Final = 0x20  # ld w [k]
_JUMP: Final = 0x05  # ja +k
_IF_EQUAL: Final = 0x15  # jeq #k, jt, jf
_IF_AT_LEAST: Final = 0x35  # jge #k, jt, jf
_IF_ABOVE: Final = 0x25  # jgt #k, jt, jf
_IF_ANY_SET: Final = 0x45  # jset #k, jt, jf
_AND: Final = 0x54  # and #k
_RETURN: Final = 0x06  # ret #k
_INSTRUCTION: Final = struct.Struct("=HBBI")

_ALLOW: Final = 0x7FFF0000
_FAIL: Final = 0x00050000  # | errno
_EPERM: Final = _FAIL | errno.EPERM
_ENOSYS: Final = _FAIL | errno.ENOSYS

_PR_SET_SECCOMP: Final = 22
_PR_GET_SECCOMP: Final = 21
_SECCOMP_MODE_FILTER: Final = 2

# The last call this table knows, the same number on both machines.
LAST_KNOWN: Final = 469

# The numbers of the calls the filter names: (x86_64, aarch64), None where
# the machine has no such call.
NUMBERS: Final[dict[str, tuple[int | None, int | None]]] = {
    # files
    "open": (2, None), "openat": (257, 56), "openat2": (437, 437), "close": (3, 57), "close_range": (436, 436),
    "read": (0, 63), "readv": (19, 65), "pread64": (17, 67), "preadv": (295, 69), "preadv2": (327, 286),
    "write": (1, 64), "writev": (20, 66), "lseek": (8, 62),
    "stat": (4, None), "lstat": (6, None), "fstat": (5, 80), "newfstatat": (262, 79), "statx": (332, 291),
    "access": (21, None), "faccessat": (269, 48), "faccessat2": (439, 439), "readlink": (89, None),
    "readlinkat": (267, 78), "getdents": (78, None), "getdents64": (217, 61), "getcwd": (79, 17),
    "ioctl": (16, 29), "fcntl": (72, 25),
    # memory
    "brk": (12, 214), "mmap": (9, 222), "munmap": (11, 215), "mprotect": (10, 226), "mremap": (25, 216),
    "madvise": (28, 233),
    # its socket
    "recvfrom": (45, 207), "sendto": (44, 206), "getsockname": (51, 204), "getpeername": (52, 205),
    "getsockopt": (55, 209),
    # signals and time
    "rt_sigaction": (13, 134), "rt_sigprocmask": (14, 135), "rt_sigreturn": (15, 139),
    "restart_syscall": (219, 128), "kill": (62, 129), "tgkill": (234, 131), "setitimer": (38, 103),
    "getitimer": (36, 102), "alarm": (37, None),
    "clock_gettime": (228, 113), "clock_getres": (229, 114), "gettimeofday": (96, 169), "time": (201, None),
    "nanosleep": (35, 101), "clock_nanosleep": (230, 115), "select": (23, None), "pselect6": (270, 72),
    # itself
    "getpid": (39, 172), "gettid": (186, 178), "getppid": (110, 173), "getuid": (102, 174), "geteuid": (107, 175),
    "getgid": (104, 176), "getegid": (108, 177), "prlimit64": (302, 261), "getrlimit": (97, 163),
    "getrusage": (98, 165), "times": (100, 153), "sched_getaffinity": (204, 123), "uname": (63, 160),
    "getrandom": (318, 278), "prctl": (157, 167), "futex": (202, 98), "rseq": (334, 293), "exit": (60, 93),
    "exit_group": (231, 94),
    # refused, but for the C library's sake as a kernel without it would
    "clone3": (435, 435),
}

# What the filter does with a call that it allows, or looks at.
ALLOW: Final = "allow"
NOT_IMPLEMENTED: Final = "enosys"
OWN: Final = "own"  # the pid argument is 0 or the worker's own
READ_ONLY: Final = "read only"  # open's flags neither write, create, empty nor append
ONE_OF: Final = "one of"  # an argument is one of the values given
PRIVATE: Final = "private"  # mmap's flags make a private mapping, not of huge pages
CLOCK: Final = "own clock"  # a clock id: a system clock, or a CPU clock of the worker or its thread
SIGNAL: Final = "own signal"  # the pid argument is the worker's own, the signal one of the values given
FLAGS: Final = "own flags"  # fcntl: one of the commands given, F_SETFL without O_DIRECT

# fcntl: duplicate, read or set the descriptor's flags (F_DUPFD, F_GETFD,
# F_SETFD, F_GETFL, F_SETFL, F_DUPFD_CLOEXEC).
_FCNTL_COMMANDS: Final = (0, 1, 2, 3, 4, 1030)
# ioctl: TCGETS (isatty), TIOCGWINSZ (a terminal's size), FIONREAD (bytes
# waiting), FIONBIO (blocking mode), FIONCLEX and FIOCLEX (close-on-exec).
# Both machines encode these alike.
_IOCTL_REQUESTS: Final = (0x5401, 0x5413, 0x541B, 0x5421, 0x5450, 0x5451)
# prctl: PR_GET_DUMPABLE, PR_GET_NAME, PR_GET_SECCOMP, PR_CAPBSET_READ,
# PR_GET_NO_NEW_PRIVS, PR_CAP_AMBIENT (reading it; raising one takes a
# capability the worker no longer holds).
_PRCTL_OPTIONS: Final = (3, 16, 21, 23, 39, 47)
_MAP_SHARED: Final = 0x01  # also in MAP_SHARED_VALIDATE
_MAP_HUGETLB: Final = 0x40000  # both machines
# open's flags that write, create or empty: O_WRONLY, O_RDWR, O_CREAT,
# O_TRUNC, O_APPEND and O_TMPFILE's own bit. Both machines encode these
# alike.
OPEN_WRITING: Final = 0o1 | 0o2 | 0o100 | 0o1000 | 0o2000 | 0o20000000
# O_DIRECT, which the machines encode apart (aarch64's O_DIRECTORY is
# x86_64's O_DIRECT), by the column of `NUMBERS`.
O_DIRECT: Final = (0o40000, 0o200000)
_F_SETFL: Final = 4
# madvise: MADV_DONTNEED, which glibc's malloc uses to give memory back.
_MADVISE_ADVICE: Final = (4,)
# The system clocks' ids: CLOCK_REALTIME (0) to CLOCK_TAI (11). A CPU
# clock's id is `(~pid << 3) | kind`, for a thread with 4 in the kind;
# pid 0 is the caller itself, and kind 3 a clock read through a descriptor.
LAST_SYSTEM_CLOCK: Final = 11
_CPU_CLOCK_OF_ITSELF: Final = (~0 << 3) & 0xFFFFFFFF
_DESCRIPTOR_CLOCK: Final = 3
# SIGABRT: what `abort` sends itself, the one signal a documented use sends
# (found by recording them, as the table was).
_OWN_SIGNALS: Final = (6,)
# preadv2's flags: none. RWF_DONTCACHE drops what each read brought into
# the page cache, so that reading again goes to the device, as refused
# O_DIRECT would; the others (RWF_HIPRI, RWF_NOWAIT...) serve no
# documented use.
_READ_FLAGS: Final = (0,)
# setitimer: ITIMER_REAL, the worker's deadline. The other timers
# (ITIMER_VIRTUAL, ITIMER_PROF) would only send it two more standard
# signals that it could leave pending.
_TIMERS: Final = (0,)

# Each call the filter allows, or fails otherwise than with EPERM, and its
# rule.
ALLOWED: Final[dict[str, tuple[object, ...]]] = {
    **{name: (ALLOW,) for name in NUMBERS},
    "ioctl": (ONE_OF, 1, _IOCTL_REQUESTS),
    "fcntl": (FLAGS, 1, _FCNTL_COMMANDS),
    "prctl": (ONE_OF, 0, _PRCTL_OPTIONS),
    "madvise": (ONE_OF, 2, _MADVISE_ADVICE),
    "setitimer": (ONE_OF, 0, _TIMERS),
    "preadv2": (ONE_OF, 5, _READ_FLAGS),
    "mmap": (PRIVATE, 3),
    "open": (READ_ONLY, 1),
    "openat": (READ_ONLY, 2),
    "kill": (SIGNAL, 0, 1, _OWN_SIGNALS),
    "tgkill": (SIGNAL, 0, 2, _OWN_SIGNALS),
    **{name: (CLOCK, 0) for name in ("clock_gettime", "clock_getres", "clock_nanosleep")},
    **{name: (OWN, 0) for name in ("prlimit64", "sched_getaffinity")},
    **{name: (NOT_IMPLEMENTED,) for name in ("clone3", "openat2")},
}

# The machines the filter knows: the architecture the kernel reports for
# their native calls (AUDIT_ARCH_*), and the column of `NUMBERS`.
MACHINES: Final[dict[str, tuple[int, int]]] = {
    "x86_64": (0xC000003E, 0),
    "aarch64": (0xC00000B7, 1),
}


class Program:
    """A filter's instructions (bytes of `struct sock_filter`) and where the
    worker's pid goes in them: as itself, and as the pid part of its CPU
    clocks' ids."""

    __slots__ = ("code", "pid_slots", "clock_slots", "_loaded")

    def __init__(self, code: bytes, pid_slots: tuple[int, ...], clock_slots: tuple[int, ...] = ()) -> None:
        self.code = code
        self.pid_slots = pid_slots
        self.clock_slots = clock_slots
        self._loaded: tuple[ctypes.Array[ctypes.c_uint32], _Fprog] | None = None

    def for_process(self, pid: int) -> bytes:
        """The program with `pid` as the worker's own."""
        code = bytearray(self.code)
        for slots, value in ((self.pid_slots, pid), (self.clock_slots, ~pid << 3)):
            for slot in slots:
                offset = slot * _INSTRUCTION.size
                operation, true, false, _ = _INSTRUCTION.unpack_from(code, offset)
                _INSTRUCTION.pack_into(code, offset, operation, true, false, value & 0xFFFFFFFF)
        return bytes(code)

    def load(self) -> None:
        """Makes the program's `struct sock_fprog` and its instructions in
        memory, once: the server does it before it forks, so that each
        worker only writes its pid into its copy (`loaded_for`), a few
        words, where building them would cost it its first allocations."""
        if self._loaded is None:
            words = (ctypes.c_uint32 * (len(self.code) // 4)).from_buffer_copy(self.code)
            self._loaded = words, _Fprog(len(self.code) // _INSTRUCTION.size, ctypes.addressof(words))

    def loaded_for(self, pid: int) -> _Fprog:
        """The loaded program (`load`) with `pid` as the worker's own, as
        `for_process` makes it."""
        self.load()
        assert self._loaded is not None
        words, prog = self._loaded
        # An instruction is two words: its op code and jumps, then its k.
        for slot in self.pid_slots:
            words[2 * slot + 1] = pid & 0xFFFFFFFF
        for slot in self.clock_slots:
            words[2 * slot + 1] = (~pid << 3) & 0xFFFFFFFF
        return prog


class _Assembler:
    """Instructions with jumps to labels, resolved at the end. Conditional
    jumps only ever skip the next instruction (so every offset fits in a
    byte); a longer jump is an unconditional `ja`."""

    def __init__(self) -> None:
        self.code: list[list[int | str]] = []
        self.labels: dict[str, int] = {}
        self.pid_slots: list[int] = []
        self.clock_slots: list[int] = []

    def emit(self, operation: int, k: int | str = 0, true: int = 0, false: int = 0) -> None:
        self.code.append([operation, true, false, k])

    def emit_pid_compare(self, true: int, false: int) -> None:
        self.pid_slots.append(len(self.code))
        self.emit(_IF_EQUAL, 0, true, false)

    def emit_clock_compare(self, true: int, false: int) -> None:
        """Compares with the worker's CPU clocks' id, its kind bits clear."""
        self.clock_slots.append(len(self.code))
        self.emit(_IF_EQUAL, 0, true, false)

    def label(self, name: str) -> None:
        self.labels[name] = len(self.code)

    def assemble(self) -> Program:
        out = bytearray()
        for index, (operation, true, false, k) in enumerate(self.code):
            if isinstance(k, str):  # a jump to a label, always forward
                k = self.labels[k] - index - 1
                if k < 0:
                    raise ValueError("a filter's jumps go forward")
            out += _INSTRUCTION.pack(int(operation), int(true), int(false), int(k))
        return Program(bytes(out), tuple(self.pid_slots), tuple(self.clock_slots))


def build(machine: str) -> Program | None:
    """The filter for a machine; None for a machine it does not know."""
    known = MACHINES.get(machine)
    if known is None:
        return None
    architecture, column = known
    calls = sorted((number, name) for name, numbers in NUMBERS.items()
                   if (number := numbers[column]) is not None and name in ALLOWED)
    code = _Assembler()
    # Another ABI than the machine's: nothing a worker makes.
    code.emit(_LOAD, _ARCHITECTURE)
    code.emit(_IF_EQUAL, architecture, 1, 0)
    code.emit(_RETURN, _ENOSYS)
    code.emit(_LOAD, _NUMBER)
    # Newer calls than the table's, and those of the x32 ABI (the x32 bit
    # set): as on a kernel that lacks them.
    code.emit(_IF_ABOVE, LAST_KNOWN, 0, 1)
    code.emit(_RETURN, _ENOSYS)
    # A binary search over the numbers (the accumulator holds the number):
    # a few comparisons for any call, and EPERM for one not in the table.
    # Each range is (first, end) of `calls`.
    blocks: dict[tuple[object, ...], str] = {}
    pending: list[tuple[int, int, str | None]] = [(0, len(calls), None)]
    while pending:
        first, end, name = pending.pop()
        if name is not None:
            code.label(name)
        if end - first <= 3:
            for number, call in calls[first:end]:
                code.emit(_IF_EQUAL, number, 0, 1)
                rule = ALLOWED[call]
                if rule[0] == ALLOW:
                    code.emit(_RETURN, _ALLOW)
                elif rule[0] == NOT_IMPLEMENTED:
                    code.emit(_RETURN, _ENOSYS)
                else:
                    code.emit(_JUMP, blocks.setdefault(rule, f"rule {len(blocks)}"))
            code.emit(_RETURN, _EPERM)
            continue
        middle = (first + end) // 2
        above = f"calls from {calls[middle][0]}"
        code.emit(_IF_AT_LEAST, calls[middle][0], 0, 1)
        code.emit(_JUMP, above)
        # The lower half comes next, the upper half after it.
        pending.append((middle, end, above))
        pending.append((first, middle, None))
    for rule, label in blocks.items():
        code.label(label)
        _emit_rule(code, rule, column)
    return code.assemble()


def refused_flags(kind: str, column: int) -> int:
    """The flags a PRIVATE or READ_ONLY rule refuses on a machine (its
    column of `NUMBERS`)."""
    if kind == PRIVATE:
        return _MAP_SHARED | _MAP_HUGETLB
    return OPEN_WRITING | O_DIRECT[column]


def _emit_rule(code: _Assembler, rule: tuple[object, ...], column: int) -> None:
    """The instructions of a rule that looks at an argument (its low 32
    bits, all the kernel reads of an int); each ends in a return."""
    kind = rule[0]
    code.emit(_LOAD, _argument(int(rule[1])))  # type: ignore[call-overload]
    if kind == OWN:
        code.emit(_IF_EQUAL, 0, 0, 1)
        code.emit(_RETURN, _ALLOW)
        code.emit_pid_compare(0, 1)
        code.emit(_RETURN, _ALLOW)
        code.emit(_RETURN, _EPERM)
    elif kind == SIGNAL:
        code.emit_pid_compare(1, 0)
        code.emit(_RETURN, _EPERM)
        _emit_one_of(code, int(rule[2]), rule[3])  # type: ignore[call-overload, arg-type]
    elif kind == PRIVATE or kind == READ_ONLY:
        code.emit(_IF_ANY_SET, refused_flags(str(kind), column), 0, 1)
        code.emit(_RETURN, _EPERM)
        code.emit(_RETURN, _ALLOW)
    elif kind == ONE_OF:
        _emit_one_of(code, None, rule[2])  # type: ignore[arg-type]
    elif kind == FLAGS:
        # F_SETFL last, its flags looked at; the other commands allowed.
        for value in rule[2]:  # type: ignore[attr-defined]
            if value != _F_SETFL:
                code.emit(_IF_EQUAL, value, 0, 1)
                code.emit(_RETURN, _ALLOW)
        code.emit(_IF_EQUAL, _F_SETFL, 1, 0)
        code.emit(_RETURN, _EPERM)
        code.emit(_LOAD, _argument(2))
        code.emit(_IF_ANY_SET, O_DIRECT[column], 0, 1)
        code.emit(_RETURN, _EPERM)
        code.emit(_RETURN, _ALLOW)
    elif kind == CLOCK:
        code.emit(_IF_ABOVE, LAST_SYSTEM_CLOCK, 1, 0)
        code.emit(_RETURN, _ALLOW)
        code.emit(_AND, 3)  # a CPU clock's kind: a descriptor's clock is no CPU clock
        code.emit(_IF_EQUAL, _DESCRIPTOR_CLOCK, 0, 1)
        code.emit(_RETURN, _EPERM)
        code.emit(_LOAD, _argument(int(rule[1])))  # type: ignore[call-overload]
        code.emit(_AND, 0xFFFFFFF8)  # the pid's part
        code.emit(_IF_EQUAL, _CPU_CLOCK_OF_ITSELF, 0, 1)
        code.emit(_RETURN, _ALLOW)
        code.emit_clock_compare(0, 1)
        code.emit(_RETURN, _ALLOW)
        code.emit(_RETURN, _EPERM)
    else:
        raise ValueError(f"unknown rule {rule!r}")


def _emit_one_of(code: _Assembler, index: int | None, values: tuple[int, ...]) -> None:
    """Allows the call when an argument (`index`, else the one loaded) is
    one of `values`; refuses it otherwise."""
    if index is not None:
        code.emit(_LOAD, _argument(index))
    for value in values:
        code.emit(_IF_EQUAL, value, 0, 1)
        code.emit(_RETURN, _ALLOW)
    code.emit(_RETURN, _EPERM)


class _Fprog(ctypes.Structure):
    len: int
    filter: int
    _fields_ = [("len", ctypes.c_ushort), ("filter", ctypes.c_void_p)]


# This machine's filter (None: a machine the filter does not know, or not
# Linux), built once when the module is imported.
PROGRAM: Final = build(platform.machine()) if sys.platform.startswith("linux") else None


def install(program: Program | None = PROGRAM, libc: ctypes.CDLL | None = None) -> bool:
    """Filters this process's system calls for good; False where that can't
    be had (a machine the filter does not know, a kernel without seccomp, an
    emulator that does not pass it on), and the process goes on unfiltered.
    `no_new_privs` must be set. `libc` is the C library's functions when
    they are loaded already."""
    if program is None:
        return False
    prog = program.loaded_for(os.getpid())
    if libc is None:
        try:
            libc = ctypes.CDLL(None, use_errno=True)
        except OSError:
            return False
    zero = ctypes.c_ulong(0)
    return int(libc.prctl(_PR_SET_SECCOMP, ctypes.c_ulong(_SECCOMP_MODE_FILTER),
                          ctypes.c_void_p(ctypes.addressof(prog)), zero, zero)) == 0


def filtered() -> bool:
    """Whether this process's system calls are filtered."""
    libc = ctypes.CDLL(None, use_errno=True)
    zero = ctypes.c_ulong(0)
    return int(libc.prctl(_PR_GET_SECCOMP, zero, zero, zero, zero)) == _SECCOMP_MODE_FILTER
