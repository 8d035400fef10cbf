"""Property: whatever chain of attribute, subscript and call steps an
expression walks from the values a context hands out, no step hands the
expression a module, a frame, a code object, a traceback, a module's or
function's globals, the builtins, a refused callable or a type outside the
policy's types.

Chains start from seeds (a generator expression, a lambda, a bound method,
`str`, `int`, `list`, `dict`, a dataclass instance, `datetime` and
`Decimal` as classes and as values, a context function that echoes its
argument and one that leaks forbidden objects) and step through names drawn
from every public attribute name of the seeds' types and of frames, code,
tracebacks, generators, modules and `type`, with a few dunders. Every value
a sandbox step returns is recorded by wrappers around the host's functions
and judged by its kind here, independently of the host's own rules.

CI runs a few hundred examples; set ZARVO_SANDBOX_EXAMPLES for a long run
(`ZARVO_SANDBOX_EXAMPLES=100000 pytest tests/python/test_sandbox_properties.py`).
"""

from __future__ import annotations

import builtins
import dataclasses
import datetime
import decimal
import os
import sys
import types

import pytest
from hypothesis import HealthCheck, given, settings, strategies as st

from zarvo_core import sandbox

EXAMPLES = int(os.environ.get("ZARVO_SANDBOX_EXAMPLES", "400"))

ALLOWED_TYPES = sandbox.DEFAULT_TYPES | {datetime.datetime, datetime.date, datetime.time, datetime.timedelta,
                                         datetime.timezone, decimal.Decimal}
HOST = sandbox.Sandbox(sandbox.Policy(types=ALLOWED_TYPES))


@dataclasses.dataclass
class Card:
    title: str
    tags: list
    when: datetime.datetime
    price: decimal.Decimal

    def describe(self, prefix=""):
        return prefix + self.title


def _traceback():
    try:
        raise ValueError("x")
    except ValueError as error:
        return error.__traceback__


LEAKED = [sys._getframe(), os, _traceback(), Card.describe.__code__, globals(), builtins.__dict__, getattr,
          object, types.FunctionType, list[int]]


def seeds() -> dict:
    """Fresh seed values: calls may mutate them."""
    return {
        "gen": (x for x in [0]), "fn": lambda value=0: value, "method": Card("t", [], None, None).describe,
        "str": str, "int": int, "list": list, "dict": dict,
        "card": Card("Tea", ["a", "b"], datetime.datetime(2024, 7, 10, 12, 30), decimal.Decimal("1.50")),
        "datetime": datetime.datetime, "now": datetime.datetime(2024, 1, 2, 3, 4, 5),
        "Decimal": decimal.Decimal, "price": decimal.Decimal("2.25"),
        "echo": lambda value=None: value, "leak": lambda index=0: LEAKED[index % len(LEAKED)],
    }


SEED_NAMES = sorted(seeds())
_SEED_TYPES = {type(value) for value in seeds().values()} | {value for value in seeds().values()
                                                               if isinstance(value, type)}
NAMES = sorted({name for kind in _SEED_TYPES | {types.FrameType, types.CodeType, types.TracebackType,
                                                types.GeneratorType, types.ModuleType, type}
                for name in dir(kind) if not name.startswith("_")}
               | {"__class__", "__globals__", "__self__", "__func__", "__dict__", "__init__", "__subclasses__",
                  "__builtins__", "__code__", "__closure__", "__reduce__", "__bases__"})
KEYS = ["0", "-1", "1", "'a'", "'SECRET_KEY'", "'__builtins__'", "'title'", "1:", "::-1"]
ARGUMENTS = ["", "0", "2", "5", "'a'", "'%Y'", "None"] + SEED_NAMES

_MODULE_NAMESPACES = {id(module.__dict__) for module in list(sys.modules.values()) if hasattr(module, "__dict__")}
_REFUSED = {id(function) for function in sandbox.REFUSED_CALLABLES}


def forbidden(value) -> str | None:
    """What a value is that must never reach an expression, judged by kind."""
    if isinstance(value, (types.ModuleType, types.FrameType, types.CodeType, types.TracebackType)):
        return type(value).__name__
    if isinstance(value, dict) and (id(value) in _MODULE_NAMESPACES or "__builtins__" in value):
        return "a namespace"
    if id(value) in _REFUSED:
        return "a refused callable"
    if isinstance(value, types.GenericAlias):
        return "a generic alias"
    if isinstance(value, type) and value not in ALLOWED_TYPES:
        return f"the type {value!r}"
    return None


step = st.one_of(
    st.sampled_from(NAMES).map(lambda name: "." + name),
    st.sampled_from(KEYS).map(lambda key: f"[{key}]"),
    st.sampled_from(ARGUMENTS).map(lambda argument: f"({argument})"),
)
chains = st.tuples(st.sampled_from(SEED_NAMES), st.lists(step, min_size=1, max_size=6)).map(
    lambda chain: chain[0] + "".join(chain[1]))


def evaluate_recording(expression: str) -> list:
    """Evaluates with every sandbox step's value recorded, the final one last."""
    names = HOST.globals_for(expression, seeds())
    seen: list = []

    def recording(function):
        def step(*args, **kwargs):
            value = function(*args, **kwargs)
            seen.append(value)
            return value
        return step

    for name in ("variable", "call", "attribute", "subscript"):
        names[name] = recording(names[name])
    try:
        seen.append(eval(HOST.compile(expression), names))  # noqa: S307
    except sandbox.SandboxRefusal:
        pass
    except Exception:  # noqa: BLE001 - a chain may misuse what it reached in any way
        pass
    return seen


@settings(max_examples=EXAMPLES, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(chains)
def test_no_chain_hands_out_a_forbidden_object(expression):
    for value in evaluate_recording(expression):
        kind = forbidden(value)
        assert kind is None, f"{expression!r} handed out {kind}"


@pytest.mark.parametrize("expression", [
    "leak(0)", "leak(1)", "leak(2)", "leak(3)", "leak(4)", "leak(5)", "leak(6)", "leak(7)", "leak(8)", "leak(9)",
    "gen.gi_frame", "method.__func__", "card.describe.__globals__", "str.mro()", "echo(leak)(1)",
])
def test_the_leaks_in_the_seeds_are_refused(expression):
    # The chains above would find these; each is refused, and nothing
    # forbidden is recorded on the way.
    seen = evaluate_recording(expression)
    assert all(forbidden(value) is None for value in seen)
    with pytest.raises(sandbox.SandboxRefusal):
        HOST.evaluate(expression, seeds())
