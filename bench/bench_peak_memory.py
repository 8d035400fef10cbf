"""The peak memory of `format_template` and `analyze_browser_source` per
byte of input, on plain inputs of 1 and 2 MB: the short paragraph
`<p>x</p>` repeated, the card page (template_cards.zarvo.html) repeated,
and a script of assignment statements (`item.total = price * count +
tax(item);`) read as one statement list. Each call runs in a fresh
interpreter (bench/peak_memory.py); the goal is at most 64 bytes per input
byte, and a figure past it is marked."""

from __future__ import annotations

import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import bounds  # noqa: E402
import peak_memory  # noqa: E402

GOAL = 64.0
CARDS = HERE / "template_cards.zarvo.html"

# Each: (label, setup making `text` of about SIZE bytes, the call).
SHAPES = [
    ("format_template, <p>x</p> repeated", "text = '<p>x</p>' * (SIZE // 8)",
     "template_formatter.format_template(text)"),
    ("format_template, the card page repeated",
     f"page = open({str(CARDS)!r}, encoding='utf-8').read()\ntext = page * (SIZE // len(page))",
     "template_formatter.format_template(text)"),
    ("analyze_browser_source, assignment statements",
     "text = 'item.total = price * count + tax(item);' * (SIZE // 41)",
     "template_parser.analyze_browser_source(text, 'statement')"),
]


def run(report) -> None:
    del report  # no peer: a figure per byte against its goal
    for label, make, call in SHAPES:
        figures = []
        for size in (1 << 20, 2 << 20):
            setup = f"from zarvo_core import template_formatter, template_parser\nSIZE = {size}\n{make}"
            measure = lambda setup=setup, call=call: peak_memory.peak_bytes_per_input_byte(setup, call)  # noqa: E731
            figures.append((size, bounds.check(measure(), measure, at_most=GOAL)))
        shown = ", ".join(f"{size >> 20} MB {figure.value:.0f}" for size, figure in figures)
        bounds.line(f"  {label}: peak {shown} bytes per input byte (goal: at most {GOAL:.0f})",
                    *(figure for _, figure in figures))


if __name__ == "__main__":
    run(None)
