"""Template expressions whose Python layout adds a pair of parentheses per
level (breaking lambda bodies, unary power operands, joined f-strings):
deep enough that not every pair fits the parser's nesting budget, they are
still formatted, the output parses as a template again and formats to
itself."""

import pytest

from zarvo_core import template_formatter, template_parser


def chain(open_: str, leaf: str, close: str, depth: int) -> str:
    return open_ * depth + leaf + close * depth


@pytest.mark.parametrize(
    ("open_", "leaf", "close", "depths"),
    [
        ("lambda: ", "0", "", (102, 175)),
        ("lambda x: ", "x", "", (150,)),
        ("lambda: a if b else ", "c", "", (75,)),
        ("-x**", "x", "", (80,)),
        ("lambda: f(", "x", ")", (80,)),
    ],
)
def test_deep_chains_format_and_stay_formatted(open_, leaf, close, depths):
    for depth in depths:
        source = "{{ " + chain(open_, leaf, close, depth) + " }}"
        formatted = template_formatter.format_template(source)
        template_parser.parse_template(formatted)
        assert template_formatter.format_template(formatted) == formatted, depth


LONG = "b" * 100  # an argument that makes the call break


@pytest.mark.parametrize(
    ("open_", "leaf", "close"),
    [
        ("(", "a", ")"),
        ("[", "a", "]"),
        ("f(", "a", ")"),
        ("a[", "y", "]"),
        ("-", "a", ""),
        ("not ", "a", ""),
        ("lambda: ", "0", ""),
        ("f'{", "a", "}'"),
        ("'' f'{", "a", "}'"),
    ],
)
@pytest.mark.parametrize(
    "place",
    [
        lambda e: "{{ " + e + " }}",
        lambda e: "{{ f(" + LONG + ", " + e + ") }}",
        lambda e: '<ul><li c-for="x in f(' + LONG + ", " + e + ')">{{ x }}</li></ul>',
    ],
    ids=["alone", "broken", "c-for"],
)
def test_deepest_accepted_expressions_format(open_, leaf, close, place):
    """At the deepest nesting the template parser accepts (found by
    bisection) and one level less, an expression formats, or stays as
    written where its layout would nest past the budget; never an internal
    failure."""

    def source(depth: int) -> str:
        return place(chain(open_, leaf, close, depth))

    def accepted(depth: int) -> bool:
        try:
            template_parser.parse_template(source(depth))
        except SyntaxError:
            return False
        return True

    deepest, beyond = 1, 400
    assert accepted(deepest) and not accepted(beyond)
    while beyond - deepest > 1:
        middle = (deepest + beyond) // 2
        if accepted(middle):
            deepest = middle
        else:
            beyond = middle
    for depth in (deepest - 1, deepest):
        formatted = template_formatter.format_template(source(depth))
        template_parser.parse_template(formatted)
        assert template_formatter.format_template(formatted) == formatted, depth
