"""A process's capabilities (the privileges of root, split into parts), read
and dropped: a worker started by a host that runs as root holds none
before its first evaluation.

Dropped are the effective, permitted and inheritable sets (`capset`, which
may always lower them), the ambient set, and the bounding set, which caps
what a program it runs could gain. Lowering the bounding set takes
`CAP_SETPCAP`: a process of an ordinary user (which holds no capability
already) keeps the full bounding set it was given, and with `no_new_privs`
set nothing it runs can gain from it. Everything goes through libc's
`capget`, `capset` and `prctl`: `/proc` may be closed to the caller.
"""

from __future__ import annotations

import ctypes
import errno
from typing import Final

_VERSION_3: Final = 0x20080522  # 64-bit sets, as two 32-bit halves
_PR_CAPBSET_READ: Final = 23
_PR_CAPBSET_DROP: Final = 24
_PR_CAP_AMBIENT: Final = 47
_PR_CAP_AMBIENT_IS_SET: Final = 1
_PR_CAP_AMBIENT_CLEAR_ALL: Final = 4
_CAP_SETPCAP: Final = 8
# More than any kernel numbers; the kernel says EINVAL past its last.
_MOST: Final = 64


class _Header(ctypes.Structure):
    version: int
    pid: int
    _fields_ = [("version", ctypes.c_uint32), ("pid", ctypes.c_int)]


class _Data(ctypes.Structure):
    effective: int
    permitted: int
    inheritable: int
    _fields_ = [("effective", ctypes.c_uint32), ("permitted", ctypes.c_uint32), ("inheritable", ctypes.c_uint32)]


class Capabilities:
    """The sets of a process: each a bit mask of capability numbers."""

    __slots__ = ("effective", "permitted", "inheritable", "bounding", "ambient")

    def __init__(self, effective: int, permitted: int, inheritable: int, bounding: int, ambient: int) -> None:
        self.effective = effective
        self.permitted = permitted
        self.inheritable = inheritable
        self.bounding = bounding
        self.ambient = ambient

    def __repr__(self) -> str:
        return (f"Capabilities(effective={self.effective:#x}, permitted={self.permitted:#x}, inheritable="
                f"{self.inheritable:#x}, bounding={self.bounding:#x}, ambient={self.ambient:#x})")


def _libc() -> ctypes.CDLL:
    return ctypes.CDLL(None, use_errno=True)


def _prctl(libc: ctypes.CDLL, option: int, first: int = 0, second: int = 0) -> int:
    zero = ctypes.c_ulong(0)
    return int(libc.prctl(option, ctypes.c_ulong(first), ctypes.c_ulong(second), zero, zero))


def _per_capability(libc: ctypes.CDLL, option: int, ambient: bool = False) -> int:
    """The capabilities for which the `prctl` answers 1, as a mask."""
    mask = 0
    for number in range(_MOST):
        answer = _prctl(libc, option, _PR_CAP_AMBIENT_IS_SET, number) if ambient else _prctl(libc, option, number)
        if answer < 0:  # past the kernel's last capability, or no such set
            break
        mask |= (answer == 1) << number
    return mask


def current() -> Capabilities:
    """This process's capabilities."""
    libc = _libc()
    header = _Header(_VERSION_3, 0)
    halves = (_Data * 2)()
    if libc.capget(ctypes.byref(header), halves) != 0:
        raise OSError(ctypes.get_errno(), "capget failed")
    low, high = halves[0], halves[1]
    return Capabilities(low.effective | high.effective << 32, low.permitted | high.permitted << 32,
                        low.inheritable | high.inheritable << 32, _per_capability(libc, _PR_CAPBSET_READ),
                        # none to read before Linux 4.3, whose prctl says EINVAL
                        _per_capability(libc, _PR_CAP_AMBIENT, ambient=True))


def drop_all(libc: ctypes.CDLL | None = None) -> None:
    """Drops every capability this process may drop: all of them when it
    holds `CAP_SETPCAP`, else all but the bounding set's. `libc` is the C
    library's functions when they are loaded already (a worker has the
    server's: loading them again would cost each fork its share)."""
    libc = libc or _libc()
    header = _Header(_VERSION_3, 0)
    halves = (_Data * 2)()
    if libc.capget(ctypes.byref(header), halves) != 0:
        return  # no capabilities on this kernel to hold
    _prctl(libc, _PR_CAP_AMBIENT, _PR_CAP_AMBIENT_CLEAR_ALL)  # EINVAL before Linux 4.3: nothing to clear
    if halves[0].effective & (1 << _CAP_SETPCAP):
        for number in range(_MOST):
            if _prctl(libc, _PR_CAPBSET_DROP, number) < 0 and ctypes.get_errno() == errno.EINVAL:  # past the last
                break
    if any(getattr(half, field) for half in halves for field in ("effective", "permitted", "inheritable")):
        libc.capset(ctypes.byref(header), (_Data * 2)())
