"""Landlock, the kernel's access control for unprivileged processes, as the
isolated evaluator's workers use it.

A process builds a ruleset (the accesses it will control, and the paths
where some of them stay allowed), then restricts itself with it: from then
on the kernel refuses it, and every process it starts, each controlled
access that no rule allows. A restriction can't be undone. The worker
server builds one ruleset when it starts; each worker it forks restricts
itself with it before its first evaluation, which costs one system call.

The ruleset of a worker:

- writing is refused everywhere: no file written, truncated, created,
  removed, linked or renamed, no directory, device, pipe or socket file
  made, no device's ioctl (but `/dev/null`, which may be written);
- running a program is refused (`execve`);
- reading is allowed only beneath the directories that the documented uses
  need: those of `sys.path` (a context's modules and the policy's import
  from there; of `/`, which would be the whole file system, only the
  modules and regular packages in it), of the projects installed there as editable, of the modules
  the server has imported, the interpreter's prefixes, those of the shared
  libraries the server has loaded (another file it maps: that file alone),
  the system's libraries and data (`/usr`,
  `/lib*`), the few files of `/etc` that libc reads for libraries, time
  zones and user names, the tables of file types that `mimetypes` reads,
  `/dev/null`, `/dev/zero`, the random devices and the CPU list;
- TCP: binding and connecting are refused (kernel ABI 4);
- scopes: the worker can't signal a process outside its own domain (such
  as its server or the host) or connect to an abstract Unix socket made
  outside it (ABI 6).

Each kernel knows the access rights of its ABI version and those before;
the ruleset asks for those the kernel reports and that this module knows
(versions 1 to 7 add: 1 the file rights, 2 refer (linking or renaming into
another directory), 3 truncate, 4 TCP, 5 device ioctl, 6 scopes, 7 only
logging). Where the kernel has no Landlock (older than 5.13, turned off at
boot, or an emulator that does not pass the calls on) every call fails,
and a worker runs with its other limits only.

The system calls are made through libc's `syscall` with the numbers of the
kernel's generic table, which x86_64 and aarch64 share: 444, 445 and 446.
"""

from __future__ import annotations

import ctypes
import importlib.machinery
import json
import mimetypes
import os
import platform
import stat
import sys
import urllib.parse
from collections.abc import Iterable
from typing import Final

_SYSCALL_NUMBERS: Final[dict[str, tuple[int, int, int]]] = {
    "x86_64": (444, 445, 446),
    "aarch64": (444, 445, 446),
}
_CREATE_RULESET_VERSION: Final = 1 << 0
_RULE_PATH_BENEATH: Final = 1

# File system access rights.
FS_EXECUTE: Final = 1 << 0
FS_WRITE_FILE: Final = 1 << 1
FS_READ_FILE: Final = 1 << 2
FS_READ_DIR: Final = 1 << 3
FS_REMOVE_DIR: Final = 1 << 4
FS_REMOVE_FILE: Final = 1 << 5
FS_MAKE_CHAR: Final = 1 << 6
FS_MAKE_DIR: Final = 1 << 7
FS_MAKE_REG: Final = 1 << 8
FS_MAKE_SOCK: Final = 1 << 9
FS_MAKE_FIFO: Final = 1 << 10
FS_MAKE_BLOCK: Final = 1 << 11
FS_MAKE_SYM: Final = 1 << 12
FS_REFER: Final = 1 << 13
FS_TRUNCATE: Final = 1 << 14
FS_IOCTL_DEV: Final = 1 << 15
# The rights that apply to a file that is not a directory.
_FILE_RIGHTS: Final = FS_EXECUTE | FS_WRITE_FILE | FS_READ_FILE | FS_TRUNCATE | FS_IOCTL_DEV
# Network access rights.
NET_BIND_TCP: Final = 1 << 0
NET_CONNECT_TCP: Final = 1 << 1
# Scopes.
SCOPE_ABSTRACT_UNIX_SOCKET: Final = 1 << 0
SCOPE_SIGNAL: Final = 1 << 1

# What each ABI version adds: (file system rights, network rights, scopes).
_ADDED_BY_ABI: Final[dict[int, tuple[int, int, int]]] = {
    1: ((1 << 13) - 1, 0, 0),
    2: (FS_REFER, 0, 0),
    3: (FS_TRUNCATE, 0, 0),
    4: (0, NET_BIND_TCP | NET_CONNECT_TCP, 0),
    5: (FS_IOCTL_DEV, 0, 0),
    6: (0, 0, SCOPE_ABSTRACT_UNIX_SOCKET | SCOPE_SIGNAL),
}

READ: Final = FS_READ_FILE | FS_READ_DIR

