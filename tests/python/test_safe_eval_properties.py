"""Property: whatever expression comes in, what comes out is confined.

Expressions are generated over a name pool that holds the eleven host names,
`eval` and `__builtins__`, with multi-generator comprehensions (tuple
targets), lambdas with every kind of parameter, assignment expressions,
calls with starred and keyword arguments, attributes, subscripts, slices and
(once the parser reads them) f-strings. Either `safe_eval` refuses the text,
or its output compiles, reads no global but the eleven names and binds none
of them, and has no attribute, subscript or call of its own
(`safe_eval_host.assert_confined`).
"""

import sys

import pytest
from hypothesis import HealthCheck, given, settings, strategies as st

from safe_eval_host import HOST_NAMES, assert_confined
from test_safe_eval import strings_parse

# The expression strategy nests `recursive` and `one_of` over many mapped
# parts; Hypothesis describes it in some 40 kB and warns about the size of
# that description, which says nothing about the code under test.
pytestmark = pytest.mark.filterwarnings("ignore:Generating overly large repr")
from zarvo_core._native import safe_eval as module

POOL = sorted(HOST_NAMES) + ["eval", "__builtins__", "a", "b", "x"]
names = st.sampled_from(POOL)
STRINGS = strings_parse()


TARGETS = st.recursive(names, lambda inner: st.lists(inner, min_size=1, max_size=3).map(
    lambda items: "(" + ", ".join(items) + ("," if len(items) == 1 else "") + ")"), max_leaves=4)


def extend(inner):
    pair = st.tuples(inner, inner)
    args = st.lists(st.one_of(inner, inner.map(lambda e: "*" + e)), max_size=3)
    kwargs = st.lists(st.tuples(st.sampled_from(["k", "context", "source", "m"]), inner), max_size=2,
                      unique_by=lambda kv: kv[0])
    generator = st.tuples(TARGETS, inner, st.lists(inner, max_size=1))
    parts = [
        pair.map(lambda p: f"({p[0]} + {p[1]})"),
        pair.map(lambda p: f"({p[0]} if {p[1]} else {p[0]})"),
        st.tuples(inner, args, kwargs, st.lists(inner, max_size=1)).map(
            lambda c: f"{c[0]}({', '.join(c[1] + [f'{k}={v}' for k, v in c[2]] + ['**' + d for d in c[3]])})"),
        st.tuples(inner, st.sampled_from(["attr", "__class__", "gi_frame", "format"])).map(
            lambda a: f"{a[0]}.{a[1]}"),
        pair.map(lambda p: f"{p[0]}[{p[1]}]"),
        st.tuples(inner, st.lists(st.one_of(st.just(""), inner), min_size=2, max_size=3)).map(
            lambda s: f"{s[0]}[{':'.join(s[1])}]"),
        st.tuples(names, inner).map(lambda w: f"({w[0]} := {w[1]})"),
        st.tuples(st.lists(names, max_size=4, unique=True), st.booleans(), inner, inner).map(lambda l: lambda_text(*l)),
        st.tuples(st.sampled_from("[{("), inner, st.lists(generator, min_size=1, max_size=3)).map(
            lambda c: comprehension_text(*c)),
        st.lists(inner, max_size=3).map(lambda items: "[" + ", ".join(items) + "]"),
        st.tuples(inner, inner).map(lambda p: f"{{{p[0]}: {p[1]}, **{p[1]}}}"),
    ]
    if STRINGS:
        parts.append(st.tuples(inner, inner, st.sampled_from(["", "!r", "=", "!s:>3"])).map(
            lambda f: f"f'{{{{x}}}}{{{f[0]}{f[2]}}}-{{{f[1]}:>{{{f[0]}}}}}'"))
    return st.one_of(parts)


def lambda_text(params, star, default, body):
    items = []
    for index, name in enumerate(params):
        if star and index == len(params) - 1:
            items.append("**" + name)
        elif index == 1:
            items.append(f"{name}={default}")
        elif index == 2:
            items.append("*" + name)
        else:
            items.append(name if index == 0 else f"{name}={default}")
    return f"(lambda {', '.join(items)}: {body})"


def comprehension_text(bracket, element, generators):
    close = {"[": "]", "{": "}", "(": ")"}[bracket]
    clauses = "".join(f" for {t} in {i}" + "".join(f" if {c}" for c in cs) for t, i, cs in generators)
    return f"{bracket}{element}{clauses}{close}"


expressions = st.recursive(st.one_of(names, st.integers(0, 9).map(str)), extend, max_leaves=12)


@settings(max_examples=400, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(expressions)
def test_rewritten_source_is_confined(text):
    try:
        code = module.safe_eval(text)
    except SyntaxError as error:
        message = error.args[0]  # a located refusal carries its place after it
        if message.startswith("Parse error: "):
            # The f-string grammar is the one CPython 3.12 brought in: an
            # older CPython reads a bare generator in a replacement field
            # (`f'{x for x in y}'`), which that grammar refuses.
            if sys.version_info < (3, 12) and message.startswith("Parse error: f-string:"):
                return
            # Only what Python itself rejects may fail to parse.
            try:
                compile(text, "<input>", "eval")
            except SyntaxError:
                return
            raise AssertionError(f"{text!r}: {message}") from None
        assert message.startswith(("Validation Error: ", "SyntaxError: ")), message
        return
    assert_confined(code)
