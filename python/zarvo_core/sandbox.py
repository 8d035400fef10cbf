"""The shipped host for `safe_eval`: evaluate an untrusted expression under an
allow-list policy.

`safe_eval.safe_eval` rewrites an expression so that every name, call,
attribute, subscript, slice, `:=`, f-string and t-string goes through one of
nine sandbox functions. `Sandbox` supplies them. Its policy:

- names come from the context only, or from a mapping of builtins that the
  caller merges in on purpose (`SAFE_BUILTINS` is a small vetted one);
- an attribute is read when its name does not start with `_` and is not
  `mro`, and its object is not a frame, code object, traceback, generator,
  coroutine, async generator, function, method, module, cell or generic
  alias; a type's attributes are read only when the type is allowed;
- every value a step returns, and every value `:=` binds, is checked by its
  kind: a module, a frame, a code object, a traceback, a module's or
  function's globals, the builtins, a type that is not allowed, or a refused
  callable never reaches the expression, whatever route produced it;
- refused callables (`eval`, `getattr`, ...) are refused even when the
  context hands them in, and so is a call that can make a class (a
  metaclass, or a class whose metaclass has a `__call__` of its own, given
  more than one argument); `str.format` and `str.format_map`, bound or through
  `str`, run through a checked formatter whose every field step obeys the
  attribute and subscript rules;
- widths, precisions (a spec of any `str` subclass read as plain text),
  padding, tab expansion, `int.to_bytes` lengths and `round` digits are
  bounded by the policy's limits, and so is the length of every `range` a
  step returns;
- `:=` writes into the evaluation's own scope, never into the context (one
  inside a lambda binds the lambda's own local, as in Python), and
  a builtin value that can change (a list, a dict, a set, an object that is
  not callable) is copied for each evaluation that reads it: nothing of one
  evaluation reaches the next. Builtin functions, bound methods, partials
  and other callables are the host's, shared and never copied, with the
  objects they are bound to.

Operators, comparisons and iteration run as Python runs them: no host sees
them. So no check here bounds CPU time, memory or CPython's own C recursion,
which a short expression can drive until the interpreter dies: untrusted
text goes through `IsolatedSandbox` (see `zarvo_core._isolation`), which
evaluates in worker processes with a time and a memory limit. The policy,
its refusal and the argument checks live in `zarvo_core._policy`, which both
import.

Rewritten and compiled code is cached by expression text in an LRU cache per
sandbox, bounded by entries and by bytes (`_code_cache`). The module-level
`evaluate` uses one sandbox with the
default policy.
"""

from __future__ import annotations

import builtins
import functools
import itertools
import operator
import re
import string
import sys
import types
import unicodedata
from collections.abc import Callable, Iterator, Mapping
from typing import Any, Final, NoReturn, cast

import _string  # type: ignore[import-not-found]  # str.format's own readers of format strings

from zarvo_core._code_cache import CodeCache
from zarvo_core._excerpt import MESSAGE_BOUNDS, controls_escaped, excerpt
from zarvo_core._isolation import IsolatedSandbox, WorkerFailure
from zarvo_core._policy import (
    DEFAULT_TYPES,
    Policy,
    SandboxRefusal,
    _restore_policy as _policy,  # the name a pickled policy asks for
    check_count,
    check_mapping,
    check_span,
    check_str,
    copied_per_evaluation,
    copy_for_evaluation,
    name_argument,
)
from zarvo_core._native import safe_eval as _rewriter

__all__ = [
    "DEFAULT_TYPES",
    "REFUSED_CALLABLES",
    "SAFE_BUILTINS",
    "IsolatedSandbox",
    "Policy",
    "Sandbox",
    "SandboxRefusal",
    "Scope",
    "WorkerFailure",
    "evaluate",
]


SAFE_BUILTINS: Final[Mapping[str, object]] = types.MappingProxyType({
    name: getattr(builtins, name)
    for name in ("len", "min", "max", "sum", "sorted", "abs", "round", "str", "int", "float", "bool", "list",
                 "tuple", "dict", "set", "enumerate", "zip", "range", "any", "all")
})
"""Builtins that a caller may merge into the names an expression sees:
`Policy(builtins=SAFE_BUILTINS)`, or `{**SAFE_BUILTINS, **context}`."""

def _refused_callables() -> tuple[object, ...]:
    found: list[object] = []
    for name in ("eval", "exec", "compile", "open", "getattr", "setattr", "delattr", "vars", "globals", "locals",
                 "dir", "__import__", "breakpoint", "input", "help", "exit", "quit"):
        if hasattr(builtins, name):  # `help`, `exit` and `quit` come from `site`
            found.append(getattr(builtins, name))
    found += [operator.attrgetter, operator.methodcaller, sys.exit, object.__getattribute__,
              object.__setattr__, object.__delattr__, type.__getattribute__, type.__setattr__, type.__delattr__]
    return tuple(found)


