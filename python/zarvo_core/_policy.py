"""What the in-process and the isolated hosts share: the `Policy`, the
`SandboxRefusal` it raises, and the checks of their arguments.

`zarvo_core.sandbox` re-exports `Policy`, `SandboxRefusal` and
`DEFAULT_TYPES`; they carry its name, so a policy or a refusal pickles as
`zarvo_core.sandbox.Policy`. This module imports nothing of the package, so
`sandbox`, the pool (`_isolation`) and the worker side (`_worker`) all import
it and none of them imports another in a circle.
"""

from __future__ import annotations

import copy
import itertools
import sys
import types
from collections.abc import Callable, Iterator, Mapping
from dataclasses import dataclass, field
from typing import Any, Final

from zarvo_core._excerpt import MESSAGE_BOUNDS, controls_escaped, excerpt

__all__ = ["DEFAULT_TYPES", "Policy", "SandboxRefusal"]


# -- argument checks ----------------------------------------------------------

def check_str(argument: str, value: object) -> None:
    if not isinstance(value, str):
        raise TypeError(f"argument '{argument}': expected a str, not '{type(value).__name__}'")


def name_argument(error: BaseException, argument: str) -> BaseException:
    """`error`, raised for the text of `argument`, with a note that names
    it (in place of one that names the rewriter's own parameter)."""
    notes = [note for note in getattr(error, "__notes__", ()) if not str(note).startswith("argument '")]
    setattr(error, "__notes__", [*notes, f"argument '{argument}'"])  # an attribute of its own before 3.11
    return error


def check_expression_text(expression: str) -> None:
    """Raises the `UnicodeEncodeError` the rewriter raises for a text with a
    lone surrogate, its note naming `expression`."""
    if not expression.isascii():
        try:
            expression.encode()
        except UnicodeEncodeError as error:
            raise name_argument(error, "expression") from None


def check_mapping(argument: str, value: object) -> None:
    if not isinstance(value, Mapping):
        raise TypeError(f"argument '{argument}': expected a mapping of names to values, not "
                        f"'{type(value).__name__}'")


def check_count(argument: str, value: object, minimum: int, maximum: int = sys.maxsize) -> int:
    """An int within [minimum, maximum]; a bool is not a count."""
    if type(value) is not int:
        raise TypeError(f"argument '{argument}': expected an int, not '{type(value).__name__}'")
    if value < minimum:
        raise ValueError(f"argument '{argument}': expected at least {minimum}, not {value}")
    if value > maximum:
        raise ValueError(f"argument '{argument}': expected at most {maximum}, not {value}")
    return value


def check_seconds(argument: str, value: object, maximum: float) -> float:
    """A positive number of seconds, at most `maximum`."""
    if type(value) not in (int, float):
        raise TypeError(f"argument '{argument}': expected a number of seconds, not '{type(value).__name__}'")
    seconds = float(value)  # type: ignore[arg-type]
    if not 0 < seconds < float("inf"):
        raise ValueError(f"argument '{argument}': expected a positive number of seconds, not {value!r}")
    if seconds > maximum:
        raise ValueError(f"argument '{argument}': expected at most {maximum:g} seconds, not {value!r}")
    return seconds


def check_span(argument: str, value: object) -> None:
    if type(value) is not tuple or len(value) != 2 or any(type(offset) is not int for offset in value):
        raise TypeError(f"argument '{argument}': expected a (start, end) tuple of two ints, not {value!r}")


# -- the refusal --------------------------------------------------------------

