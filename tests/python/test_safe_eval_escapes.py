"""Escape attempts against a recording reference host (safe_eval_host.py).

Each payload is either refused by `safe_eval`, or, when evaluated, every
access it makes passes through a sandbox function: the rewritten source is
confined (no attribute, subscript or call of its own, no global but the
eleven host names, none of them rebound) and the host's log shows the
attempt that the host then refused. Ordinary template expressions give the
same value as plain `eval`.
"""

import types

import pytest

from safe_eval_host import RecordingHost, Refused, assert_confined
from test_safe_eval import needs_strings
from zarvo_core._native import safe_eval as _module

safe_eval = _module.safe_eval

# (payload, the sandbox call the host refuses: (function, name)), or None
# when `safe_eval` itself refuses the payload.
ESCAPES = [
    # Dunder traversal to every class in the process.
    ("().__class__.__bases__[0].__subclasses__()", ("attribute", "__class__")),
    ("[c for c in ().__class__.__mro__]", ("attribute", "__class__")),
    ("(lambda: 0).__globals__", ("attribute", "__globals__")),
    ("x.__init__.__globals__['os']", ("attribute", "__init__")),
    # Generator frames and their globals.
    ("(i for i in [1]).gi_frame.f_globals", ("attribute", "gi_frame")),
    ("[g.gi_frame for g in [(i for i in [x])]]", ("attribute", "gi_frame")),
    ("(lambda: [i for i in [1]])().__reduce__", ("attribute", "__reduce__")),
    # str.format field traversal.
    ("'{0.__class__.__base__}'.format(x)", ("attribute", "format")),
    ("'{x.__class__}'.format_map({'x': x})", ("attribute", "format_map")),
    # Builtins are not names of the context.
    ("__import__('os').system('true')", ("variable", "__import__")),
    ("eval('1')", ("variable", "eval")),
    ("__builtins__", ("variable", "__builtins__")),
    ("getattr(x, '__class__')", ("variable", "getattr")),
    # The host names are not reachable as values either.
    ("call(context, source, (0, 0), x)", ("variable", "call")),
    ("context", ("variable", "context")),
    ("source.__class__", ("variable", "source")),
    # The first iterable reads the enclosing scope (the builtin `eval`).
    ("[e('6*7') for e in [eval] for eval in [0]]", ("variable", "eval")),
    # Lambda defaults are read in the enclosing scope.
    ("(lambda f=eval: f('1'))()", ("variable", "eval")),
    ("(lambda x=().__class__: x)()", ("attribute", "__class__")),
    ("(lambda: (lambda b=__builtins__: b)())()", ("variable", "__builtins__")),
    # Binding a host name is refused; a walrus binds nothing at all.
    ("[0() for call in ['{0.__dict__}'.format]]", None),
    ("[0 for (a, (variable, b)) in x]", None),
    ("(lambda context: x)({'x': 1})", None),
    ("(lambda *attribute: 0)()", None),
    ("(lambda **subscript: 0)()", None),
    ("((variable := eval), variable('1'))", ("variable", "eval")),
    # No frames to suspend.
    ("await x", None),
    ("(lambda: (yield))", None),
    ("[x async for x in y]", None),
    ("(yield from x)", None),
]


@pytest.mark.parametrize("payload, blocked", ESCAPES)
def test_escape(payload, blocked):
    host = RecordingHost({"x": object()})
    if blocked is None:
        with pytest.raises(SyntaxError):
            safe_eval(payload)
        return
    assert_confined(safe_eval(payload))
    with pytest.raises(Refused):
        host.evaluate(payload)
    function, name = blocked
    assert host.log[-1][0] == function and host.log[-1][-1] == name


STRING_ESCAPES = [
    # Nested format specs are rewritten like any other field.
    ("f'{x:{x.__class__}}'", ("attribute", "__class__")),
    ("f'{x!r:{y:{x.__class__}}}'", ("attribute", "__class__")),
    ("t'{x:{x.__class__}}'", ("attribute", "__class__")),
    ("f'{x.__class__=}'", ("attribute", "__class__")),
]


