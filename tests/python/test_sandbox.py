"""The shipped sandbox host (`zarvo_core.sandbox`) on what users write:
ordinary expressions evaluate exactly as plain `eval` does, format strings
behave as `str.format` (numbering, nesting, conversions, errors), `:=`
stays in its evaluation, t-strings, the cache, the policy's settings and the
refusal's fields."""

from __future__ import annotations

import enum
import itertools
import pickle
import sys
import threading
import types

import pytest

from test_safe_eval_escapes import ORDINARY, VARIABLES, Secret
from zarvo_core import sandbox


class User:
    def __init__(self, name):
        self.name = name

    def greet(self, punctuation="!"):
        return f"hello {self.name}{punctuation}"


class Status(enum.Enum):
    OPEN = "open"
    DONE = "done"


def variables():
    return dict(VARIABLES, person=User("ada"), items=[10, 20], str=str, map=map, list=list, zip=zip, w=5, x=2.5,
                s="Hello", t="a\tb")


# Expressions from the docs and the template runtime, and the format-string
# shapes a template writes.
MORE_ORDINARY = [
    "'done' if person.name else None",
    "[item.title() for item in ['tea', 'jam'] if item != 'cake'][:5]",
    "f'{len(items)} items, {s!r:>8}'",
    "f'{x:>{w}.1f}|{s=}|{s!a}|{a!s:<3}|{{braces}}'",
    "f'{x:{w}}{a:{\"<\"}{w}}'",
    "'{0}-{1}'.format(a, s)",
    "'{0.name} and {1}'.format(person, 2)",
    "'{.name} {}'.format(person, a)",
    "'{} {}'.format(a, s)",
    "'{u.name}/{n[1]}'.format_map({'u': person, 'n': items})",
    "'{0[1]:>4}|{1!r}'.format(items, s)",
    "'{0:{1}}'.format(a, '>3')",
    "'{:{}{}}'.format(a, '>', 3)",
    "'{a[k]!r:^9}'.format(a=d)",
    "'{:,.2f}'.format(1234.5)",
    "str.format('{0.name}', person)",
    "str.format_map('{k}', d)",
    "list(map('<{}>'.format, items))",
    "list(map(str.upper, ['a', 'b']))",
    "[f(a) for f in ['{}!'.format] for a in items]",
    "person.greet('?') + person.greet()",
    "s.center(11, '*') + s.ljust(7) + s.rjust(7) + '42'.zfill(5)",
    "t.expandtabs(4) + t.expandtabs(tabsize=2) + t.expandtabs()",
    "(258).to_bytes(2, 'big') + b'x'.center(3)",
    "[r for r in range(0, 10, 3)]",
    "{k: v for k, v in zip('ab', range(2))}",
    "max(items, key=lambda i: -i)",
    "dict.fromkeys(['a'], 0)",
    "' '.join(sorted(str(i) for i in items))",
    "b[::-1][0:2]",
    "(lambda: [a + i for i in b])()",
    # A `:=` inside a lambda binds the lambda's own local.
    "((lambda: (x := 1))(), x)",
    "[(lambda: (x := 1))() for x in items]",
    "(lambda: ([(y := i) for i in items], y))()",
    "(lambda a=(w := 3): a + w)()",
]


@pytest.mark.parametrize("expression", ORDINARY + MORE_ORDINARY)
def test_ordinary_expressions_equal_plain_eval(expression):
    assert sandbox.evaluate(expression, variables()) == eval(expression, variables())  # noqa: S307


# Literal braces stay literal; self-documenting fields show the repr; a value
# with a __format__ of its own gets the spec.
@pytest.mark.parametrize("expression", [
    "f'{{x}}'",
    "f'{{0.__class__}}{x}'",
    "'{0.__class__}' f'{x}'",
    "'{0.token}{x.token}' f'{x}'",
    "f'{x=}'",
    "f'{x = !s:>5}'",
    "f'{x:>{n}}{{}}'",
    "f'{x!r:{n}}'",
])
def test_fstrings_equal_plain_eval(expression):
    names = {"x": Secret(), "n": 12}
    assert sandbox.evaluate(expression, names) == eval(expression, dict(names))  # noqa: S307


