"""A policy builtin that runs any Python in a worker of the isolated
evaluator, as an expression that escaped the policy would: `run(code,
facts)` executes `code` with `facts` (the host's pid, ports, paths) and a
few helpers in its namespace, and returns its `result` ("done" when it sets
none). Test-only: the worker imports it from `sys.path`."""

from __future__ import annotations

import ctypes
import os
import platform
import time
import types

from zarvo_core import _capabilities, _seccomp

_MACHINE_COLUMN = {"x86_64": 0, "aarch64": 1}
# Calls the filter lets through, which the tests make: (x86_64, aarch64).
_OTHER_NUMBERS = {"ioprio_get": (252, 31)}


def syscall(name, *arguments):
    """Makes a system call by name; its result, or OSError. Integers go as
    a register's width, bytes as a pointer to a copy."""
    column = _MACHINE_COLUMN.get(platform.machine())
    number = None if column is None else {**_seccomp.NUMBERS, **_OTHER_NUMBERS}[name][column]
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


def capabilities():
    found = _capabilities.current()
    return found.effective, found.permitted, found.inheritable, found.bounding, found.ambient


def run(code, facts=None):
    namespace = {"facts": types.SimpleNamespace(**(facts or {})), "syscall": syscall, "os": os,
                 "child_lingers": child_lingers, "filtered": _seccomp.filtered, "capabilities": capabilities}
    exec(code, namespace)  # noqa: S102 - running anything is the point
    return namespace.get("result", "done")
