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
        ("lambda: ", "0", "", (102, 199)),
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