REFUSED_CALLABLES: Final[tuple[object, ...]] = _refused_callables()
"""Callables that are never called and never handed to an expression, even
when the context holds them: they run code, read attributes by name, reach
namespaces or end the process. Calling `type` (or any metaclass) with other
than one argument is refused too, and so is what `operator.attrgetter` and
`operator.methodcaller` build."""
_REFUSED_CALLABLE_TYPES: Final[frozenset[type]] = frozenset(type(function) for function in REFUSED_CALLABLES)


class Scope:
    """The `context` of one evaluation: the caller's names, read only, and the
    names the expression assigns with `:=`, which live as long as the
    evaluation."""

    __slots__ = ("names", "assigned", "_copies")

    def __init__(self, names: Mapping[str, object]) -> None:
        if type(names) is not dict:
            check_mapping("names", names)
        self.names = names
        self.assigned: dict[str, object] = {}
        # The evaluation's copies of the policy's changeable builtins, by the
        # id of the original (a deep copy's memo: shared parts stay shared).
        self._copies: dict[int, Any] | None = None


# -- kinds of objects ---------------------------------------------------------

def _frame_locals_type() -> type | None:
    # Python 3.13 reads a function frame's locals through a proxy type of its own.
    frame = sys._getframe()
    proxy = type(frame.f_locals)
    return None if proxy is dict else proxy


_FRAME_LOCALS = _frame_locals_type()

# Objects whose attributes are never read: they lead to frames, code, globals
# and closures, whatever the attribute's name.
_CLOSED_OBJECTS: Final[dict[type, str]] = {
    types.FrameType: "a frame",
    types.CodeType: "a code object",
    types.TracebackType: "a traceback",
    types.GeneratorType: "a generator",
    types.CoroutineType: "a coroutine",
    types.AsyncGeneratorType: "an async generator",
    types.FunctionType: "a function",
    types.BuiltinFunctionType: "a function",
    types.MethodType: "a method",
    types.MethodWrapperType: "a method",
    types.WrapperDescriptorType: "a method",
    types.MethodDescriptorType: "a method",
    types.ClassMethodDescriptorType: "a method",
    types.GetSetDescriptorType: "a descriptor",
    types.MemberDescriptorType: "a descriptor",
    types.CellType: "a cell",
    types.GenericAlias: "a generic alias",
    staticmethod: "a method",
    classmethod: "a method",
}

# Values that never reach an expression.
_REFUSED_VALUES: Final[dict[type, str]] = {
    types.FrameType: "a frame",
    types.CodeType: "a code object",
    types.TracebackType: "a traceback",
    types.CellType: "a cell",
    types.GenericAlias: "a generic alias",
    operator.attrgetter: "an operator.attrgetter",
    operator.methodcaller: "an operator.methodcaller",
}
if _FRAME_LOCALS is not None:
    _CLOSED_OBJECTS[_FRAME_LOCALS] = "a frame's locals"
    _REFUSED_VALUES[_FRAME_LOCALS] = "a frame's locals"

# Methods whose work the policy bounds, by the type they belong to.
_PADDING = frozenset({"center", "ljust", "rjust", "zfill", "expandtabs"})
_CHECKED_METHODS: Final[dict[type, frozenset[str]]] = {
    str: _PADDING | {"format", "format_map"},
    bytes: _PADDING,
    bytearray: _PADDING,
    int: frozenset({"to_bytes"}),
}

_CHECKED_OWNERS: Final[tuple[type, ...]] = tuple(_CHECKED_METHODS)

# Value kinds, cached per type by each sandbox.
_PLAIN: Final = 0      # nothing to check
_DICT: Final = 1       # may be a namespace
_TYPE: Final = 2       # must be an allowed type
_CALLABLE: Final = 3   # may need a checked stand-in
_OTHER: Final = 4      # may be one of the refused callables
_TYPE_TARGET: Final = 5
_OPEN_TARGET: Final = 6
_RANGE: Final = 7      # its length is bounded

_PLAIN_TYPES: Final[tuple[type, ...]] = (
    str, int, float, bool, type(None), bytes, bytearray, complex, list, tuple, set, frozenset, slice,
    type(...), enumerate, zip,
)


def _initial_kinds() -> dict[type, object]:
    kinds: dict[type, object] = {kind: _PLAIN for kind in _PLAIN_TYPES}
    kinds[range] = _RANGE
    return kinds


# Callables that call the function they are given with more than one
# argument, out of sight of the call step: the function's position, and the
# least argument count at which it gets more than one.
_SPREADING_CALLERS: Final[dict[object, tuple[int, int]]] = {
    map: (0, 3), itertools.starmap: (0, 2), functools.reduce: (0, 2), itertools.accumulate: (1, 2),
}
_CALLABLE_TYPES: Final[tuple[type, ...]] = (
    types.BuiltinFunctionType, types.MethodDescriptorType, types.MethodType, functools.partial,
)
_DIGITS = re.compile(r"\d+")
_MISSING: Final = object()
_KIND_CACHE_LIMIT = 4096
# Longer expressions are compiled at every evaluation: a cache of many long
# texts would hold much memory for little gain.
_CACHED_TEXT_LIMIT = 4096
# What a sandbox's code cache holds at most, by default: the code of some
# sixty expressions of 3,500 characters, or of thousands of usual ones.
_CODE_CACHE_BYTES: Final = 32 * 2**20