class _Logged:
    """A field's value that records when it is formatted; "bad" ones raise."""

    def __init__(self, log, name):
        self.log, self.name = log, name

    def __repr__(self):
        return f"<{self.name}>"

    def __format__(self, spec):
        self.log.append(f"format {self.name}:{spec}")
        if self.name.startswith("bad"):
            raise ValueError(self.name)
        return self.name


def _logging_names(log):
    def value(name):
        log.append(f"eval {name}")
        return _Logged(log, name)
    return {"v": value, "s": "text"}


FIELDS = ['{v("a")}', '{v("bad")}', "{s:d}", '{v("b")!s}', '{v("c"):{v("w")}}', '{v("bad2"):>{v("x")}}',
          '{v("d")=}']


@pytest.mark.parametrize("expression", [
    "f'" + "".join(fields) + "'" for fields in itertools.product(FIELDS, repeat=2)
] + [
    """f'{v("a")}' f'{s:d}{v("b")}'""", """f'{v("a")}{v("bad")}{v("b")}'""",
    """t'{v("a"):{v("bad")}{v("c")}}'""",
])
def test_fstring_fields_run_in_python_order(expression):
    # Python evaluates a field, formats it, then evaluates the next: what
    # ran and how it ended match plain `eval`.
    if expression.startswith("t") and sys.version_info < (3, 14):
        pytest.skip("t-strings need Python 3.14")
    outcomes = []
    for run in (lambda names: eval(expression, names), lambda names: sandbox.evaluate(expression, names)):  # noqa: S307
        log = []
        try:
            result = run(_logging_names(log))
        except ValueError as error:
            result = ("ValueError", str(error))
        outcomes.append((result, log))
    assert outcomes[1] == outcomes[0]


@pytest.mark.parametrize("expression", [
    "str.format(a)",
    "str.format()",
    "str.format_map(a, {})",
    "'{1}'.format(a)",
    "'{}{0}'.format(1, 2)",
    "'{0}{}'.format(1, 2)",
    "'{0}'.format_map({})",
    "'{}'.format_map({})",
    "'{k}'.format_map({})",
    "'{:{:{}}}'.format(1, 2, 3)",
    "'{0!x}'.format(1)",
    "'{'.format()",
    "'}'.format()",
    "'{0.nope}'.format(a)",
    "'{0[5]}'.format(items)",
    "'{:d}'.format('x')",
    "s.center('x')",
    "s.center()",
    "t.expandtabs(1, 2)",
    "(1).to_bytes(-1, 'big')",
])
def test_format_and_padding_errors_equal_plain_eval(expression):
    with pytest.raises(Exception) as plain:
        eval(expression, variables())  # noqa: S307
    with pytest.raises(type(plain.value)) as ours:
        sandbox.evaluate(expression, variables())
    # CPython words its signature errors by the method; those keep the type.
    if "needs an argument" not in str(plain.value) and "positional argument" not in str(plain.value):
        assert str(ours.value) == str(plain.value)


def test_assignment_stays_in_its_evaluation():
    context = {"user": "ada", "len": len}
    assert sandbox.evaluate("[(user := 'eve'), user, (len := 3), len]", context) == ["eve", "eve", 3, 3]
    assert context == {"user": "ada", "len": len}
    assert sandbox.evaluate("(user, len(user))", context) == ("ada", 3)


def test_a_lambda_reads_its_assigned_name_as_its_own_local():
    # As in Python: the name is the lambda's local everywhere in its body,
    # so a read before the `:=` finds nothing, whatever the context holds.
    with pytest.raises(UnboundLocalError):
        sandbox.evaluate("(lambda: (x, (x := 1)))()", {"x": 10})
    assert sandbox.evaluate("(lambda: (x := 1))(), x", {"x": 10}) == (1, 10)


def test_names_come_from_the_context_then_the_policy():
    with pytest.raises(sandbox.SandboxRefusal, match="'len' is not in the context"):
        sandbox.evaluate("len([])", {})
    host = sandbox.Sandbox(sandbox.Policy(builtins=sandbox.SAFE_BUILTINS))
    assert host.evaluate("len([1]) + round(2.5) + sum(range(4))", {}) == 9
    assert host.evaluate("len", {"len": "mine"}) == "mine"
    assert sorted(sandbox.SAFE_BUILTINS) == sorted([
        "len", "min", "max", "sum", "sorted", "abs", "round", "str", "int", "float", "bool", "list", "tuple",
        "dict", "set", "enumerate", "zip", "range", "any", "all"])


