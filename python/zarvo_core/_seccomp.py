"""A worker's system-call filter (the kernel's seccomp): the calls a worker
never needs are refused, with `EPERM`, whatever the other restrictions
leave open.

The filter is a short classic-BPF program that the kernel runs on every
system call of the worker and of the threads it starts: it reads the
architecture, the call's number and, for a few calls, an argument, and
answers "allow" or "fail with this errno". It is built here, in Python, as
plain bytes, once per server (at import), for the machine the server runs
on; a worker copies it, writes its own pid into it and installs it with one
`prctl`, for good. Python rather than the native module: the program is
data, made once per server and installed once per worker, so nothing is
gained by compiling it, and the table stays beside the code that reads it;
ctypes already makes the worker's other setup calls (`_landlock`).

Refused:

- new sockets and socket pairs, and binding, listening, accepting and
  connecting (the worker keeps the socket it was started with, already
  connected to the pool);
- acting on another process: its limits (`prlimit64`), priority
  (`setpriority`, `ioprio_set`) and scheduling (`sched_set*`) but for the
  worker itself (pid 0 or its own); signals but to itself (`kill`,
  `tgkill`, `rt_sigqueueinfo` and `rt_tgsigqueueinfo` aimed at its own pid,
  `tkill` not at all); tracing, reading or writing another's memory,
  comparing or taking its files (`ptrace`, `process_vm_*`, `kcmp`,
  `pidfd_*`), moving its pages (`migrate_pages`, `move_pages`), advising on
  its memory (`process_madvise`, `process_mrelease`), and asking for a
  signal on input to go to another process (`fcntl`'s `F_SETOWN`);
- new processes: `fork`, `vfork`, `clone` unless it makes a thread (of
  this process, in its namespaces), and programs (`execve`, `execveat`);
  `clone3` passes its flags in memory that a filter can't read: it fails
  with `ENOSYS`, so that the C library makes threads with `clone`;
- file metadata: the `chmod`, `chown`, `utime` and `setxattr` /
  `removexattr` families, `file_setattr`, and the `ioctl`s that set a
  file's flags; `mknod`;
- the kernel's wide doors: `io_uring_*`, `bpf`, `userfaultfd`,
  `perf_event_open`, `unshare`, `setns`, `mount`, `umount2`, `pivot_root`,
  `chroot` and the new mount API, `keyctl`, `add_key`, `request_key`,
  `personality`, `kexec_*`, `reboot`, `swapon`, `swapoff`, the module
  loading calls, file handles (`name_to_handle_at`, `open_by_handle_at`),
  `fanotify_*`, `acct`, `quotactl*`, setting the clock or the host name,
  `syslog`, `vhangup`, the x86 port and descriptor-table calls, `seccomp`
  itself, changing the process's user, groups or capabilities, and the
  `ioctl`s that push input into a terminal (`TIOCSTI`, `TIOCLINUX`);
- calls newer than this table (above `file_setattr`, 469) fail with
  `ENOSYS`, as on a kernel that lacks them, and so do calls made in
  another ABI than the machine's (x32, or 32-bit calls of an x86_64 or
  aarch64 process), which a worker never makes.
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

# The numbers of the calls the filter looks at: (x86_64, aarch64), None
# where the machine has no such call.
NUMBERS: Final[dict[str, tuple[int | None, int | None]]] = {
    # sockets
    "socket": (41, 198), "socketpair": (53, 199), "connect": (42, 203), "bind": (49, 200), "listen": (50, 201),
    "accept": (43, 202), "accept4": (288, 242),
    # other processes
    "prlimit64": (302, 261), "setpriority": (141, 140), "ioprio_set": (251, 30),
    "sched_setaffinity": (203, 122), "sched_setscheduler": (144, 119), "sched_setparam": (142, 118),
    "sched_setattr": (314, 274), "kill": (62, 129), "tkill": (200, 130), "tgkill": (234, 131),
    "rt_sigqueueinfo": (129, 138), "rt_tgsigqueueinfo": (297, 240), "ptrace": (101, 117),
    "process_vm_readv": (310, 270), "process_vm_writev": (311, 271), "kcmp": (312, 272),
    "pidfd_send_signal": (424, 424), "pidfd_open": (434, 434), "pidfd_getfd": (438, 438),
    "migrate_pages": (256, 238), "move_pages": (279, 239), "process_madvise": (440, 440),
    "process_mrelease": (448, 448), "fcntl": (72, 25),
    # new processes
    "fork": (57, None), "vfork": (58, None), "clone": (56, 220), "clone3": (435, 435), "execve": (59, 221),
    "execveat": (322, 281),
    # file metadata
    "chmod": (90, None), "fchmod": (91, 52), "fchmodat": (268, 53), "fchmodat2": (452, 452),
    "chown": (92, None), "fchown": (93, 55), "lchown": (94, None), "fchownat": (260, 54),
    "utime": (132, None), "utimes": (235, None), "futimesat": (261, None), "utimensat": (280, 88),
    "setxattr": (188, 5), "lsetxattr": (189, 6), "fsetxattr": (190, 7), "removexattr": (197, 14),
    "lremovexattr": (198, 15), "fremovexattr": (199, 16), "setxattrat": (463, 463), "removexattrat": (466, 466),
    "file_setattr": (469, 469), "mknod": (133, None), "mknodat": (259, 33), "ioctl": (16, 29),
    # the kernel's wide doors
    "io_uring_setup": (425, 425), "io_uring_enter": (426, 426), "io_uring_register": (427, 427),
    "bpf": (321, 280), "userfaultfd": (323, 282), "perf_event_open": (298, 241), "unshare": (272, 97),
    "setns": (308, 268), "mount": (165, 40), "umount2": (166, 39), "pivot_root": (155, 41), "chroot": (161, 51),
    "open_tree": (428, 428), "move_mount": (429, 429), "fsopen": (430, 430), "fsconfig": (431, 431),
    "fsmount": (432, 432), "fspick": (433, 433), "mount_setattr": (442, 442), "open_tree_attr": (467, 467),
    "keyctl": (250, 219), "add_key": (248, 217), "request_key": (249, 218), "personality": (135, 92),
    "kexec_load": (246, 104), "kexec_file_load": (320, 294), "reboot": (169, 142), "swapon": (167, 224),
    "swapoff": (168, 225), "init_module": (175, 105), "finit_module": (313, 273), "delete_module": (176, 106),
    "name_to_handle_at": (303, 264), "open_by_handle_at": (304, 265), "fanotify_init": (300, 262),
    "fanotify_mark": (301, 263), "acct": (163, 89), "quotactl": (179, 60), "quotactl_fd": (443, 443),
    "settimeofday": (164, 170), "clock_settime": (227, 112), "clock_adjtime": (305, 266),
    "adjtimex": (159, 171), "sethostname": (170, 161), "setdomainname": (171, 162), "syslog": (103, 116),
    "vhangup": (153, 58), "iopl": (172, None), "ioperm": (173, None), "modify_ldt": (154, None),
    "seccomp": (317, 277), "setuid": (105, 146), "setgid": (106, 144), "setreuid": (113, 145),
    "setregid": (114, 143), "setresuid": (117, 147), "setresgid": (119, 149), "setfsuid": (122, 151),
    "setfsgid": (123, 152), "setgroups": (116, 159), "capset": (126, 91),
}

# What the filter does with a call: refuse it, or look at an argument.
REFUSE: Final = "refuse"
NOT_IMPLEMENTED: Final = "enosys"
OWN: Final = "own"  # the pid argument is 0 or the worker's own
SELF: Final = "self"  # the pid argument is the worker's own
OWN_PROCESS: Final = "own process"  # (which, who) names the worker's own process
THREAD: Final = "thread"  # clone makes a thread
NOT_THESE: Final = "not these"  # an argument is none of the values given

_PRIO_PROCESS: Final = 0
_IOPRIO_WHO_PROCESS: Final = 1
_CLONE_THREAD: Final = 0x00010000
# CLONE_NEWNS, NEWCGROUP, NEWUTS, NEWIPC, NEWUSER, NEWPID, NEWNET.
_CLONE_NAMESPACES: Final = 0x00020000 | 0x02000000 | 0x04000000 | 0x08000000 | 0x10000000 | 0x20000000 \
    | 0x40000000
_F_SETOWN: Final = 8
_F_SETOWN_EX: Final = 15
# The ioctls that set a file's flags (64-bit and 32-bit argument forms,
# and the extended attributes' form), and those that push input into a
# terminal. Both machines encode ioctl numbers alike.
_REFUSED_IOCTLS: Final = (0x40086602, 0x40046602, 0x401C5820, 0x5412, 0x541C)

_WIDE_DOORS: Final = (
    "io_uring_setup", "io_uring_enter", "io_uring_register", "bpf", "userfaultfd", "perf_event_open", "unshare",
    "setns", "mount", "umount2", "pivot_root", "chroot", "open_tree", "move_mount", "fsopen", "fsconfig", "fsmount",
    "fspick", "mount_setattr", "open_tree_attr", "keyctl", "add_key", "request_key", "personality", "kexec_load",
    "kexec_file_load", "reboot", "swapon", "swapoff", "init_module", "finit_module", "delete_module",
    "name_to_handle_at", "open_by_handle_at", "fanotify_init", "fanotify_mark", "acct", "quotactl", "quotactl_fd",
    "settimeofday", "clock_settime", "clock_adjtime", "adjtimex", "sethostname", "setdomainname", "syslog",
    "vhangup", "iopl", "ioperm", "modify_ldt", "seccomp", "setuid", "setgid", "setreuid", "setregid", "setresuid",
    "setresgid", "setfsuid", "setfsgid", "setgroups", "capset",
)

# Each call the filter looks at, and the rule for it.
RULES: Final[dict[str, tuple[object, ...]]] = {
    **{name: (REFUSE,) for name in ("socket", "socketpair", "connect", "bind", "listen", "accept", "accept4")},
    **{name: (OWN, 0) for name in ("prlimit64", "sched_setaffinity", "sched_setscheduler", "sched_setparam",
                                   "sched_setattr")},
    "setpriority": (OWN_PROCESS, _PRIO_PROCESS), "ioprio_set": (OWN_PROCESS, _IOPRIO_WHO_PROCESS),
    **{name: (SELF, 0) for name in ("kill", "tgkill", "rt_sigqueueinfo", "rt_tgsigqueueinfo")},
    **{name: (REFUSE,) for name in ("tkill", "ptrace", "process_vm_readv", "process_vm_writev", "kcmp",
                                    "pidfd_send_signal", "pidfd_open", "pidfd_getfd", "migrate_pages", "move_pages",
                                    "process_madvise", "process_mrelease")},
    "fcntl": (NOT_THESE, 1, (_F_SETOWN, _F_SETOWN_EX)),
    **{name: (REFUSE,) for name in ("fork", "vfork", "execve", "execveat")},
    "clone": (THREAD,),
    "clone3": (NOT_IMPLEMENTED,),
    **{name: (REFUSE,) for name in ("chmod", "fchmod", "fchmodat", "fchmodat2", "chown", "fchown", "lchown",
                                    "fchownat", "utime", "utimes", "futimesat", "utimensat", "setxattr", "lsetxattr",
                                    "fsetxattr", "removexattr", "lremovexattr", "fremovexattr", "setxattrat",
                                    "removexattrat", "file_setattr", "mknod", "mknodat")},
    "ioctl": (NOT_THESE, 1, _REFUSED_IOCTLS),
    **{name: (REFUSE,) for name in _WIDE_DOORS},
}

# The machines the filter knows: the architecture the kernel reports for
# their native calls (AUDIT_ARCH_*), and the column of `NUMBERS`.
MACHINES: Final[dict[str, tuple[int, int]]] = {
    "x86_64": (0xC000003E, 0),
    "aarch64": (0xC00000B7, 1),
}


class Program:
    """A filter's instructions (bytes of `struct sock_filter`) and where the
    worker's pid goes in them."""

    __slots__ = ("code", "pid_slots")

    def __init__(self, code: bytes, pid_slots: tuple[int, ...]) -> None:
        self.code = code
        self.pid_slots = pid_slots

    def for_process(self, pid: int) -> bytes:
        """The program with `pid` as the worker's own."""
        code = bytearray(self.code)
        for slot in self.pid_slots:
            offset = slot * _INSTRUCTION.size
            operation, true, false, _ = _INSTRUCTION.unpack_from(code, offset)
            _INSTRUCTION.pack_into(code, offset, operation, true, false, pid & 0xFFFFFFFF)
        return bytes(code)