if sys.version_info >= (3, 14):
    from string.templatelib import Interpolation, Template


def _parse_format(text: str) -> Iterator[tuple[str, str | None, str | None, str | None]]:
    """(literal text, field name, spec, conversion) per field, as str.format reads them."""
    return cast("Iterator[tuple[str, str | None, str | None, str | None]]", _string.formatter_parser(text))


def _split_field_name(name: str) -> tuple[int | str, Iterator[tuple[bool, int | str]]]:
    """A field name's first part (an int when it is a number) and its
    (is attribute, name or key) steps, as str.format reads them."""
    return cast("tuple[int | str, Iterator[tuple[bool, int | str]]]", _string.formatter_field_name_split(name))


def _checked_names(kind: type) -> frozenset[str] | None:
    for owner, names in _CHECKED_METHODS.items():
        if issubclass(kind, owner):
            return names
    return None


def _check_step(scope: object, source: object, span: object, *, scope_needed: bool = True) -> None:
    """The leading arguments of a sandbox function called by hand."""
    if not isinstance(scope, Scope) and (scope_needed or scope is not None):
        raise TypeError(f"argument 'scope': expected a sandbox.Scope{'' if scope_needed else ' or None'}, not "
                        f"'{type(scope).__name__}'")
    check_str("source", source)
    check_span("span", span)


def _describe(value: object) -> str:
    name = getattr(value, "__qualname__", None) or getattr(value, "__name__", None)
    return excerpt(name if isinstance(name, str) else type(value).__name__)


def _quoted(name: str) -> str:
    """A name the expression chose, as a refusal quotes it."""
    return excerpt(repr(name))


def _placed(error: SyntaxError, expression: str) -> SyntaxError:
    """A `SyntaxError` that CPython raised on the rewritten code, told of the
    caller's expression instead: CPython's own error for the expression when
    it refuses that too, else the error's message at the expression's start.
    Its text is the line it points into (its controls but tabs escaped, its
    message's all), none when that line is longer than an error text may
    quote; its place is in its arguments, so it pickles."""
    try:
        compile(expression, "<sandbox>", "eval", dont_inherit=True)
        own = None
    except SyntaxError as refused:
        own = refused
    except (ValueError, RecursionError, MemoryError):
        own = None
    lines = expression.splitlines() or [""]
    if own is not None and own.lineno is not None and 1 <= own.lineno <= len(lines):
        message, line, offset = own.msg, own.lineno, own.offset
        end_line, end_offset = own.end_lineno, own.end_offset
    else:
        message, line, offset, end_line, end_offset = error.msg, 1, 1, 1, len(lines[0]) + 1
    shown = lines[line - 1]
    text = None if len(shown) > MESSAGE_BOUNDS[0] else controls_escaped(shown, source_line=True)
    return SyntaxError(controls_escaped(message), ("<sandbox>", line, offset, text, end_line, end_offset))