def test_types_outside_the_policy_are_refused_until_allowed():
    context = {"Status": Status, "tasks": [Status.OPEN, Status.DONE]}
    with pytest.raises(sandbox.SandboxRefusal, match="the type Status, which the policy does not allow"):
        sandbox.evaluate("Status.DONE", context)
    # An item of a context list is not seen by a step; its attributes are.
    with pytest.raises(sandbox.SandboxRefusal, match="'DONE' of the type Status"):
        sandbox.evaluate("[s.DONE for s in classes]", {"classes": [Status]})
    host = sandbox.Sandbox(sandbox.Policy(types=sandbox.DEFAULT_TYPES | {Status}))
    assert host.evaluate("[t.value for t in tasks if t != Status.DONE]", context) == ["open"]
    assert host.evaluate("Status['OPEN']", context) is Status.OPEN
    with pytest.raises(sandbox.SandboxRefusal, match="'mro' is never read"):
        host.evaluate("Status.mro()", context)


def test_limits_hold_at_their_bound_and_follow_the_policy():
    assert len(sandbox.evaluate("f'{1:10000}'", {})) == 10_000
    assert len(sandbox.evaluate("'x'.center(10000)", {})) == 10_000
    assert len(sandbox.evaluate("r", {"r": range(100_000)})) == 100_000
    assert len(sandbox.evaluate("range(100000)", {"range": range})) == 100_000
    with pytest.raises(sandbox.SandboxRefusal, match="10001 is above the limit of 10000"):
        sandbox.evaluate("f'{1:10001}'", {})
    with pytest.raises(sandbox.SandboxRefusal, match="100001 items"):
        sandbox.evaluate("range(100001)", {"range": range})
    small = sandbox.Sandbox(sandbox.Policy(max_width=3, max_range=2))
    assert small.evaluate("f'{1:3}' + 'x'.zfill(3)", {}) == "  100x"
    with pytest.raises(sandbox.SandboxRefusal, match="width or precision 10 is above the limit of 3"):
        small.evaluate("f'{1:10}'", {})
    with pytest.raises(sandbox.SandboxRefusal, match="a range of 3 items is above the limit of 2"):
        small.evaluate("range(3)", {"range": range})