class SandboxRefusal(PermissionError):
    """A step of an evaluation that the policy refuses.

    `step` is the sandbox step that refused ("variable", "attribute",
    "subscript", "call", "assign", "format"), `span` the (start, end)
    offsets in the expression of the part that asked for it, `reason` why,
    and `expression` the expression's text.
    """

    step: str
    span: tuple[int, int]
    reason: str
    expression: str

    def __init__(self, step: str, span: tuple[int, int], reason: str, expression: str = "") -> None:
        check_str("step", step)
        check_span("span", span)
        check_str("reason", reason)
        check_str("expression", expression)
        # The text quotes what the expression chose (a name, a format's
        # width) cut to its excerpt, its controls escaped; the attributes
        # keep it whole.
        super().__init__(controls_escaped(f"{excerpt(step)} refused at {span[0]}..{span[1]}: "
                                          f"{excerpt(reason, *MESSAGE_BOUNDS)}"))
        self.step = step
        self.span = span
        self.reason = reason
        self.expression = expression

    def __reduce__(self) -> tuple[type[SandboxRefusal], tuple[str, tuple[int, int], str, str]]:
        return type(self), (self.step, self.span, self.reason, self.expression)


SandboxRefusal.__module__ = "zarvo_core.sandbox"


# -- the policy ---------------------------------------------------------------

_MISSING: Final = object()

DEFAULT_TYPES: Final[frozenset[type]] = frozenset({
    bool, int, float, complex, str, bytes, list, tuple, dict, set, frozenset, range, enumerate, zip, map, filter,
    reversed,
})
"""The types an expression may hold as values and read public attributes of
(`str.join`, `dict.fromkeys`): those of `SAFE_BUILTINS`, of literals, and
`map`, `filter` and `reversed`."""


def shared_between_evaluations(value: object) -> bool:
    """Whether a builtin value is the host's own, handed to every evaluation
    as it is: a callable (a function, a builtin function, a bound method, a
    partial, a class, an object with `__call__`) or a module. A bound
    method's object is the host's too: its locks, caches and connections
    stay what they are."""
    return isinstance(value, types.ModuleType) or callable(value)


class _Copy:
    """A container being copied: its original, the copy (a list or dict,
    made first so that what holds it finds it), or the items copied so far
    (a tuple, set or frozenset, made last), the items still to copy, and a
    dict's key waiting for its value."""

    __slots__ = ("original", "made", "items", "rest", "key")

    def __init__(self, original: Any, made: Any, rest: Iterator[Any]) -> None:
        self.original = original
        self.made = made
        self.items: list[Any] = []
        self.rest = rest
        self.key: Any = _MISSING

    def add(self, item: Any) -> None:
        made = self.made
        if made is None:
            self.items.append(item)
        elif type(made) is list:
            made.append(item)
        elif self.key is _MISSING:
            self.key = item
        else:
            made[self.key] = item
            self.key = _MISSING


def _begin(value: Any, memo: dict[int, Any]) -> tuple[Any, _Copy | None]:
    """The copy of `value` when it needs no walk, else (None, its walk)."""
    made = memo.get(id(value), _MISSING)
    if made is not _MISSING:
        return made, None
    kind = type(value)
    if kind is list:
        memo[id(value)] = made = []
        return None, _Copy(value, made, iter(value))
    if kind is dict:
        memo[id(value)] = made = {}
        return None, _Copy(value, made, itertools.chain.from_iterable(value.items()))
    if kind in (set, frozenset, tuple):
        return None, _Copy(value, None, iter(value))
    if shared_between_evaluations(value):
        return value, None
    return copy.deepcopy(value, memo), None


def _finish(walk: _Copy, memo: dict[int, Any]) -> Any:
    value = walk.original
    made = walk.made
    if made is None:
        made = memo.get(id(value), _MISSING)
        if made is not _MISSING:  # made while its items were: it holds itself through a list
            return made
        items = walk.items
        kind = type(value)
        same = all(copied is item for copied, item in zip(items, value))
        made = value if same and kind is not set else kind(items)
        memo[id(value)] = made
    # The original stays alive while its id is a key, as a deep copy keeps it.
    memo.setdefault(id(memo), []).append(value)
    return made


def copy_for_evaluation(value: Any, memo: dict[int, Any]) -> Any:
    """One evaluation's copy of a builtin value: lists, dicts, sets,
    tuples and frozensets are copied with what they hold, the callables and
    modules in them shared; numbers and strings are themselves; any other
    object is copied as `copy.deepcopy` copies it. `memo` holds the copies
    made so far (by the original's id), so that what is shared stays
    shared within the evaluation. Containers are walked with a stack of
    their own, however deep they nest."""
    made, walk = _begin(value, memo)
    if walk is None:
        return made
    stack = [walk]
    while True:
        top = stack[-1]
        for item in top.rest:
            made, walk = _begin(item, memo)
            if walk is not None:
                stack.append(walk)
                break
            top.add(made)
        else:
            stack.pop()
            made = _finish(top, memo)
            if not stack:
                return made
            stack[-1].add(made)


