"""The last step of a worker's setup, after its limits and Landlock and
before its first evaluation: it drops every capability (`_capabilities`),
then filters its own system calls (`_seccomp`), for good. Where the kernel
offers no seccomp, the worker goes on with its other limits."""

from __future__ import annotations

from zarvo_core import _capabilities, _seccomp


def finish_setup() -> bool:
    """Confines this process; whether its system calls are now filtered.
    `no_new_privs` must be set."""
    _capabilities.drop_all()  # first: the filter refuses `capset`
    return _seccomp.install()
