"""The reader of a reply whose keys' hashes the native scan could not spell
out (`Decimal`s, frozensets, aware datetimes, values of declared types),
more of them in its sets and dicts than the host may insert blindly, or
that sets the state of an object other than by a dict of its attributes.

Keys that all hash alike cost the host time quadratic in their number as a
set or dict takes them. `KeyCheckingReader` hashes each key once, before
its container gets it (the container takes the hash with the key,
`_native._counted_keys`), and refuses a set, frozenset or dict with more
than `MAX_KEYS_OF_ONE_HASH` keys of one hash value: an honest reply never
comes near that. It sets an object's state itself (`_reply_state`). It
reads in Python, in time linear in the reply but about thirty times the
interpreter's own unpickler's, which reads every other reply: `_wire`
gives it replies whose keys must be checked of a megabyte at most.
"""

from __future__ import annotations

import pickle
from collections.abc import Callable
from typing import Any, Final

from zarvo_core._native import _counted_keys
from zarvo_core._reply_state import set_state

# As many as the native scan allows of the keys it hashes itself.
MAX_KEYS_OF_ONE_HASH: Final = 16

_Unpickler: Any = getattr(pickle, "_Unpickler")


class KeyCheckingReader(_Unpickler):  # type: ignore[misc]
    """A pure-Python unpickler that builds only what `find_class` gives out,
    counts the hash values of every container's keys, and sets the state
    of an object itself."""

    dispatch: dict[int, Callable[[Any], None]] = dict(_Unpickler.dispatch)

    def __init__(self, file: Any, find_class: Callable[[str, str], Any]) -> None:
        super().__init__(file)
        self._find_class = find_class
        # Each container's counts by hash value, by its id: every container
        # stays alive (on the stack, in the memo, or in another) while the
        # reply is read.
        self._tallies: dict[int, dict[int, int]] = {}

    def find_class(self, module: str, name: str) -> Any:
        return self._find_class(module, name)

    def persistent_load(self, pid: Any) -> Any:
        raise pickle.UnpicklingError("a reply holds no persistent ids")

    def _keys(self, container: object, items: list[Any], stride: int) -> dict[Any, Any]:
        return _counted_keys(items, stride, self._tallies.setdefault(id(container), {}))

    @staticmethod
    def _fill_dict(target: Any, keys: dict[Any, Any]) -> None:
        if isinstance(target, dict) and type(target).__setitem__ is dict.__setitem__:
            dict.update(target, keys)  # the hashes that `keys` holds
        else:
            for key, value in keys.items():
                target[key] = value

    def _load_setitem(self) -> None:
        stack = self.stack
        value = stack.pop()
        key = stack.pop()
        self._fill_dict(stack[-1], self._keys(stack[-1], [key, value], 2))

    def _load_setitems(self) -> None:
        items = self.pop_mark()
        self._fill_dict(self.stack[-1], self._keys(self.stack[-1], items, 2))

    def _load_additems(self) -> None:
        items = self.pop_mark()
        target = self.stack[-1]
        keys = self._keys(target, items, 1)
        if isinstance(target, set):
            set.update(target, keys)
        else:
            for key in keys:
                target.add(key)

    def _load_frozenset(self) -> None:
        items = self.pop_mark()  # first: it changes `self.append`
        self.append(frozenset(_counted_keys(items, 1, {})))

    def _load_build(self) -> None:
        state = self.stack.pop()
        set_state(self.stack[-1], state)

    dispatch[pickle.SETITEM[0]] = _load_setitem
    dispatch[pickle.SETITEMS[0]] = _load_setitems
    dispatch[pickle.ADDITEMS[0]] = _load_additems
    dispatch[pickle.FROZENSET[0]] = _load_frozenset
    dispatch[pickle.BUILD[0]] = _load_build
