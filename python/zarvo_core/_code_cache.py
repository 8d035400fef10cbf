"""A sandbox's cache of compiled expressions, bounded by entries and by bytes.

Code compiled from a rewritten expression is large beside its text: every
name, call, attribute and subscript becomes a call of a sandbox function
with its span, so an expression of 3,400 characters compiles to code of a
quarter to a third of a megabyte. A cache bounded by its number of entries
alone could hold hundreds of megabytes (in a worker, a budget taken from
every evaluation that follows). This one also counts the bytes its entries
hold and drops the least recently used past either bound.

An entry's bytes are estimated from its code: each code object, its tables,
constants and names, as `sys.getsizeof` gives them, taken twice for what
the walk does not see (the interpreter's tables of names and locals, the
allocator's rounding), and the expression's text. Against what the process
really holds after a compile, the estimate is a little above for long
expressions and within a fifth below for the shortest, whose entries the
entry bound limits first.

Lookups take no lock: a hit is a dict read and a move to the end of the
order, each atomic under the interpreter lock; an entry that another
thread dropped between the two is simply found no more. Additions and
drops hold a lock, so the count of bytes stays exact. The code is compiled
outside it: two threads that miss the same expression compile it twice and
keep one.
"""

from __future__ import annotations

import collections
import sys
import threading
import types
from collections.abc import Callable


def code_bytes(expression: str, code: types.CodeType) -> int:
    """The bytes an entry of `expression` and its `code` is counted for."""
    total = 0
    parts: list[object] = [code]
    while parts:  # a walk with a stack of its own: nested code is as deep as the expression
        part = parts.pop()
        total += sys.getsizeof(part)
        kind = type(part)
        if isinstance(part, types.CodeType):
            # co_exceptiontable is new in Python 3.11.
            parts += (part.co_linetable, getattr(part, "co_exceptiontable", b""), part.co_consts,
                      part.co_names, part.co_varnames, part.co_cellvars, part.co_freevars)
        elif kind is tuple or kind is frozenset:
            parts += part  # type: ignore[arg-type]
    return 2 * total + sys.getsizeof(expression)


class CodeCache:
    """Compiled code by expression text: at most `max_entries` entries and
    `max_bytes` bytes (as `code_bytes` counts them), the least recently used
    dropped first. An expression whose entry alone passes `max_bytes` is
    compiled at each use and never kept."""

    __slots__ = ("_compile", "_entries", "_touch", "_lock", "max_entries", "max_bytes", "bytes")

    def __init__(self, compile_expression: Callable[[str], types.CodeType], max_entries: int, max_bytes: int) -> None:
        self._compile = compile_expression
        self._entries: collections.OrderedDict[str, tuple[types.CodeType, int]] = collections.OrderedDict()
        self._touch = self._entries.move_to_end
        self._lock = threading.Lock()
        self.max_entries = max_entries
        self.max_bytes = max_bytes
        self.bytes = 0

    def __len__(self) -> int:
        return len(self._entries)

    def code(self, expression: str) -> types.CodeType:
        """The code of `expression`, compiled and kept when it is not here."""
        entry = self._entries.get(expression)
        if entry is None:
            return self._add(expression)
        try:
            self._touch(expression)
        except KeyError:  # dropped meanwhile by another thread
            pass
        return entry[0]

    def _add(self, expression: str) -> types.CodeType:
        code = self._compile(expression)
        if self.max_entries == 0:
            return code
        size = code_bytes(expression, code)
        if size > self.max_bytes:
            return code
        entries = self._entries
        with self._lock:
            replaced = entries.pop(expression, None)
            if replaced is not None:
                self.bytes -= replaced[1]
            entries[expression] = (code, size)
            self.bytes += size
            while len(entries) > self.max_entries or self.bytes > self.max_bytes:
                _, (_, dropped) = entries.popitem(last=False)
                self.bytes -= dropped
        return code