@needs_strings
@pytest.mark.parametrize("payload, blocked", STRING_ESCAPES)
def test_string_escape(payload, blocked):
    host = RecordingHost({"x": object(), "y": 3})
    assert_confined(safe_eval(payload))
    with pytest.raises(Refused):
        host.evaluate(payload)
    assert host.log[-1][0] == blocked[0] and host.log[-1][-1] == blocked[1]


class Secret:
    token = "s3cret"

    def __repr__(self):
        return "<Secret>"

    def __format__(self, spec):
        return f"secret:{spec}"


# Literal text never becomes a format field: the template side doubles it.
@needs_strings
@pytest.mark.parametrize("payload", [
    "f'{{x}}'",
    "f'{{0.__class__}}{x}'",
    "'{0.__class__}' f'{x}'",
    "'{0.token}{x.token}' f'{x}'",
    "f'{x=}'",
    "f'{x = !s:>5}'",
    "f'{x:>{n}}{{}}'",
    "f'{x!r:{n}}'",
])
def test_format_templates_equal_plain_fstrings(payload):
    variables = {"x": Secret(), "n": 12}
    host = RecordingHost(variables)
    code = safe_eval(payload)
    assert_confined(code)
    assert host.evaluate(payload) == eval(payload, {}, dict(variables))  # noqa: S307


ORDINARY = [
    "a + 1",
    "-a ** 2 // 3",
    "b[1:]",
    "b[::-1]",
    "b[0:2][1]",
    "d['k']",
    "s.upper().strip('H')",
    "user.name.title()",
    "user.tags[-1]",
    "len(b) > 2 and not n",
    "a if n is None else 0",
    "[x * a for x in b if x > 1]",
    "[y for x in b for y in range(x)]",
    "{k: v for k, v in d.items()}",
    "{x % 2 for x in b}",
    "sum(x for x in b)",
    "sorted(b, key=lambda x: -x)",
    "(lambda x, *r, k=2, **kw: (x, r, k, kw))(1, 2, k=3, z=4)",
    "(t := a * 2) + t",
    "[q := 1, q + 1]",
    "{**d, 'z': 1}",
    "max(*b, a)",
    "dict(**d, w=1)",
    "[[y for y in range(x)] for x in b]",
    "(lambda a: [a + i for i in b])(10)",
    "[x for x in b][a - 3:]",
    "b[1:3:1]",
    "'%s-%d' % (s, a)",
    "(a, b[0], *b)",
]

VARIABLES = {
    "a": 3, "b": [1, 2, 3], "d": {"k": "v"}, "s": "Hello", "n": None,
    "user": types.SimpleNamespace(name="ada lovelace", tags=["x", "y"]),
    "len": len, "range": range, "sorted": sorted, "sum": sum, "max": max, "dict": dict,
}


@pytest.mark.parametrize("expression", ORDINARY)
def test_ordinary_expressions_equal_plain_eval(expression):
    host = RecordingHost(VARIABLES)
    code = safe_eval(expression)
    assert_confined(code)
    assert host.evaluate(expression) == eval(expression, dict(VARIABLES))  # noqa: S307


def test_host_sees_ranges_into_the_source():
    host = RecordingHost({"user": types.SimpleNamespace(name="ada")})
    assert host.evaluate("user.name") == "ada"
    assert host.log == [("variable", (0, 4), "user"), ("attribute", (0, 9), "name")]


# This interpreter has no t-strings; their rewriting is checked against the
# structures that the reference host builds.
@needs_strings
@pytest.mark.parametrize("expression, expected", [
    ("t'hi {a}'", ("template", ("hi ", ("interpolation", 3, "", None, "")))),
    ("t'{a!r:>{a}}!'", ("template", (("interpolation", 3, "", "r", ">3"), "!"))),
    ("t'{a=}'", ("template", ("a=", ("interpolation", 3, "", "r", "")))),
    ("t'a' t'{s}'", ("template", ("a", ("interpolation", "Hello", "", None, "")))),
])
def test_tstring_structures(expression, expected):
    host = RecordingHost(VARIABLES)
    assert_confined(safe_eval(expression))
    assert host.evaluate(expression) == expected
