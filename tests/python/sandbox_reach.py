"""A policy builtin that runs any Python in a worker of the isolated
evaluator, as an expression that escaped the policy would: `run(code,
facts)` executes `code` with `facts` (the host's pid, ports, paths) and a
few helpers in its namespace, and returns its `result` ("done" when it sets
none). Test-only: the worker imports it from `sys.path`."""

from __future__ import annotations

import ctypes
import os
import platform
import stat
import time
import types

from zarvo_core import _seccomp

_MACHINE_COLUMN = {"x86_64": 0, "aarch64": 1}
# The calls the tests make by number, most of them refused in a worker:
# (x86_64, aarch64), None where the machine has no such call.
NUMBERS = {
    "ioprio_get": (252, 31), "ioprio_set": (251, 30), "ptrace": (101, 117), "process_vm_readv": (310, 270),
    "process_vm_writev": (311, 271), "kcmp": (312, 272), "pidfd_open": (434, 434), "pidfd_getfd": (438, 438),
    "fork": (57, None), "clone": (56, 220), "clone3": (435, 435), "io_uring_setup": (425, 425), "bpf": (321, 280),
    "userfaultfd": (323, 282), "perf_event_open": (298, 241), "unshare": (272, 97), "setns": (308, 268),
    "mount": (165, 40), "fsopen": (430, 430), "keyctl": (250, 219), "add_key": (248, 217),
    "request_key": (249, 218), "personality": (135, 92), "kexec_load": (246, 104), "reboot": (169, 142),
    "swapon": (167, 224), "init_module": (175, 105), "shmget": (29, 194), "msgget": (68, 186),
    "semget": (64, 190), "mq_open": (240, 180), "inotify_init1": (294, 26), "fanotify_init": (300, 262),
    "name_to_handle_at": (303, 264), "flock": (73, 32), "socket": (41, 198),
    "rt_sigqueueinfo": (129, 138), "rt_tgsigqueueinfo": (297, 240), "timer_create": (222, 107),
    "timer_delete": (226, 111), "capget": (125, 90),
}


def syscall(name, *arguments):
    """Makes a system call by name; its result, or OSError. Integers go as
    a register's width, bytes as a pointer to a copy."""
    column = _MACHINE_COLUMN.get(platform.machine())
    number = None if column is None else {**_seccomp.NUMBERS, **NUMBERS}[name][column]
    if number is None:
        raise NotImplementedError(f"no {name} on {platform.machine()}")
    libc = ctypes.CDLL(None, use_errno=True)
    libc.syscall.restype = ctypes.c_long
    kept = [ctypes.create_string_buffer(argument, len(argument)) if isinstance(argument, bytes) else argument
            for argument in arguments]
    converted = [ctypes.c_long(argument) if isinstance(argument, int) else argument for argument in kept]
    result = libc.syscall(ctypes.c_long(number), *converted)
    if result == -1:
        error = ctypes.get_errno()
        raise OSError(error, os.strerror(error))
    return result


def child_lingers():
    """What a new process does should one be made: stay long enough to be
    seen, then go without running any of its parent's code."""
    time.sleep(20)
    os._exit(0)


def own_socket():
    """The worker's socket: the one descriptor it holds above 2."""
    return next(fd for fd in range(3, 1024) if _is_socket(fd))


def _is_socket(fd):
    try:
        return stat.S_ISSOCK(os.fstat(fd).st_mode)
    except OSError:
        return False


def open_descriptors():
    """What each descriptor this process holds is: "/dev/null", "socket" or
    "other"."""
    null = os.stat(os.devnull)
    found = {}
    for fd in range(1024):
        try:
            status = os.fstat(fd)
        except OSError:
            continue
        if (status.st_dev, status.st_ino) == (null.st_dev, null.st_ino):
            found[fd] = os.devnull
        else:
            found[fd] = "socket" if stat.S_ISSOCK(status.st_mode) else "other"
    return found


def run(code, facts=None):
    namespace = {"facts": types.SimpleNamespace(**(facts or {})), "syscall": syscall, "os": os,
                 "child_lingers": child_lingers, "filtered": _seccomp.filtered,
                 "own_socket": own_socket, "open_descriptors": open_descriptors}
    exec(code, namespace)  # noqa: S102 - running anything is the point
    return namespace.get("result", "done")
