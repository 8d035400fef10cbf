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


# Control characters in what an error shows, written as escapes as the native
# messages write them (`src/support/control_escapes.hpp`): C0, DEL and C1 as
# `\0`, `\t`, `\r`, `\n` or `\u{hex}`. A message escapes them all; a source
# line (a SyntaxError's `text`) keeps its tabs.
def _escape(code: int) -> str:
    return {0: "\\0", 9: "\\t", 10: "\\n", 13: "\\r"}.get(code, f"\\u{{{code:x}}}")


_CONTROLS: Final = [*range(0x20), 0x7F, *range(0x80, 0xA0)]
_IN_MESSAGE: Final = {code: _escape(code) for code in _CONTROLS}
_IN_SOURCE_LINE: Final = {code: _escape(code) for code in _CONTROLS if code != 9}


def controls_escaped(text: str, *, source_line: bool = False) -> str:
    return text.translate(_IN_SOURCE_LINE if source_line else _IN_MESSAGE)
