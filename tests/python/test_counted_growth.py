"""Instructions of shapes that once grew quadratically, counted under
callgrind at n and 4n units: a linear shape costs about 4 times as much at
4n, a quadratic one about 16. Their work is out of the engines' own tallies
(an error located in the source, a hash chain walked), so it is counted
whole; one interpreter counts every shape.

- errors that wait on open elements, nested ones each refusing its c-for,
  and unclosed <c-raw> tags, each refused as reserved: only the error
  reported is located in the source;
- names that collided for the unseeded hashes of the tables keyed by input
  text (hash_collisions.py): one tag's attribute names, the `{{ names }}`
  a loop hides, the element names `transform_html` reads again to name a
  stray end tag.
"""

from __future__ import annotations

import pytest

import hash_collisions
from counted_instructions import instructions, needs_callgrind
from zarvo_core import html_transform, template_parser

UNITS = 256
BOUND = 6.0

# name: (entry, units -> input)
SHAPES = {
    "nested elements whose c-for fails": ("parse", lambda n: '<div c-for="x in (">' * n + "x" + "</div>" * n),
    "unclosed <c-raw> repeated": ("parse", lambda n: "<c-raw>a < b {{ x }}\n" * n),
    "attribute names colliding for the unseeded slot hash": ("parse", hash_collisions.one_tag),
    "{{ names }} colliding for the unseeded name hash, then c-for": ("parse", hash_collisions.names_then_loop),
    "element names colliding for the unseeded hash, then a stray end tag": ("html", hash_collisions.stray_end_tag),
}


def call(case: list[str]) -> None:
    """One shape's call, in the counting interpreter."""
    entry, text = case
    if entry == "parse":
        template_parser.parse_template(text)
    else:
        html_transform.transform_html(text, ["r"], ["v"])


# What the shapes' first error says (the others are accepted).
REFUSALS = {
    "nested elements whose c-for fails": "Failed to parse 'each' attribute",
    "unclosed <c-raw> repeated": "Tag name 'c-raw' is reserved",
    "element names colliding for the unseeded hash, then a stray end tag": "close tag `</zz>` does not match",
}


@needs_callgrind
def test_work_grows_linearly():
    for name, (entry, make) in SHAPES.items():
        if name not in REFUSALS:
            call([entry, make(8)])
            continue
        with pytest.raises((SyntaxError, ValueError)) as refused:
            call([entry, make(8)])
        assert REFUSALS[name] in str(refused.value), name
    # The innermost element ends first: its error, on the third line.
    with pytest.raises(SyntaxError) as refused:
        template_parser.parse_template('<div c-for="x in (">\n' * 3 + "x" + "</div>" * 3)
    assert refused.value.diagnostic.start_line == 3

    cases = [[entry, make(units)] for entry, make in SHAPES.values() for units in (UNITS, 4 * UNITS)]
    counts = instructions(f"{__name__}:call", cases)
    ratios = {name: counts[2 * k + 1] / counts[2 * k] for k, name in enumerate(SHAPES)}
    assert all(ratio <= BOUND for ratio in ratios.values()), ratios