class _Assembler:
    """Instructions with jumps to labels, resolved at the end. Conditional
    jumps only ever skip the next instruction (so every offset fits in a
    byte); a longer jump is an unconditional `ja`."""

    def __init__(self) -> None:
        self.code: list[list[int | str]] = []
        self.labels: dict[str, int] = {}
        self.pid_slots: list[int] = []

    def emit(self, operation: int, k: int | str = 0, true: int = 0, false: int = 0) -> None:
        self.code.append([operation, true, false, k])

    def emit_pid_compare(self, true: int, false: int) -> None:
        self.pid_slots.append(len(self.code))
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
        return Program(bytes(out), tuple(self.pid_slots))


def build(machine: str) -> Program | None:
    """The filter for a machine; None for a machine it does not know."""
    known = MACHINES.get(machine)
    if known is None:
        return None
    architecture, column = known
    calls = sorted((number, name) for name, numbers in NUMBERS.items()
                   if (number := numbers[column]) is not None and name in RULES)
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
    # a few comparisons for any call. Each range is (first, end) of `calls`.
    blocks: dict[tuple[object, ...], str] = {}
    pending: list[tuple[int, int, str | None]] = [(0, len(calls), None)]
    while pending:
        first, end, name = pending.pop()
        if name is not None:
            code.label(name)
        if end - first <= 3:
            for number, call in calls[first:end]:
                code.emit(_IF_EQUAL, number, 0, 1)
                rule = RULES[call]
                if rule[0] == REFUSE:
                    code.emit(_RETURN, _EPERM)
                elif rule[0] == NOT_IMPLEMENTED:
                    code.emit(_RETURN, _ENOSYS)
                else:
                    code.emit(_JUMP, blocks.setdefault(rule, f"rule {len(blocks)}"))
            code.emit(_RETURN, _ALLOW)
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
        _emit_rule(code, rule)
    return code.assemble()


