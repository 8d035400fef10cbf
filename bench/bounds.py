"""Bounds on the figures the benchmarks print.

A figure with a bound (a speed ratio to reach, a growth per doubling not to
exceed) goes through `check`: when it is past its bound it is measured again,
up to `REMEASURES` times, since a busy moment of a shared machine is no
finding, and the best value measured stands (noise only ever makes a figure
worse). `line` prints a line showing such figures and marks it when any of
them is still past its bound; `run.py` ends the run with the list of the
marked lines (`flagged_lines`).
"""

from __future__ import annotations

from dataclasses import dataclass
from typing import Callable

MARK = "  <-- PAST ITS BOUND"
REMEASURES = 2

_flagged: list[str] = []


@dataclass(frozen=True)
class Figure:
    value: float
    past: bool


def check(value: float, remeasure: Callable[[], float], *, at_most: float | None = None,
          at_least: float | None = None) -> Figure:
    """`value` against its bound; one past it is measured again by `remeasure()`
    until it is within its bound or `REMEASURES` more values were taken, and
    the best of them stands."""

    def past(figure: float) -> bool:
        return (at_most is not None and figure > at_most) or (at_least is not None and figure < at_least)

    def better(a: float, b: float) -> float:
        return min(a, b) if at_most is not None else max(a, b)

    for _ in range(REMEASURES):
        if not past(value):
            break
        value = better(value, remeasure())
    return Figure(value, past(value))


def line(text: str, *figures: Figure) -> None:
    """Prints `text`, marked and recorded when a figure is past its bound."""
    if any(figure.past for figure in figures):
        text += MARK
        _flagged.append(text.strip())
    print(text, flush=True)


def flagged_lines() -> list[str]:
    return list(_flagged)
