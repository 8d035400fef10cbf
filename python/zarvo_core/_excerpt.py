"""The part of a caller's text that an error message quotes: the whole text
when it is short, else its start and its end around a mark, so that an input
of any size gives a message of bounded size. The native messages cut their
quoted texts the same way (`src/support/text_excerpt.hpp`)."""

from __future__ import annotations

from typing import Final

WHOLE: Final = 200
"""A text of at most this many characters is quoted whole; a longer one keeps
its first `HEAD` and last `TAIL` characters, `MARK` between them."""
HEAD: Final = 160
TAIL: Final = 40
MARK: Final = "\u2026"

MESSAGE_BOUNDS: Final = (1000, 800, 200)
"""For a whole message whose quoted parts are already cut, as a last bound
on what it can quote besides."""


def excerpt(text: str, whole: int = WHOLE, head: int = HEAD, tail: int = TAIL) -> str:
    if len(text) <= whole:
        return text
    return text[:head] + MARK + text[-tail:]