def _emit_rule(code: _Assembler, rule: tuple[object, ...]) -> None:
    """The instructions of a rule that looks at an argument; each ends in a
    return."""
    kind = rule[0]
    if kind == OWN_PROCESS:  # which, then who: 0 or the worker's own pid
        code.emit(_LOAD, _argument(0))
        code.emit(_IF_EQUAL, int(rule[1]), 1, 0)  # type: ignore[call-overload]
        code.emit(_RETURN, _EPERM)
        kind, rule = OWN, (OWN, 1)
    if kind == OWN:
        code.emit(_LOAD, _argument(int(rule[1])))  # type: ignore[call-overload]
        code.emit(_IF_EQUAL, 0, 0, 1)
        code.emit(_RETURN, _ALLOW)
        code.emit_pid_compare(0, 1)
        code.emit(_RETURN, _ALLOW)
        code.emit(_RETURN, _EPERM)
    elif kind == SELF:
        code.emit(_LOAD, _argument(int(rule[1])))  # type: ignore[call-overload]
        code.emit_pid_compare(0, 1)
        code.emit(_RETURN, _ALLOW)
        code.emit(_RETURN, _EPERM)
    elif kind == THREAD:  # the kernel reads clone's flags as 32 bits
        code.emit(_LOAD, _argument(0))
        code.emit(_IF_ANY_SET, _CLONE_THREAD, 1, 0)
        code.emit(_RETURN, _EPERM)
        code.emit(_IF_ANY_SET, _CLONE_NAMESPACES, 0, 1)
        code.emit(_RETURN, _EPERM)
        code.emit(_RETURN, _ALLOW)
    elif kind == NOT_THESE:  # an int argument: its low 32 bits
        code.emit(_LOAD, _argument(int(rule[1])))  # type: ignore[call-overload]
        for value in rule[2]:  # type: ignore[attr-defined]
            code.emit(_IF_EQUAL, value, 0, 1)
            code.emit(_RETURN, _EPERM)
        code.emit(_RETURN, _ALLOW)
    else:
        raise ValueError(f"unknown rule {rule!r}")


class _Fprog(ctypes.Structure):
    len: int
    filter: int
    _fields_ = [("len", ctypes.c_ushort), ("filter", ctypes.c_void_p)]


# This machine's filter (None: a machine the filter does not know, or not
# Linux), built once when the module is imported.
PROGRAM: Final = build(platform.machine()) if sys.platform.startswith("linux") else None


def install(program: Program | None = PROGRAM) -> bool:
    """Filters this process's system calls (and those of the threads it
    starts) for good; False where that can't be had (a machine the filter
    does not know, a kernel without seccomp, an emulator that does not pass
    it on), and the process goes on unfiltered. `no_new_privs` must be set."""
    if program is None:
        return False
    code = ctypes.create_string_buffer(program.for_process(os.getpid()))
    prog = _Fprog(len(program.code) // _INSTRUCTION.size, ctypes.addressof(code))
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