# Every public constructor and function names the argument it refuses and
# what it expects.
@pytest.mark.parametrize("call, error, message", [
    (lambda: sandbox.evaluate(None, {}), TypeError, "argument 'expression': expected a str, not 'NoneType'"),
    (lambda: sandbox.evaluate("x", None), TypeError,
     "argument 'context': expected a mapping of names to values, not 'NoneType'"),
    (lambda: sandbox.Sandbox("strict"), TypeError, "argument 'policy': expected a sandbox.Policy or None, not 'str'"),
    (lambda: sandbox.Sandbox(cache_size=-1), ValueError, "argument 'cache_size': expected at least 0, not -1"),
    (lambda: sandbox.Sandbox(cache_size="8"), TypeError, "argument 'cache_size': expected an int, not 'str'"),
    (lambda: sandbox.Sandbox(cache_bytes=-1), ValueError, "argument 'cache_bytes': expected at least 0, not -1"),
    (lambda: sandbox.Sandbox(cache_bytes=1.5), TypeError, "argument 'cache_bytes': expected an int, not 'float'"),
    (lambda: sandbox.Sandbox().compile(b"x"), TypeError, "argument 'expression': expected a str, not 'bytes'"),
    (lambda: sandbox.Sandbox().globals_for("x", [("x", 1)]), TypeError, "argument 'context': expected a mapping"),
    (lambda: sandbox.Policy(builtins=["len"]), TypeError,
     "argument 'builtins': expected a mapping of names to values, not 'list'"),
    (lambda: sandbox.Policy(builtins={len: len}), TypeError, "argument 'builtins': expected str names"),
    (lambda: sandbox.Policy(types=str), TypeError, "argument 'types': expected a set of types, not 'type'"),
    (lambda: sandbox.Policy(types={"str"}), TypeError, "argument 'types': expected types only, not 'str'"),
    (lambda: sandbox.Policy(max_width=-1), ValueError, "argument 'max_width': expected at least 0, not -1"),
    (lambda: sandbox.Policy(max_range=1.5), TypeError, "argument 'max_range': expected an int, not 'float'"),
    (lambda: sandbox.Policy(max_width=True), TypeError, "argument 'max_width': expected an int, not 'bool'"),
    (lambda: sandbox.Scope(None), TypeError, "argument 'names': expected a mapping"),
    (lambda: sandbox.SandboxRefusal("call", (1,), "why"), TypeError,
     "argument 'span': expected a (start, end) tuple of two ints"),
    (lambda: sandbox.SandboxRefusal(1, (0, 1), "why"), TypeError, "argument 'step': expected a str, not 'int'"),
    (lambda: sandbox.WorkerFailure("boom", "why"), ValueError,
     "argument 'cause': expected one of crash, time, memory, result, not 'boom'"),
    (lambda: sandbox.IsolatedSandbox("strict"), TypeError, "argument 'policy': expected a sandbox.Policy or None"),
    (lambda: sandbox.IsolatedSandbox(workers=0), ValueError, "argument 'workers': expected at least 1, not 0"),
    (lambda: sandbox.IsolatedSandbox(workers=2.0), TypeError, "argument 'workers': expected an int, not 'float'"),
    (lambda: sandbox.IsolatedSandbox(time_limit=0), ValueError,
     "argument 'time_limit': expected a positive number of seconds, not 0"),
    (lambda: sandbox.IsolatedSandbox(time_limit="1"), TypeError,
     "argument 'time_limit': expected a number of seconds, not 'str'"),
    (lambda: sandbox.IsolatedSandbox(memory_limit=2**20), ValueError,
     "argument 'memory_limit': expected at least 134217728, not 1048576"),
    (lambda: sandbox.IsolatedSandbox(cache_size=-1), ValueError, "argument 'cache_size': expected at least 0"),
    (lambda: sandbox.IsolatedSandbox(sandbox.Policy(builtins={"double": lambda v: 2 * v})), TypeError,
     "argument 'policy': 'double' can't be sent to a worker process"),
    # Out of range: refused at construction, never at each call.
    (lambda: sandbox.Sandbox(cache_size=2**63), ValueError,
     f"argument 'cache_size': expected at most {sys.maxsize}, not {2**63}"),
    (lambda: sandbox.Policy(max_width=2**63), ValueError, "argument 'max_width': expected at most"),
    (lambda: sandbox.IsolatedSandbox(time_limit=3e6), ValueError,
     "argument 'time_limit': expected at most 86400 seconds, not 3000000.0"),
    (lambda: sandbox.IsolatedSandbox(time_limit=float("nan")), ValueError,
     "argument 'time_limit': expected a positive number of seconds, not nan"),
    (lambda: sandbox.IsolatedSandbox(memory_limit=2**63), ValueError,
     f"argument 'memory_limit': expected at most {2**48}, not {2**63}"),
    (lambda: sandbox.IsolatedSandbox(cache_size=2**63), ValueError, "argument 'cache_size': expected at most"),
    (lambda: sandbox.IsolatedSandbox(workers=10**6), ValueError, "argument 'workers': expected at most 256"),
    (lambda: sandbox.IsolatedSandbox(max_evaluations=0), ValueError,
     "argument 'max_evaluations': expected at least 1, not 0"),
    (lambda: sandbox.IsolatedSandbox(max_evaluations=2**63), ValueError,
     f"argument 'max_evaluations': expected at most {sys.maxsize}, not {2**63}"),
    (lambda: sandbox.IsolatedSandbox(max_evaluations=1.0), TypeError,
     "argument 'max_evaluations': expected an int or None, not 'float'"),
    (lambda: sandbox.IsolatedSandbox(max_evaluations=True), TypeError,
     "argument 'max_evaluations': expected an int or None, not 'bool'"),
    (lambda: sandbox.IsolatedSandbox(reply_limit=10), ValueError, "argument 'reply_limit': expected at least 1024"),
    (lambda: sandbox.IsolatedSandbox(preload="json"), TypeError,
     "argument 'preload': expected a list of module names, not 'str'"),
    (lambda: sandbox.IsolatedSandbox(preload=["json", 1]), TypeError, "argument 'preload': expected a str, not 'int'"),
    (lambda: sandbox.IsolatedSandbox(preload=["os; import x"]), ValueError,
     "argument 'preload': 'os; import x' is not a module name"),
    (lambda: sandbox.IsolatedSandbox(preload=["no_such_module_here"]), ValueError,
     "argument 'preload': 'no_such_module_here' can't be imported in the worker process: ModuleNotFoundError"),
    (lambda: sandbox.Policy(builtins={"lock": threading.Lock()}), TypeError,
     "argument 'builtins': 'lock' can't be copied for each evaluation"),
    # The sandbox functions called by hand check what the rewrite would have written.
    (lambda: sandbox.Sandbox().attribute(sandbox.Scope({}), "x", (0, 1), "s", 1), TypeError,
     "argument 'name': expected a str, not 'int'"),
    (lambda: sandbox.Sandbox().variable({}, "x", (0, 1), "x"), TypeError,
     "argument 'scope': expected a sandbox.Scope, not 'dict'"),
    (lambda: sandbox.Sandbox().call(sandbox.Scope({}), b"x", (0, 1), len, "ab"), TypeError,
     "argument 'source': expected a str, not 'bytes'"),
    (lambda: sandbox.Sandbox().subscript(sandbox.Scope({}), "x", [0, 1], "ab", 0), TypeError,
     "argument 'span': expected a (start, end) tuple of two ints"),
    (lambda: sandbox.Sandbox().assign(sandbox.Scope({}), "x", (0, 1), None, 1), TypeError,
     "argument 'name': expected a str, not 'NoneType'"),
    (lambda: sandbox.Sandbox().format(sandbox.Scope({}), "x", (0, 1), "{}", (1, "q")), TypeError,
     "argument 'fields': expected (value, conversion, spec) tuples"),
    (lambda: sandbox.Sandbox().interpolation(sandbox.Scope({}), "x", (0, 1), 1, "a", None, 5), TypeError,
     "argument 'spec': expected a str, not 'int'"),
])
def test_bad_arguments_are_named(call, error, message):
    with pytest.raises(error) as caught:
        call()
    assert type(caught.value) is error and str(caught.value).startswith(message), caught.value


