"""The state a worker's reply gives an object of a declared class, set by
the reader itself (`_reply_keys.KeyCheckingReader`), never through the
class's own `__setattr__`, its properties or other descriptors.

An honest worker's pickle of such an object sets its attributes with a
dict (`{name: value}`), or with a pair `(attributes or None, {slot name:
value})` for a class with `__slots__`. So attributes go into the object's
own `__dict__` (a class without one takes none), and slot values through
the slots' own descriptors, each name one of the class's slots. Anything
else (a property's name, a name the class has no slot for, state of another
shape) is refused before any of it is set. A class that restores its
objects itself (`__setstate__`) is given the state as pickle gives it.
"""

from __future__ import annotations

import pickle
import sys
import types
from typing import Any

_NOTHING: Any = object()


def _defined(kind: type, name: str) -> Any:
    """`name` as `kind` or a base defines it, read from the classes' own
    dicts (no code of theirs runs)."""
    for base in type.__dict__["__mro__"].__get__(kind):
        found = base.__dict__.get(name, _NOTHING)
        if found is not _NOTHING:
            return found
    return _NOTHING


def _data_descriptor(found: object) -> bool:
    """Whether `found`, read from a class's dict, is a data descriptor (a
    property, a slot...), which an attribute of the same name would hide
    behind it."""
    if found is _NOTHING:
        return False
    kind = type(found)
    return _defined(kind, "__set__") is not _NOTHING or _defined(kind, "__delete__") is not _NOTHING


def _names(part: object, what: str) -> dict[str, Any]:
    if type(part) is not dict or not all(type(name) is str for name in part):
        raise pickle.UnpicklingError(f"a reply's object state gives its {what} in a dict by name")
    return part


def set_state(target: object, state: object) -> None:
    """Sets the state `state` of `target`, an object a reply made."""
    kind = type(target)
    if _defined(kind, "__setstate__") is not _NOTHING:
        target.__setstate__(state)  # type: ignore[attr-defined]
        return
    attributes, slots = state if type(state) is tuple and len(state) == 2 else (state, None)
    own = None
    if attributes is not None:
        named = _names(attributes, "attributes")
        where = _defined(kind, "__dict__")
        if type(where) is not types.GetSetDescriptorType or where.__objclass__ not in kind.__mro__:
            raise pickle.UnpicklingError(f"a reply gives attributes to a {kind.__qualname__}, which keeps none "
                                         "but in its slots")
        own = where.__get__(target, kind)
        if type(own) is not dict:
            raise pickle.UnpicklingError(f"a reply gives attributes to a {kind.__qualname__}, which keeps none")
        for name in named:
            if _data_descriptor(_defined(kind, name)):
                raise pickle.UnpicklingError(f"a reply sets {name!r} of a {kind.__qualname__} as an attribute, "
                                             "which the class defines otherwise (a property, a slot)")
    descriptors = []
    if slots is not None:
        for name, value in _names(slots, "slot values").items():
            slot = _defined(kind, name)
            if type(slot) is not types.MemberDescriptorType:
                raise pickle.UnpicklingError(f"a reply sets {name!r} of a {kind.__qualname__}, which is not one of "
                                             "its slots")
            descriptors.append((slot, value))
    if own is not None:
        own.update({sys.intern(name): value for name, value in attributes.items()})  # type: ignore[union-attr]
    for slot, value in descriptors:
        slot.__set__(target, value)