# Read beneath these when they exist, besides the directories of the
# interpreter and its modules.
_SYSTEM_READABLE: Final = (
    "/usr", "/lib", "/lib32", "/lib64", "/libx32", "/etc/ld.so.cache", "/etc/ld.so.conf", "/etc/ld.so.conf.d",
    "/etc/localtime", "/etc/passwd", "/etc/group", "/etc/nsswitch.conf", "/dev/zero", "/dev/random",
    "/dev/urandom", "/sys/devices/system/cpu",
)
_NULL_DEVICE: Final = "/dev/null"


class _RulesetAttr(ctypes.Structure):
    handled_access_fs: int
    handled_access_net: int
    scoped: int
    _fields_ = [("handled_access_fs", ctypes.c_uint64), ("handled_access_net", ctypes.c_uint64),
                ("scoped", ctypes.c_uint64)]


class _PathBeneathAttr(ctypes.Structure):
    allowed_access: int
    parent_fd: int
    _pack_ = 1
    _fields_ = [("allowed_access", ctypes.c_uint64), ("parent_fd", ctypes.c_int32)]


class Landlock:
    """The three system calls on this machine, and the ABI version the
    kernel reports (0: no Landlock)."""

    def __init__(self) -> None:
        self.abi = 0
        numbers = _SYSCALL_NUMBERS.get(platform.machine())
        if numbers is None or not sys.platform.startswith("linux"):
            return
        self._create, self._add, self._restrict = numbers
        try:
            libc = ctypes.CDLL(None, use_errno=True)
            self._syscall = libc.syscall
        except (OSError, AttributeError):
            return
        self._syscall.restype = ctypes.c_long
        version = self._call(self._create, None, 0, _CREATE_RULESET_VERSION)
        self.abi = max(version, 0)

    def _call(self, number: int, *arguments: int | ctypes.c_void_p | None) -> int:
        """The system call's result; -1 when it failed (the error is not
        needed: any failure means this restriction can't be had). Every
        number goes as a full register's width."""
        converted = [ctypes.c_ulong(argument) if isinstance(argument, int) else argument for argument in arguments]
        return int(self._syscall(ctypes.c_long(number), *converted))

    def handled(self) -> tuple[int, int, int]:
        """The rights and scopes that the kernel and this module both know."""
        fs = net = scopes = 0
        for version, (more_fs, more_net, more_scopes) in _ADDED_BY_ABI.items():
            if version <= self.abi:
                fs, net, scopes = fs | more_fs, net | more_net, scopes | more_scopes
        return fs, net, scopes

    def create_ruleset(self, fs: int, net: int, scopes: int) -> int | None:
        """A ruleset that controls these rights and scopes (its fd), or None."""
        if self.abi == 0:
            return None
        attr = _RulesetAttr(fs, net, scopes)
        # The struct as long as the fields this kernel reads, each ABI's
        # fields after the last one's.
        size = 24 if scopes else 16 if net else 8
        fd = self._call(self._create, ctypes.c_void_p(ctypes.addressof(attr)), size, 0)
        return fd if fd >= 0 else None

    def allow_beneath(self, ruleset: int, path: str, rights: int) -> bool:
        """Allows `rights` beneath `path` (on the file itself when it is not
        a directory); False when the kernel refuses the rule. A path that
        can't be opened has nothing beneath it to allow."""
        try:
            fd = os.open(path, os.O_PATH | os.O_CLOEXEC)
        except OSError:
            return True
        try:
            if not stat.S_ISDIR(os.fstat(fd).st_mode):
                rights &= _FILE_RIGHTS
            if not rights:
                return True
            attr = _PathBeneathAttr(rights, fd)
            return self._call(self._add, ruleset, _RULE_PATH_BENEATH, ctypes.c_void_p(ctypes.addressof(attr)),
                              0) == 0
        finally:
            os.close(fd)

    def restrict_self(self, ruleset: int) -> bool:
        """Restricts this thread and what it starts with the ruleset (the
        process must have `no_new_privs` set)."""
        return self.abi > 0 and self._call(self._restrict, ruleset, 0) == 0


def _mapped_places() -> set[str]:
    """What the files this process has mapped open to reading: the
    directory of a shared library or extension module (an ELF file),
    wherever it was found, as the libraries beside it may be loaded later;
    any other mapped file alone."""
    found: set[str] = set()
    files: set[str] = set()
    try:
        with open("/proc/self/maps", encoding="utf-8", errors="replace") as maps:
            for line in maps:
                fields = line.split(maxsplit=5)
                if len(fields) == 6 and fields[5].startswith("/"):
                    files.add(fields[5].rstrip("\n").removesuffix(" (deleted)"))
    except OSError:
        pass
    for path in files:
        try:
            if not stat.S_ISREG(os.stat(path).st_mode):  # a device's memory: the device alone
                found.add(path)
                continue
            with open(path, "rb") as file:
                library = file.read(4) == b"\x7fELF"
        except OSError:
            continue
        found.add(os.path.dirname(path) if library else path)
    return found


