"""Nesting: every expression `safe_eval` accepts compiles with CPython's own
`compile` in a thread whose stack is 1 MiB, under each CPython 3.10 to 3.13
found (the rewritten source is plain Python, so this interpreter's rewrite is
checked by all of them), and the shapes past the limit are refused with the
rewriter's message over the construct where the limit is passed."""

import random
import re

import pytest

from zarvo_core.safe_eval import safe_eval
from zarvo_core import template_parser

from deep_shapes import compile_failures, deep_shape, interpreters

TOO_DEEP = re.compile(r"^Validation Error: Expression is nested too deeply at byte range (\d+)\.\.(\d+)$")


def refusal_range(source):
    with pytest.raises(SyntaxError) as caught:
        safe_eval(source)
    match = TOO_DEEP.match(str(caught.value))
    assert match, str(caught.value)
    return int(match.group(1)), int(match.group(2))


def test_generated_deep_shapes_compile_in_a_small_stack():
    rng = random.Random(1961)
    accepted = []
    refused = 0
    for _ in range(400):
        try:
            accepted.append(safe_eval(deep_shape(rng)))
        except SyntaxError as error:
            refused += not str(error).startswith("Parse error")
    assert len(accepted) > 100 and refused > 100  # both sides of the limit
    for python in interpreters():
        assert compile_failures(python, accepted) == [], python


@pytest.mark.parametrize(("source", "refused_at"), ids=lambda value: str(value)[:30], argvalues=[
    # Comprehension clauses: CPython's compiler recurses once per clause.
    ("[x" + " for x in y" * 50_000 + "]", "for x in y"),
    ("[x for x in y" + " if c" * 8_000 + "]", "c"),
    ("{x: x for x in y" + " for x in y" * 300 + "}", "for x in y"),
    # Postfix chains that the rewrite nests, one call per step.
    ("a" + "[0]" * 500, None),
    ("a" + ".b" * 2_000, None),
    ("f" + "()" * 300, None),
    ("a" + "[1:2]" * 300, None),
    # Left-nested operator chains and nesting the parser spends its budget on.
    ("+".join(["a"] * 3_000), None),
    ("lambda: " * 190 + "0", None),
    ("[" * 190 + "0" + "]" * 190, None),
    ("f'{" * 95 + "a" + "}'" * 95, None),
    ("t'{" * 95 + "a" + "}'" * 95, None),
])
def test_deep_shapes_are_refused_over_the_construct_past_the_limit(source, refused_at):
    start, end = refusal_range(source)
    assert 0 <= start < end <= len(source)
    if refused_at is not None:
        assert source[start:end] == refused_at


@pytest.mark.parametrize("source", ids=lambda value: value[:30], argvalues=[
    "a" + ".b" * 80,
    "(" * 190 + "a" + ")" * 190,  # parentheses alone nest nothing
    "f'{" * 60 + "a" + "}'" * 60,
    "+".join(["a"] * 89),
    "[x" + " for x in y" * 85 + "]",
    "lambda: " * 170 + "0",
    "[" * 170 + "0" + "]" * 170,
    "f(" + ", ".join(["a"] * 50_000) + ")",
    " and ".join(["a"] * 50_000),
    "x[" + ", ".join(["a"] * 50_000) + "]",
])
def test_just_within_the_limit_and_flat_lists_are_accepted(source):
    assert compile_failures(interpreters()[0], [safe_eval(source)]) == []


def test_template_expressions_are_refused_alike():
    clauses = "[x" + " for x in y" * 1_000 + "]"
    with pytest.raises(SyntaxError) as caught:
        template_parser.parse_template("<p>{{ " + clauses + " }}</p>")
    assert "Validation Error: Expression is nested too deeply at byte range" in str(caught.value)


def safe_eval_accepts(source):
    try:
        safe_eval(source)
    except SyntaxError:
        return False
    return True


@pytest.mark.parametrize("shape", ids=lambda shape: shape(3), argvalues=[
    lambda n: "+".join(["a"] * n),
    lambda n: " + ".join(["a"] * n),
    lambda n: "-".join(["a.b"] * n),
    lambda n: "a" + ".b" * n,
    lambda n: "a" + "[0]" * n,
    lambda n: "a" + "[-1]" * n,
    lambda n: "a[b" + ".c" * n + "]",
    lambda n: "a" + ".b[k]" * n,
    lambda n: "f" + "()" * n,
    lambda n: "not " * n + "a",
    lambda n: "-" * n + "a",
    lambda n: "[x" + " for x in y" * n + "]",
    lambda n: "[x for x in y" + " if c" * n + "]",
    lambda n: "{k: v for k in y" + " for v in k" * n + "}",
])
def test_templates_accept_exactly_what_safe_eval_accepts_around_the_limit(shape):
    """The template's expressions and safe_eval share one nesting limit:
    around the deepest `n` safe_eval accepts (found by bisection), the
    template accepts and refuses alike, a refusal carrying safe_eval's
    message with a diagnostic over the part of the value it names."""
    deepest, beyond = 1, 4_000
    assert safe_eval_accepts(shape(deepest)) and not safe_eval_accepts(shape(beyond))
    while beyond - deepest > 1:
        middle = (deepest + beyond) // 2
        if safe_eval_accepts(shape(middle)):
            deepest = middle
        else:
            beyond = middle
    for n in range(deepest - 3, deepest + 4):
        expression = shape(n)
        template = "<p>\n  {{ " + expression + " }}</p>"
        if safe_eval_accepts(expression):
            template_parser.parse_template(template)
            continue
        with pytest.raises(SyntaxError) as caught:
            template_parser.parse_template(template)
        with pytest.raises(SyntaxError) as refused:
            safe_eval(expression)
        assert caught.value.msg.endswith("Failed to parse expression: " + refused.value.msg), n
        diagnostic = caught.value.diagnostic
        # The byte range the message names, counted from the value's start.
        start, end = map(int, re.search(r"byte range (\d+)\.\.(\d+)", refused.value.msg).groups())
        assert (diagnostic.start_index, diagnostic.end_index) == (9 + start, 9 + end), n


@pytest.mark.parametrize("shape", ids=lambda shape: shape(3), argvalues=[
    lambda n: "a" + ".b" * n,
    lambda n: "a" + "[0]" * n,
    lambda n: "a" + "[-1]" * n,
])
def test_loop_clauses_take_the_iterable_as_safe_eval_does(shape):
    for n in range(170, 190):
        clause = "x in " + shape(n)
        template = '<ul><li c-for="' + clause + '">{{ x }}</li></ul>'
        if safe_eval_accepts(shape(n)):
            template_parser.parse_template(template)
        else:
            with pytest.raises(SyntaxError, match="nested too deeply"):
                template_parser.parse_template(template)