class Sandbox:
    """A host for rewritten expressions, built from a `Policy`.

    `evaluate(expression, context)` rewrites (`safe_eval.safe_eval`),
    compiles, caches and evaluates. `globals_for(expression, context)` gives
    the eval globals of one evaluation: the nine sandbox functions (the
    methods of the same names), `context` (a fresh `Scope`), `source` (the
    expression) and an empty `__builtins__`. `compile(expression)` gives the
    cached code object. The cache keeps the code of at most `cache_size`
    expressions (1,024) and `cache_bytes` bytes (32 MiB), those used last.
    """

    def __init__(self, policy: Policy | None = None, *, cache_size: int = 1024,
                 cache_bytes: int = _CODE_CACHE_BYTES) -> None:
        if policy is not None and not isinstance(policy, Policy):
            raise TypeError(f"argument 'policy': expected a sandbox.Policy or None, not '{type(policy).__name__}'")
        check_count("cache_size", cache_size, 0)
        check_count("cache_bytes", cache_bytes, 0)
        self._policy = policy if policy is not None else Policy()
        # Builtins that can change are copied for each evaluation that reads
        # them, so nothing of one evaluation reaches the next.
        self._builtins: dict[str, object] = {}
        self._copied: dict[str, object] = {}
        for name, value in self._policy.builtins.items():
            (self._copied if copied_per_evaluation(name, value) else self._builtins)[name] = value
        # The policy holds the types, so their ids stay theirs.
        self._type_ids = frozenset(id(kind) for kind in self._policy.types)
        self._max_width = self._policy.max_width
        self._max_range = self._policy.max_range
        # A spec shorter than the limit's digit count holds no number above it.
        self._width_digits = len(str(self._max_width))
        self._refused_ids = {id(function): function for function in REFUSED_CALLABLES}
        self._value_kinds: dict[type, object] = _initial_kinds()
        self._target_kinds: dict[type, object] = {}
        self._functions: dict[str, object] = {
            "variable": self._variable, "call": self._call, "attribute": self._attribute,
            "subscript": self._subscript, "slice": self._slice, "assign": self._assign, "format": self._format,
            "template": self._template, "interpolation": self._interpolation, "__builtins__": {},
        }
        self._codes = CodeCache(self._compile, cache_size, cache_bytes)

    @property
    def policy(self) -> Policy:
        """The `Policy` this sandbox applies."""
        return self._policy

    # -- evaluation -----------------------------------------------------------

    def evaluate(self, expression: str, context: Mapping[str, object], /) -> Any:
        """The value of `expression` with the names of `context`; raises
        `SandboxRefusal` for what the policy refuses, `SyntaxError` for what
        `safe_eval` refuses, and whatever the evaluation itself raises."""
        if type(expression) is not str:
            check_str("expression", expression)
        if type(context) is not dict:
            check_mapping("context", context)
        code = self._codes.code(expression) if len(expression) <= _CACHED_TEXT_LIMIT else self._compile(expression)
        return eval(code, {**self._functions, "context": Scope(context), "source": expression})  # noqa: S307

    def compile(self, expression: str, /) -> types.CodeType:
        """The rewritten, compiled expression, from the cache when it is there."""
        check_str("expression", expression)
        return self._codes.code(expression) if len(expression) <= _CACHED_TEXT_LIMIT else self._compile(expression)

    def globals_for(self, expression: str, context: Mapping[str, object], /) -> dict[str, object]:
        """The eval globals of one evaluation of `expression`."""
        check_str("expression", expression)
        check_mapping("context", context)
        return {**self._functions, "context": Scope(context), "source": expression}

    @staticmethod
    def _compile(expression: str) -> types.CodeType:
        try:
            rewritten = _rewriter.safe_eval(expression)
        except UnicodeEncodeError as error:  # a lone surrogate: the rewriter names its own parameter
            raise name_argument(error, "expression") from None
        try:
            return compile(rewritten, "<sandbox>", "eval")
        except SyntaxError as error:
            raise _placed(error, expression) from None

    # -- the sandbox functions ------------------------------------------------
    # Each takes the evaluation's `Scope`, the expression and the (start, end)
    # span of the part it stands for, positional-only, then its own arguments.
    # Rewritten code calls the private ones, whose arguments the rewrite
    # wrote; the public ones check theirs first, for code run by hand.

    def variable(self, scope: Scope, source: str, span: tuple[int, int], name: str, /) -> Any:
        """The value of `name`: from a `:=` of the expression, else from the
        context, else from the policy's builtins; refused when none holds it or
        the policy does not allow the value."""
        _check_step(scope, source, span)
        check_str("name", name)
        return self._variable(scope, source, span, name)

    def call(self, scope: Scope, source: str, span: tuple[int, int], function: Any, /,
             *args: Any, **kwargs: Any) -> Any:
        """`function(*args, **kwargs)`, when the policy allows the call and the
        value it returns."""
        _check_step(scope, source, span)
        return self._call(scope, source, span, function, *args, **kwargs)

    def attribute(self, scope: Scope | None, source: str, span: tuple[int, int], obj: Any, name: str, /) -> Any:
        """`obj.name`, when the policy allows the object's type to be read and
        the value it gives; a method that takes sizes comes back as a stand-in
        that checks them."""
        _check_step(scope, source, span, scope_needed=False)
        check_str("name", name)
        return self._attribute(scope, source, span, obj, name)

    def subscript(self, scope: Scope, source: str, span: tuple[int, int], obj: Any, key: Any, /) -> Any:
        """`obj[key]`, when the policy allows the value it gives."""
        _check_step(scope, source, span)
        return self._subscript(scope, source, span, obj, key)

    def slice(self, scope: Scope, source: str, span: tuple[int, int], lower: Any, upper: Any, step: Any, /) -> Any:
        """`slice(lower, upper, step)`, for a subscript."""
        _check_step(scope, source, span)
        return self._slice(scope, source, span, lower, upper, step)

    def assign(self, scope: Scope, source: str, span: tuple[int, int], name: str, value: Any, /) -> Any:
        """`name := value`: binds `name` for the rest of the evaluation and
        returns `value`, checked like a step's value."""
        _check_step(scope, source, span)
        check_str("name", name)
        return self._assign(scope, source, span, name, value)

    def format(self, scope: Scope, source: str, span: tuple[int, int], template: str, /,
               *fields: tuple[Any, str | None, Any]) -> str:
        """An f-string: each field is (value, conversion, spec), the spec a
        string or (spec template, *nested values)."""
        _check_step(scope, source, span)
        check_str("template", template)
        for field in fields:
            if type(field) is not tuple or len(field) != 3 or not isinstance(field[1], (str, type(None))):
                raise TypeError(f"argument 'fields': expected (value, conversion, spec) tuples, not {field!r}")
        return self._format(scope, source, span, template, *fields)

    def template(self, scope: Scope, source: str, span: tuple[int, int], /, *parts: Any) -> Any:
        """A t-string: a `string.templatelib.Template` where the interpreter has
        them (3.14), before that the tuple of its parts."""
        _check_step(scope, source, span)
        return self._template(scope, source, span, *parts)

    def interpolation(self, scope: Scope, source: str, span: tuple[int, int], value: Any, expression: str,
                      conversion: str | None, spec: str, /) -> Any:
        """One field of a t-string: a `string.templatelib.Interpolation` (3.14),
        before that the tuple (value, expression, conversion, spec)."""
        _check_step(scope, source, span)
        check_str("expression", expression)
        if conversion is not None:
            check_str("conversion", conversion)
        check_str("spec", spec)
        return self._interpolation(scope, source, span, value, expression, conversion, spec)

    def _variable(self, scope: Scope, source: str, span: tuple[int, int], name: str, /) -> Any:
        """The value of `name`: from a `:=` of the expression, else from the
        context, else from the policy's builtins; refused when none holds it or
        the policy does not allow the value."""
        assigned = scope.assigned
        if assigned and name in assigned:
            return assigned[name]
        value = scope.names.get(name, _MISSING)
        if value is _MISSING:
            value = self._builtins.get(name, _MISSING)
            if value is _MISSING:
                value = self._copied_builtin(scope, name, source, span)
        if self._value_kinds.get(type(value)) is _PLAIN:
            return value
        return self._checked_value(value, "variable", source, span)

    def _call(self, scope: Scope, source: str, span: tuple[int, int], function: Any, /,
             *args: Any, **kwargs: Any) -> Any:
        """`function(*args, **kwargs)`, when the policy allows the call and the
        value it returns."""
        if id(function) in self._refused_ids:
            self._refuse("call", source, span, f"{_describe(function)} is a refused callable")
        if type(function) is not types.FunctionType:
            function = self._checked_callable(function, "call", source, span, args, kwargs)
        result = function(*args, **kwargs)
        if self._value_kinds.get(type(result)) is _PLAIN:
            return result
        return self._checked_value(result, "call", source, span)

    def _attribute(self, scope: Scope | None, source: str, span: tuple[int, int], obj: Any, name: str, /) -> Any:
        """`obj.name`, when the policy allows the object's type to be read and
        the value it gives; a method that takes sizes comes back as a stand-in
        that checks them."""
        checked_name = name if name.isascii() else unicodedata.normalize("NFKC", name)
        if checked_name[:1] == "_" or name[:1] == "_":
            self._refuse("attribute", source, span, f"{_quoted(name)} starts with an underscore")
        if checked_name == "mro":
            self._refuse("attribute", source, span, "'mro' is never read")
        kind = type(obj)
        target = self._target_kinds.get(kind)
        if target is None:
            target = self._classify_target(kind)
        if target is _OPEN_TARGET:
            value = getattr(obj, name)
        elif type(target) is str:
            self._refuse("attribute", source, span, f"{_quoted(name)} of {target}: its attributes are not read")
        elif target is _TYPE_TARGET:
            if id(obj) not in self._type_ids:
                self._refuse("attribute", source, span,
                             f"{_quoted(name)} of the type {_describe(obj)}, which the policy does not allow")
            names = _checked_names(obj)
            if names is not None and name in names:
                return self._unbound_stand_in(obj, name, source, span)
            value = getattr(obj, name)
        else:  # a str, bytes or int: some methods get a checked stand-in
            if name in target:  # type: ignore[operator]
                return self._bound_stand_in(obj, name, source, span)
            value = getattr(obj, name)
        if self._value_kinds.get(type(value)) is _PLAIN:
            return value
        return self._checked_value(value, "attribute", source, span)

    def _subscript(self, scope: Scope, source: str, span: tuple[int, int], obj: Any, key: Any, /) -> Any:
        """`obj[key]`, when the policy allows the value it gives."""
        value = obj[key]
        if self._value_kinds.get(type(value)) is _PLAIN:
            return value
        return self._checked_value(value, "subscript", source, span)

    def _slice(self, scope: Scope, source: str, span: tuple[int, int], lower: Any, upper: Any, step: Any, /) -> Any:
        """`slice(lower, upper, step)`, for a subscript."""
        return builtins.slice(lower, upper, step)

    def _assign(self, scope: Scope, source: str, span: tuple[int, int], name: str, value: Any, /) -> Any:
        """`name := value`: binds `name` for the rest of the evaluation and
        returns `value`, checked like a step's value (it may come from where
        no step looked, such as a comprehension's item)."""
        if self._value_kinds.get(type(value)) is not _PLAIN:
            value = self._checked_value(value, "assign", source, span)
        scope.assigned[name] = value
        return value

    def _format(self, scope: Scope, source: str, span: tuple[int, int], template: str, /,
                *fields: tuple[Any, str | None, Any]) -> str:
        """An f-string: each field is (value, conversion, spec), the spec a
        string or (spec template, *nested values)."""
        parts = []
        for value, conversion, spec in fields:
            if conversion is not None:
                value = _convert(value, conversion)
            if type(spec) is tuple:
                spec = self._render(spec[0], spec[1:], {}, False, source, span)
            parts.append(self._format_field(value, spec, source, span))
        return template.format(*parts)

    def _template(self, scope: Scope, source: str, span: tuple[int, int], /, *parts: Any) -> Any:
        """A t-string: a `string.templatelib.Template` where the interpreter has
        them (3.14), before that the tuple of its parts."""
        if sys.version_info >= (3, 14):
            return Template(*parts)
        return parts

    def _interpolation(self, scope: Scope, source: str, span: tuple[int, int], value: Any, expression: str,
                       conversion: str | None, spec: str, /) -> Any:
        """One field of a t-string: a `string.templatelib.Interpolation` (3.14),
        before that the tuple (value, expression, conversion, spec)."""
        if sys.version_info >= (3, 14):
            return Interpolation(value, expression, conversion, spec)  # type: ignore[arg-type, unused-ignore]
        return (value, expression, conversion, spec)

    def _copied_builtin(self, scope: Scope, name: str, source: str, span: tuple[int, int]) -> Any:
        """This evaluation's copy of a builtin that can change."""
        original = self._copied.get(name, _MISSING)
        if original is _MISSING:
            self._refuse("variable", source, span, f"{_quoted(name)} is not in the context")
        if scope._copies is None:
            scope._copies = {}
        return copy_for_evaluation(original, scope._copies)

    # -- the rules --------------------------------------------------------------

    def _refuse(self, step: str, source: str, span: tuple[int, int], reason: str) -> NoReturn:
        raise SandboxRefusal(step, span, reason, source)

    def _classify_target(self, kind: type) -> object:
        if issubclass(kind, type):
            target: object = _TYPE_TARGET
        elif issubclass(kind, types.ModuleType):
            target = "a module"
        else:
            target = _CLOSED_OBJECTS.get(kind) or _checked_names(kind) or _OPEN_TARGET
        if len(self._target_kinds) >= _KIND_CACHE_LIMIT:
            self._target_kinds.clear()
        self._target_kinds[kind] = target
        return target

    def _classify_value(self, kind: type) -> object:
        if issubclass(kind, types.ModuleType):
            value_kind: object = "a module"
        elif kind in _REFUSED_VALUES:
            value_kind = _REFUSED_VALUES[kind]
        elif issubclass(kind, type):
            value_kind = _TYPE
        elif issubclass(kind, dict):
            value_kind = _DICT
        elif kind in _CALLABLE_TYPES or issubclass(kind, functools.partial):
            value_kind = _CALLABLE
        elif kind in _REFUSED_CALLABLE_TYPES:
            value_kind = _OTHER
        else:  # an object of the caller's, a lambda, a generator: nothing to look at
            value_kind = _PLAIN
        if len(self._value_kinds) >= _KIND_CACHE_LIMIT:
            self._value_kinds = _initial_kinds()
        self._value_kinds[kind] = value_kind
        return value_kind

    def _checked_value(self, value: Any, step: str, source: str, span: tuple[int, int]) -> Any:
        """`value` as the expression may hold it: refused by its kind, or
        replaced by a checked stand-in (a bound `str.format`)."""
        kind = type(value)
        value_kind = self._value_kinds.get(kind)
        if value_kind is None:
            value_kind = self._classify_value(kind)
        if value_kind is _PLAIN:
            return value
        if value_kind is _RANGE:
            self._check_range(value, step, source, span)
            return value
        if type(value_kind) is str:
            self._refuse(step, source, span, f"it would hand out {value_kind}")
        if id(value) in self._refused_ids:
            self._refuse(step, source, span, f"it would hand out {_describe(value)}, a refused callable")
        if value_kind is _DICT:
            if _is_namespace(value):
                self._refuse(step, source, span, "it would hand out a module's globals or the builtins")
        elif value_kind is _TYPE:
            if id(value) not in self._type_ids:
                self._refuse(step, source, span,
                             f"it would hand out the type {_describe(value)}, which the policy does not allow")
        elif value_kind is _CALLABLE:
            return self._checked_callable(value, step, source, span, (), None)
        return value

    def _checked_callable(self, function: Any, step: str, source: str, span: tuple[int, int],
                          args: tuple[Any, ...], kwargs: dict[str, Any] | None) -> Any:
        """`function`, a checked stand-in for it, or a refusal. With `kwargs`
        (not None) the function is about to be called with these arguments."""
        kind = type(function)
        if kind is types.BuiltinFunctionType:
            owner = function.__self__
            if isinstance(owner, _CHECKED_OWNERS):
                names = _CHECKED_METHODS.get(type(owner)) or _checked_names(type(owner))
                if names is not None and function.__name__ in names:
                    return self._bound_stand_in(owner, function.__name__, source, span)
            if function is builtins.format:
                return self._format_stand_in(source, span)
            if function is builtins.round:
                return self._round_stand_in(source, span)
            if kwargs is not None and function is functools.reduce:
                self._check_spreading(function, args, kwargs, step, source, span)
        elif kind is types.MethodDescriptorType:
            names = _CHECKED_METHODS.get(function.__objclass__)
            if names is not None and function.__name__ in names:
                return self._unbound_stand_in(function.__objclass__, function.__name__, source, span)
        elif kind is types.MethodType:
            if isinstance(function.__self__, string.Formatter):
                self._refuse(step, source, span, "a string.Formatter reads attributes by name")
        elif isinstance(function, functools.partial):
            if id(function.func) in self._refused_ids:
                self._refuse(step, source, span, f"it wraps {_describe(function.func)}, a refused callable")
            if kwargs is None:
                inner = self._checked_callable(function.func, step, source, span, (), None)
            else:  # the call the partial makes
                inner = self._checked_callable(function.func, step, source, span, (*function.args, *args),
                                               {**function.keywords, **kwargs})
            if inner is not function.func:
                return functools.partial(inner, *function.args, **function.keywords)
        elif kwargs is not None and isinstance(function, type):
            if function is range:
                return self._range_stand_in(source, span)
            count = len(args) + len(kwargs)
            if issubclass(function, type):
                if count != 1:
                    self._refuse(step, source, span, f"calling {_describe(function)} with {count} arguments "
                                 "would make a class")
            elif count > 1 and _builds_classes(type(function)):
                self._refuse(step, source, span, f"calling {_describe(function)} with {count} arguments goes "
                             f"through its metaclass {_describe(type(function))}, which can make a class")
            if function in _SPREADING_CALLERS:
                self._check_spreading(function, args, kwargs, step, source, span)
        elif kind in _REFUSED_VALUES:
            self._refuse(step, source, span, f"{_REFUSED_VALUES[kind]} reads attributes by name")
        return function

    # -- checked stand-ins --------------------------------------------------------

    def _bound_stand_in(self, owner: Any, name: str, source: str, span: tuple[int, int]) -> Callable[..., Any]:
        if name == "format":
            def format(*args: Any, **kwargs: Any) -> str:
                return self._render(owner, args, kwargs, False, source, span)
            return format
        if name == "format_map":
            def format_map(mapping: Any, /) -> str:
                return self._render(owner, (), mapping, True, source, span)
            return format_map
        method = getattr(owner, name)
        if name == "expandtabs":
            def expandtabs(*args: Any, **kwargs: Any) -> Any:
                size = self._count(args[0] if args else kwargs.get("tabsize", 8), "tab size", source, span)
                tabs = owner.count("\t" if isinstance(owner, str) else b"\t")
                if isinstance(size, int) and size > 0 and tabs * size > self._max_width:
                    self._refuse("call", source, span, f"expanding {tabs} tabs to {size} columns is above "
                                 f"the limit of {self._max_width} characters")
                if args:
                    args = (size, *args[1:])
                elif "tabsize" in kwargs:
                    kwargs["tabsize"] = size
                return method(*args, **kwargs)
            return expandtabs

        # center, ljust, rjust, zfill and to_bytes: the first argument is the size.
        what = "length" if name == "to_bytes" else "width"

        def sized(*args: Any, **kwargs: Any) -> Any:
            if args:
                args = (self._count(args[0], what, source, span), *args[1:])
            elif "length" in kwargs:
                kwargs["length"] = self._count(kwargs["length"], "length", source, span)
            return method(*args, **kwargs)
        sized.__name__ = sized.__qualname__ = name
        return sized

    def _unbound_stand_in(self, owner: type, name: str, source: str, span: tuple[int, int]) -> Callable[..., Any]:
        def unbound(*args: Any, **kwargs: Any) -> Any:
            if not args:
                raise TypeError(f"unbound method {owner.__name__}.{name}() needs an argument")
            if not isinstance(args[0], owner):
                raise TypeError(f"descriptor {name!r} for {owner.__name__!r} objects doesn't apply to a "
                                f"{type(args[0]).__name__!r} object")
            return self._bound_stand_in(args[0], name, source, span)(*args[1:], **kwargs)
        unbound.__name__ = unbound.__qualname__ = name
        return unbound

    def _count(self, value: Any, what: str, source: str, span: tuple[int, int]) -> Any:
        """A width-like argument as an int within the limit; anything that is
        not an integer goes on unchanged for the method to refuse."""
        try:
            count = operator.index(value)
        except TypeError:
            return value
        if count > self._max_width:
            self._refuse("call", source, span, f"{what} {count} is above the limit of {self._max_width}")
        return count

    def _round_stand_in(self, source: str, span: tuple[int, int]) -> Callable[..., Any]:
        def round(number: Any, ndigits: Any = None) -> Any:
            if ndigits is None:
                return builtins.round(number)
            try:
                digits = operator.index(ndigits)
            except TypeError:
                return builtins.round(number, ndigits)
            if abs(digits) > self._max_width:
                self._refuse("call", source, span, f"rounding to {digits} digits is beyond the limit of "
                             f"{self._max_width}")
            return builtins.round(number, digits)
        return round

    def _range_stand_in(self, source: str, span: tuple[int, int]) -> Callable[..., range]:
        def checked_range(*args: Any) -> range:
            made = range(*args)
            self._check_range(made, "call", source, span)
            return made
        return checked_range

    def _check_range(self, made: range, step: str, source: str, span: tuple[int, int]) -> None:
        try:
            length = len(made)
        except OverflowError:  # more items than an index holds
            self._refuse(step, source, span, f"a range of more than {sys.maxsize} items is above the limit of "
                         f"{self._max_range}")
        if length > self._max_range:
            self._refuse(step, source, span, f"a range of {length} items is above the limit of {self._max_range}")

    def _check_spreading(self, function: Any, args: tuple[Any, ...], kwargs: dict[str, Any], step: str,
                         source: str, span: tuple[int, int]) -> None:
        """Refuses `map(Status, names, values)` and its kin: a class-making
        callable that `function` would call with more than one argument."""
        position, spreading = _SPREADING_CALLERS[function]
        if len(args) + len(kwargs) < spreading:
            return
        called = args[position] if len(args) > position else kwargs.get("func")
        if isinstance(called, type) and (issubclass(called, type) or _builds_classes(type(called))):
            self._refuse(step, source, span, f"{_describe(function)} would call {_describe(called)} with more "
                         "than one argument, which can make a class")

    def _format_stand_in(self, source: str, span: tuple[int, int]) -> Callable[..., str]:
        def format(value: Any, format_spec: str = "", /) -> str:
            return self._format_field(value, format_spec, source, span)
        return format

    # -- format strings -----------------------------------------------------------

    def _format_field(self, value: Any, spec: Any, source: str, span: tuple[int, int]) -> str:
        if type(spec) is not str and isinstance(spec, str):
            spec = str.__str__(spec)  # read as plain text, whatever the subclass does
        if type(spec) is str and len(spec) >= self._width_digits:
            for run in _DIGITS.findall(spec):
                if len(run) > self._width_digits or int(run) > self._max_width:
                    self._refuse("format", source, span, f"width or precision {excerpt(run)} is above the limit "
                                 f"of {self._max_width}")
        return format(value, spec)

    def _render(self, text: Any, args: tuple[Any, ...], kwargs: Any, mapping_only: bool, source: str,
                span: tuple[int, int]) -> str:
        """`text.format(*args, **kwargs)` (`text.format_map(kwargs)` when
        `mapping_only`), its fields read through the attribute and subscript
        rules and every spec checked against the limits. Numbering, nesting
        and errors are those of str.format."""
        if not isinstance(text, str):
            raise TypeError(f"format needs a str, not {type(text).__name__}")
        next_index = 0
        numbering = ""  # "auto" or "manual" once a positional field is seen

        def field_value(name: str) -> Any:
            nonlocal next_index, numbering
            first, steps = _split_field_name(name)
            if first == "" or isinstance(first, int):
                if mapping_only:
                    raise ValueError("Format string contains positional fields")
                if first == "":
                    if numbering == "manual":
                        raise ValueError("cannot switch from manual field specification to automatic field "
                                         "numbering")
                    first, next_index, numbering = next_index, next_index + 1, "auto"
                elif numbering == "auto":
                    raise ValueError("cannot switch from automatic field numbering to manual field specification")
                else:
                    numbering = "manual"
                assert isinstance(first, int)
                if first >= len(args):
                    raise IndexError(f"Replacement index {first} out of range for positional args tuple")
                value = args[first]
            else:
                value = kwargs[first]
            for is_attribute, key in steps:
                if is_attribute:
                    value = self._attribute(None, source, span, value, cast(str, key))
                else:
                    value = value[key]
                    if self._value_kinds.get(type(value)) is not _PLAIN:
                        value = self._checked_value(value, "subscript", source, span)
            return value

        def render(text: str, depth: int) -> str:
            if depth <= 0:
                raise ValueError("Max string recursion exceeded")
            out = []
            for literal, name, spec, conversion in _parse_format(text):
                if literal:
                    out.append(literal)
                if name is None:
                    continue
                value = field_value(name)
                if conversion:
                    value = _convert(value, conversion)
                if spec and "{" in spec:
                    spec = render(spec, depth - 1)
                out.append(self._format_field(value, spec or "", source, span))
            return "".join(out)

        return render(text, 2)