def copied_per_evaluation(name: str, value: object) -> bool:
    """Whether a builtin value is copied for each evaluation: all but those
    shared (see `shared_between_evaluations`) and those that a copy gives
    back as they are (numbers, strings, tuples of those). A value that can't
    be copied is refused, naming it."""
    if shared_between_evaluations(value):
        return False
    try:
        return copy_for_evaluation(value, {}) is not value
    except Exception as error:  # noqa: BLE001 - whatever stops the copy is reported with the name
        raise TypeError(f"argument 'builtins': {name!r} can't be copied for each evaluation: {error}") from None


@dataclass(frozen=True, kw_only=True)
class Policy:
    """What an expression may reach and how much visible work one step may ask for.

    `builtins`: names seen when the context lacks them (none by default;
    `SAFE_BUILTINS` is a vetted set); functions, bound methods, partials and
    other callables are shared, never copied; a value that can change (a
    list, a dict, a set, an object that is not callable) is copied for each
    evaluation, the callables it holds shared. `types`: the types an expression
    may hold and read public attributes of. `max_width` (10,000): the largest
    format width or precision, padding width (`center`, `ljust`, `rjust`,
    `zfill`), tab expansion (tabs times tab size, `expandtabs`), `to_bytes`
    length and `round` digits. `max_range` (100,000): the most items of a
    `range`.
    """

    builtins: Mapping[str, object] = field(default_factory=lambda: types.MappingProxyType({}))
    types: frozenset[type] = DEFAULT_TYPES
    max_width: int = 10_000
    max_range: int = 100_000

    def __post_init__(self) -> None:
        for name in ("max_width", "max_range"):
            check_count(name, getattr(self, name), 0)
        names = self.builtins
        if not isinstance(names, Mapping):
            raise TypeError(f"argument 'builtins': expected a mapping of names to values, not "
                            f"'{type(names).__name__}'")
        for name in names:
            if not isinstance(name, str):
                raise TypeError(f"argument 'builtins': expected str names, not {name!r}")
        kinds = self.types
        if isinstance(kinds, (str, bytes, Mapping)) or not isinstance(kinds, (set, frozenset, list, tuple)):
            raise TypeError(f"argument 'types': expected a set of types, not '{type(kinds).__name__}'")
        for kind in kinds:
            if not isinstance(kind, type):
                raise TypeError(f"argument 'types': expected types only, not {kind!r}")
        plain = dict(names)
        for name, value in plain.items():
            copied_per_evaluation(name, value)
        object.__setattr__(self, "builtins", types.MappingProxyType(plain))
        object.__setattr__(self, "types", frozenset(kinds))

    def __reduce__(self) -> tuple[Callable[..., Policy], tuple[object, ...]]:
        # The builtins are a read-only view, which pickle can't copy.
        return _restore_policy, (dict(self.builtins), self.types, self.max_width, self.max_range)


Policy.__module__ = "zarvo_core.sandbox"


def _restore_policy(builtins: dict[str, object], types: frozenset[type], max_width: int, max_range: int) -> Policy:
    return Policy(builtins=builtins, types=types, max_width=max_width, max_range=max_range)


# A pickled policy names its restore function `zarvo_core.sandbox._policy`,
# as the first releases wrote it; `sandbox` holds it under that name, and
# this module under its own, `zarvo_core._policy._restore_policy`, the name
# one release in between wrote. So a policy stored by any release loads in
# this one; a policy stored now loads in the releases that have
# `sandbox._policy`, not in the one that wrote the other name.
_restore_policy.__module__ = "zarvo_core.sandbox"
_restore_policy.__name__ = _restore_policy.__qualname__ = "_policy"
