"""The last step of a worker's setup, after its limits and Landlock and
before its first evaluation: it drops every capability (`_capabilities`),
then filters its own system calls (`_seccomp`), for good. Where the kernel
offers no seccomp, the worker goes on with its other limits."""

from __future__ import annotations

import ctypes

from zarvo_core import _capabilities, _seccomp


def prepare(libc: ctypes.CDLL) -> None:
    """Makes, in the process that forks the workers, what each of them
    then only uses: the filter in memory, and the C library's functions
    that the setup calls."""
    for name in ("capget", "capset", "prctl"):
        getattr(libc, name)
    if _seccomp.PROGRAM is not None:
        _seccomp.PROGRAM.load()


def finish_setup(libc: ctypes.CDLL | None = None) -> bool:
    """Confines this process; whether its system calls are now filtered.
    `no_new_privs` must be set. `libc` is the C library's functions when
    they are loaded already (a worker has its server's)."""
    _capabilities.drop_all(libc)  # first: the filter refuses `capset`
    return _seccomp.install(libc=libc)
