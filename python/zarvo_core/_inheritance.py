"""What a worker inherits from the worker server: nothing that its modules
opened or mapped to reach outside it.

The server imports the preloads and the policy's modules as the host
would, and a module may open a connection, a file or a device at import, or
map a file or shared memory. A fork copies all of that into every worker,
where an expression that escaped the policy could write on the connection,
or change the file in place through a shared mapping, past every check on
opening files. So, once the server has loaded everything and before it
forks its first worker:

- every descriptor it holds but its control socket and the workers'
  ruleset is replaced by `/dev/null` opened to read (the standard streams by
  `/dev/null` opened to read and write): a module that later uses one reads
  nothing and can't write, and never reaches another file, as a number left
  free could come to name;
- the shared mappings that could be written are listed, and each worker
  replaces them with memory that can't be touched (a module that uses one
  gets SIGSEGV; the worker is replaced) before its first evaluation; a
  private mapping is a copy of its own already.
"""

from __future__ import annotations

import ctypes
import os
import re
import resource
from collections.abc import Iterable
from typing import Final

_PROT_NONE: Final = 0
# The same on x86_64 and aarch64.
_MAP_PRIVATE: Final = 0x02
_MAP_FIXED: Final = 0x10
_MAP_ANONYMOUS: Final = 0x20
_MAP_NORESERVE: Final = 0x4000
# Where /proc is not mounted, the numbers looked at for open descriptors.
_MOST_SCANNED: Final = 1 << 16
# The first line of a mapping in /proc/self/smaps: its range, then more.
_MAPPING: Final = re.compile(r"[0-9a-f]+-[0-9a-f]+ ")


def _open_descriptors() -> list[int]:
    """This process's open descriptors."""
    for listing in ("/proc/self/fd", "/dev/fd"):
        try:
            names = os.listdir(listing)
        except OSError:
            continue
        candidates = [int(name) for name in names if name.isdigit()]
        break
    else:
        soft, _hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        most = _MOST_SCANNED if soft == resource.RLIM_INFINITY else min(soft, _MOST_SCANNED)
        candidates = list(range(most))
    found = []
    for fd in candidates:  # the listing's own descriptor is closed by now
        try:
            os.fstat(fd)
        except OSError:
            continue
        found.append(fd)
    return found


def seal_descriptors(kept: Iterable[int]) -> None:
    """Puts `/dev/null` in place of every open descriptor of this process
    but those `kept`: to read and write on 0 to 2, to read elsewhere."""
    kept = set(kept)
    null_both = os.open(os.devnull, os.O_RDWR)
    null_read = os.open(os.devnull, os.O_RDONLY)
    try:
        for fd in _open_descriptors():
            if fd in kept or fd in (null_both, null_read):
                continue
            os.dup2(null_both if fd <= 2 else null_read, fd, inheritable=fd <= 2)
        for fd in range(3):  # a standard stream a module closed
            if fd not in kept:
                os.dup2(null_both, fd)
    finally:
        os.close(null_both)
        os.close(null_read)


def shared_mappings() -> list[tuple[int, int]]:
    """The (start, end) of each shared mapping of this process that could
    be written: of a file opened to write, of shared memory, of shared
    anonymous memory. One that can never be written (the C library maps its
    table of character sets so, from a file opened to read) is left: it
    reaches nothing. The mappings come from /proc/self/maps (writable now);
    /proc/self/smaps tells which of the others may be made writable."""
    found: list[tuple[int, int]] = []
    read_only: list[tuple[int, int]] = []
    for start, end, permissions in _mappings("/proc/self/maps"):
        if permissions[3:4] == "s":
            (found if permissions[1:2] == "w" else read_only).append((start, end))
    if read_only:
        may_write = {(start, end) for start, end, flags in _mappings("/proc/self/smaps")
                     if {"sh", "mw"} <= set(flags.split())}
        found += [mapping for mapping in read_only if mapping in may_write]
    return sorted(found)


def _mappings(listing: str) -> list[tuple[int, int, str]]:
    """Each mapping's range, with its permissions (maps) or its flags
    (smaps, "VmFlags"); none where the listing can't be read."""
    found: list[tuple[int, int, str]] = []
    try:
        with open(listing, encoding="utf-8", errors="replace") as lines:
            for line in lines:
                if line.startswith("VmFlags:") and found:
                    found[-1] = (*found[-1][:2], line)
                elif _MAPPING.match(line):
                    bounds, permissions = line.split(maxsplit=2)[:2]
                    first, last = bounds.split("-")
                    found.append((int(first, 16), int(last, 16), permissions))
    except OSError:  # no /proc: nothing a worker could find either
        pass
    return found


def drop_mappings(ranges: Iterable[tuple[int, int]]) -> None:
    """Replaces each range with memory that can't be touched, in this
    process only (a forked worker)."""
    ranges = list(ranges)
    if not ranges:
        return
    libc = ctypes.CDLL(None, use_errno=True)
    libc.mmap.restype = ctypes.c_void_p
    libc.mmap.argtypes = (ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_long)
    libc.munmap.argtypes = (ctypes.c_void_p, ctypes.c_size_t)
    flags = _MAP_PRIVATE | _MAP_FIXED | _MAP_ANONYMOUS | _MAP_NORESERVE
    for start, end in ranges:
        if libc.mmap(start, end - start, _PROT_NONE, flags, -1, 0) != start and libc.munmap(start, end - start) != 0:
            error = ctypes.get_errno()
            raise OSError(error, f"a shared mapping can't be dropped: {os.strerror(error)}")