def test_policy_keeps_its_own_copy_of_the_builtins():
    names = {"double": lambda v: 2 * v}
    policy = sandbox.Policy(builtins=names)
    names["double"] = None
    assert sandbox.Sandbox(policy).evaluate("double(2)", {}) == 4
    with pytest.raises(TypeError):
        policy.builtins["x"] = 1  # type: ignore[index]


def test_step_methods_called_by_hand_do_what_the_rewritten_code_does():
    host = sandbox.Sandbox()
    scope = sandbox.Scope({"s": "ab"})
    assert host.variable(scope, "s", (0, 1), "s") == "ab"
    assert host.call(scope, "len(s)", (0, 6), len, "ab") == 2
    assert host.attribute(None, "s.upper", (0, 7), "ab", "upper")() == "AB"
    assert host.assign(scope, "(t := 1)", (1, 7), "t", 1) == 1 and scope.assigned == {"t": 1}
    assert host.format(scope, "f'{s!r}'", (0, 8), "<{}>", ("ab", "r", "")) == "<'ab'>"
    with pytest.raises(sandbox.SandboxRefusal, match="'_x' starts with an underscore"):
        host.attribute(scope, "s._x", (0, 4), "ab", "_x")


def test_changeable_builtins_are_copied_for_each_evaluation():
    """A builtin list is the same empty list for every evaluation: what one
    evaluation appends, the next never sees; shared parts stay shared
    within one evaluation."""
    shared = []
    policy = sandbox.Policy(builtins={**sandbox.SAFE_BUILTINS, "tags": [], "pair": (shared, shared), "limit": 3})
    host = sandbox.Sandbox(policy)
    assert [host.evaluate("tags.append(1) or len(tags)", {}) for _ in range(3)] == [1, 1, 1]
    assert host.evaluate("pair[0].append(1) or pair[1]", {}) == [1]
    assert policy.builtins["tags"] == [] and shared == []
    assert host.evaluate("len is len and limit", {}) == 3  # functions and numbers are never copied


def _nested(depth, wrap):
    value = []
    for _ in range(depth):
        value = wrap(value)
    return value