def _module_directories() -> set[str]:
    """The directories of the modules this process has imported (a finder
    of its own may have found them off `sys.path`), and of the packages of
    each (their submodules may be imported later)."""
    found: set[str] = set()
    for module in list(sys.modules.values()):
        where = getattr(module, "__file__", None)
        if isinstance(where, str):
            found.add(os.path.dirname(where))
        paths = getattr(module, "__path__", None)
        if isinstance(paths, list):
            found.update(entry for entry in paths if isinstance(entry, str))
    return found


def _editable_projects(entries: Iterable[str]) -> set[str]:
    """The project directories of the distributions installed as editable
    beneath `entries` (each names its source in `direct_url.json`): a finder
    of the installer's imports their modules from there, off `sys.path`."""
    found: set[str] = set()
    for entry in entries:
        try:
            listing = [item.path for item in os.scandir(entry) if item.name.endswith(".dist-info")]
        except OSError:
            continue
        for metadata in listing:
            try:
                with open(os.path.join(metadata, "direct_url.json"), encoding="utf-8") as file:
                    described = json.load(file)
            except (OSError, ValueError):
                continue
            url = described.get("url") if isinstance(described, dict) else None
            editable = isinstance(described, dict) and isinstance(described.get("dir_info"), dict) \
                and described["dir_info"].get("editable") is True
            if editable and isinstance(url, str) and url.startswith("file://"):
                found.add(urllib.parse.unquote(urllib.parse.urlsplit(url).path))
    return found


def _importable_in(directory: str) -> set[str]:
    """What an import may read in a directory of `sys.path`, for `/` (a host
    started from there with `python -c`, `-m` or a server's command): the
    modules there (a file with an import suffix), the regular packages (a
    directory with an `__init__` module) and `__pycache__`. A directory
    without `__init__`, which an import could take as a namespace package,
    is not among them: granting a directory grants all that is beneath it."""
    suffixes = tuple(importlib.machinery.all_suffixes())
    found: set[str] = set()
    try:
        entries = list(os.scandir(directory))
    except OSError:
        return found
    for entry in entries:
        try:
            if entry.is_dir():
                if entry.name == "__pycache__" or any(
                        os.path.isfile(os.path.join(entry.path, "__init__" + suffix)) for suffix in suffixes):
                    found.add(entry.path)
            elif entry.name.endswith(suffixes) and entry.is_file():
                found.add(entry.path)
        except OSError:
            continue
    return {os.path.realpath(place) for place in found}


def readable_paths() -> list[str]:
    """Where a worker may read, none beneath another: what this process's
    imports and libraries come from, and the system's libraries and data."""
    places = {entry for entry in sys.path if isinstance(entry, str) and entry}
    places |= _editable_projects(sorted(places))
    places |= _module_directories()
    places |= {sys.prefix, sys.exec_prefix, sys.base_prefix, sys.base_exec_prefix}
    places |= {entry for entry in os.environ.get("LD_LIBRARY_PATH", "").split(":") if entry}
    places |= _mapped_places()
    places |= {os.fspath(place) for place in (*_SYSTEM_READABLE, *mimetypes.knownfiles) if os.path.exists(place)}
    resolved = {os.path.realpath(place) for place in places if os.path.isabs(place)}
    if "/" in resolved:  # never the whole file system: what imports take from there
        resolved.discard("/")
        resolved |= _importable_in("/")
    kept: list[str] = []
    for place in sorted(resolved, key=lambda place: (len(place), place)):
        if not any(place.startswith(above.rstrip("/") + "/") for above in kept):  # not beneath one kept
            kept.append(place)
    return kept


class Restriction:
    """A worker's ruleset (its fd) and what it controls: file system rights,
    network rights and scopes."""

    __slots__ = ("fd", "fs", "net", "scopes")

    def __init__(self, fd: int, fs: int, net: int, scopes: int) -> None:
        self.fd = fd
        self.fs = fs
        self.net = net
        self.scopes = scopes


def worker_restriction(landlock: Landlock, readable: Iterable[str]) -> Restriction | None:
    """The ruleset a worker restricts itself with; None without Landlock.
    Should the kernel refuse a part of it, the next try goes without that
    part: reading left uncontrolled rather than refused where it is needed,
    then the network and scopes, and writing is what is controlled last."""
    fs, net, scopes = landlock.handled()
    readable = list(readable)
    tries = [(fs, net, scopes), (fs & ~READ, net, scopes), (fs & ~READ, 0, 0)]
    for handled_fs, handled_net, handled_scopes in tries:
        if not handled_fs:
            return None
        fd = landlock.create_ruleset(handled_fs, handled_net, handled_scopes)
        if fd is None:
            continue
        rules = [(_NULL_DEVICE, (FS_READ_FILE | FS_WRITE_FILE | FS_TRUNCATE) & handled_fs)]
        if handled_fs & READ:
            rules += [(place, READ) for place in readable]
        if all(landlock.allow_beneath(fd, place, rights) for place, rights in rules):
            return Restriction(fd, handled_fs, handled_net, handled_scopes)
        os.close(fd)
    return None
