"""One call alone inside a bracket that callgrind can count on any Linux
Python: `counted_call(function)` runs `function()` from the comparison
callback of one call of the C library's `bsearch` over one element, made
through ctypes, which makes every foreign call through libffi's `ffi_call`.
Under `valgrind --tool=callgrind --collect-atstart=no
--toggle-collect=ffi_call --dump-after=ffi_call` (`CALLGRIND_OPTIONS`), each
such call is then one dump holding that call alone.

`ffi_call` is in libffi's dynamic symbol table, which every build of it has,
so counting needs no symbols of the interpreter (Debian's own python3 has
none) nor of the extension (a wheel may be stripped). Nothing else may make
a ctypes call while counted."""

from __future__ import annotations

import ctypes
from typing import Callable, TypeVar

T = TypeVar("T")

CALLGRIND_OPTIONS = ["--collect-atstart=no", "--toggle-collect=ffi_call", "--dump-after=ffi_call"]

_COMPARE = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
_bsearch = ctypes.CDLL(None).bsearch
_bsearch.restype = ctypes.c_void_p
_bsearch.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t, ctypes.c_size_t, _COMPARE]
_ELEMENT = ctypes.c_int(0)


def counted_call(function: Callable[[], T]) -> T:
    """`function()`'s result, or what it raised, raised again (an exception
    in a ctypes callback would be printed and lost)."""
    outcome: list[tuple[bool, object]] = []

    def compare(_key: object, _member: object) -> int:
        try:
            outcome.append((True, function()))
        except BaseException as error:
            outcome.append((False, error))
        return 0

    callback = _COMPARE(compare)
    _bsearch(ctypes.byref(_ELEMENT), ctypes.byref(_ELEMENT), 1, ctypes.sizeof(_ELEMENT), callback)
    assert len(outcome) == 1, "bsearch over one element made no comparison"
    returned, value = outcome[0]
    if not returned:
        raise value  # type: ignore[misc]
    return value  # type: ignore[return-value]