@pytest.mark.parametrize("wrap", [lambda inner: [inner], lambda inner: {"k": inner}, lambda inner: (inner, [])],
                         ids=["list", "dict", "tuple"])
def test_deeply_nested_builtins_are_copied_without_recursion(wrap):
    """The copy walks with a stack of its own: as deep as a policy pickles
    (and crosses to a worker), with the interpreter's recursion limit far
    below the nesting; a value that holds itself stays itself."""
    deep = _nested(495, wrap)
    previous = sys.getrecursionlimit()
    sys.setrecursionlimit(200)
    try:
        host = sandbox.Sandbox(sandbox.Policy(builtins={"deep": deep, "len": len}))
        assert host.evaluate("len(deep)", {}) == len(deep)
        copied = host.evaluate("deep", {})
    finally:
        sys.setrecursionlimit(previous)
    assert copied == deep and copied is not deep
    looped = [1]
    looped.append((looped, {"again": looped}))
    copied = sandbox.Sandbox(sandbox.Policy(builtins={"looped": looped})).evaluate("looped", {})
    assert copied is not looped and copied[1][0] is copied and copied[1][1]["again"] is copied


def test_tstrings():
    value = sandbox.evaluate("t'hi {a!r:>{w}}!'", {"a": 3, "w": 4})
    if sys.version_info >= (3, 14):
        from string.templatelib import Template

        assert isinstance(value, Template)
        assert value.strings == ("hi ", "!")
        (field,) = value.interpolations
        assert (field.value, field.conversion, field.format_spec) == (3, "r", ">4")
    else:
        assert value == ("hi ", (3, "", "r", ">4"), "!")
    with pytest.raises(sandbox.SandboxRefusal, match="above the limit"):
        sandbox.evaluate("t'{a:>{w:>99999}}'", {"a": 3, "w": 4})


def test_code_is_cached_per_expression_and_the_cache_is_bounded():
    host = sandbox.Sandbox(cache_size=2)
    first = host.compile("a + 1")
    assert host.compile("a + 1") is first
    host.compile("a + 2")
    host.compile("a + 3")
    assert host.compile("a + 1") is not first  # pushed out by two newer ones
    long = "[" + ", ".join(["a"] * 1500) + "]"
    assert host.compile(long) is not host.compile(long)  # long texts are never kept
    assert host.evaluate(long, {"a": 1}) == [1] * 1500


def test_globals_for_one_evaluation():
    host = sandbox.Sandbox()
    names = host.globals_for("x.upper()", {"x": "a"})
    assert set(names) == {"variable", "call", "attribute", "subscript", "slice", "assign", "format", "template",
                          "interpolation", "context", "source", "__builtins__"}
    assert names["__builtins__"] == {} and names["source"] == "x.upper()"
    assert isinstance(names["context"], sandbox.Scope) and names["context"].names == {"x": "a"}
    assert eval(host.compile("x.upper()"), names) == "A"  # noqa: S307


def test_refusal_carries_its_step_span_and_expression():
    with pytest.raises(PermissionError) as caught:
        sandbox.evaluate("user.name + user._secret", {"user": User("ada")})
    refusal = caught.value
    assert isinstance(refusal, sandbox.SandboxRefusal)
    assert (refusal.step, refusal.span, refusal.expression) == ("attribute", (12, 24), "user.name + user._secret")
    assert refusal.reason == "'_secret' starts with an underscore"
    assert str(refusal) == "attribute refused at 12..24: '_secret' starts with an underscore"
    copy = pickle.loads(pickle.dumps(refusal))
    assert (type(copy), copy.args, copy.span, copy.step) == (type(refusal), refusal.args, (12, 24), "attribute")


def test_syntax_errors_come_from_the_rewrite():
    with pytest.raises(SyntaxError, match="Parse error"):
        sandbox.evaluate("a +", {})
    with pytest.raises(SyntaxError, match="Async comprehensions"):
        sandbox.evaluate("[x async for x in y]", {})


def test_deep_expressions_fail_cleanly():
    deep = "a" + ".b" * 5000
    with pytest.raises((SyntaxError, RecursionError, MemoryError)):
        sandbox.evaluate(deep, {"a": types.SimpleNamespace()})
    nested = "(" * 150 + "a" + ")" * 150
    assert sandbox.evaluate(nested, {"a": 1}) == 1
