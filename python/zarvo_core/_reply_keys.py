"""The reader of a reply whose keys' hashes the native scan could not spell
out (`Decimal`s, frozensets, aware datetimes, values of declared types),
more of them in its sets and dicts than the host may insert blindly.

Keys that all hash alike cost the host time quadratic in their number as a
set or dict takes them. `KeyCheckingReader` hashes each key before its
container gets it and refuses a set, frozenset or dict with more than
`MAX_KEYS_OF_ONE_HASH` keys of one hash value: an honest reply never comes
near that. It reads in Python, in time linear in the reply but about thirty
times the interpreter's own unpickler's, which reads every other reply:
`_wire` gives it replies of a megabyte at most.
"""

from __future__ import annotations

import collections
import pickle
from collections.abc import Callable, Iterable
from typing import Any, Final

# As many as the native scan allows of the keys it hashes itself.
MAX_KEYS_OF_ONE_HASH: Final = 16

_Unpickler: Any = getattr(pickle, "_Unpickler")


def _count_into(tally: collections.Counter[int], keys: Iterable[Any]) -> None:
    for key in keys:
        value = hash(key)
        tally[value] += 1
        if tally[value] > MAX_KEYS_OF_ONE_HASH:
            raise pickle.UnpicklingError(
                f"a reply's set or dict may not hold more than {MAX_KEYS_OF_ONE_HASH} keys that hash alike")


class KeyCheckingReader(_Unpickler):  # type: ignore[misc]
    """A pure-Python unpickler that builds only what `find_class` gives out
    and counts the hash values of every container's keys."""

    dispatch: dict[int, Callable[[Any], None]] = dict(_Unpickler.dispatch)

    def __init__(self, file: Any, find_class: Callable[[str, str], Any]) -> None:
        super().__init__(file)
        self._find_class = find_class
        # Each container's counts by hash value, by its id: every container
        # stays alive (on the stack, in the memo, or in another) while the
        # reply is read.
        self._tallies: dict[int, collections.Counter[int]] = {}

    def find_class(self, module: str, name: str) -> Any:
        return self._find_class(module, name)

    def persistent_load(self, pid: Any) -> Any:
        raise pickle.UnpicklingError("a reply holds no persistent ids")

    def _count(self, container: object, keys: Iterable[Any]) -> None:
        _count_into(self._tallies.setdefault(id(container), collections.Counter()), keys)
    def _load_setitem(self) -> None:
        self._count(self.stack[-3], (self.stack[-2],))
        _Unpickler.load_setitem(self)

    def _load_setitems(self) -> None:
        self._count(self.metastack[-1][-1], self.stack[::2])
        _Unpickler.load_setitems(self)

    def _load_additems(self) -> None:
        self._count(self.metastack[-1][-1], self.stack)
        _Unpickler.load_additems(self)

    def _load_frozenset(self) -> None:
        _count_into(collections.Counter(), self.stack)
        _Unpickler.load_frozenset(self)

    dispatch[pickle.SETITEM[0]] = _load_setitem
    dispatch[pickle.SETITEMS[0]] = _load_setitems
    dispatch[pickle.ADDITEMS[0]] = _load_additems
    dispatch[pickle.FROZENSET[0]] = _load_frozenset