_CONVERSIONS: Final[dict[str, Callable[[object], str]]] = {"r": repr, "s": str, "a": ascii}


def _convert(value: Any, conversion: str) -> str:
    """A field's `!r`, `!s` or `!a`."""
    convert = _CONVERSIONS.get(conversion)
    if convert is None:
        raise ValueError(f"Unknown conversion specifier {conversion}")
    return convert(value)


def _builds_classes(metaclass: type) -> bool:
    """Whether calling a class of `metaclass` may make a class: its metaclass
    has a `__call__` of its own (Enum's functional API is one)."""
    return metaclass is not type and any("__call__" in vars(kind) for kind in metaclass.__mro__
                                         if kind is not type and kind is not object)


def _is_namespace(mapping: dict[Any, Any]) -> bool:
    """Whether a dict is the builtins' or a module's namespace: the globals of
    every function defined in it."""
    if mapping is builtins.__dict__ or dict.__contains__(mapping, "__builtins__"):
        return True
    name = dict.get(mapping, "__name__")
    if isinstance(name, str):
        module = sys.modules.get(name)
        return module is not None and getattr(module, "__dict__", None) is mapping
    return False


_DEFAULT_SANDBOX = Sandbox()


def evaluate(expression: str, context: Mapping[str, object], /) -> Any:
    """`expression` evaluated with the names of `context` under the default
    policy (see `Sandbox.evaluate`)."""
    return _DEFAULT_SANDBOX.evaluate(expression, context)
