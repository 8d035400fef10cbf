"""What the fields of a builtin exception rebuilt from a worker's reply may
hold: what an honest worker sends, and nothing that costs the host more than
the reply itself to print.

The standard library formats some fields at a cost of their value, not of
their length: `traceback` draws a `SyntaxError`'s carets as many as its
offsets are apart (an `end_offset` of 10**9 is a gigabyte of text), writes
its line numbers and an `OSError`'s `errno` as decimal text (which fails past
4,300 digits). So each is held to what the interpreter itself raises: line
numbers and `errno` C ints (lines from 1), a `SyntaxError`'s offsets within
its `text` (one past its end at most, -1 for none), a `UnicodeError`'s range
within its object. A field outside is a reply no honest worker sends.
"""

from __future__ import annotations

from typing import Final

_NONE: Final = type(None)
_PATH: Final = (str, bytes, int, _NONE)
# The fields of builtin exceptions, as their documentation types them.
_TYPES: Final[tuple[tuple[type[BaseException], dict[str, tuple[type, ...]]], ...]] = (
    (OSError, {"errno": (int, _NONE), "strerror": (str, _NONE), "filename": _PATH, "filename2": _PATH}),
    (SyntaxError, {"msg": (str, _NONE), "filename": (str, _NONE), "lineno": (int, _NONE), "offset": (int, _NONE),
                   "text": (str, _NONE), "end_lineno": (int, _NONE), "end_offset": (int, _NONE)}),
)
_C_INT: Final = range(-(2**31), 2**31)
_LINE: Final = range(1, 2**31)
_UNICODE_ERRORS: Final = (UnicodeEncodeError, UnicodeDecodeError, UnicodeTranslateError)


def _typed(error: BaseException) -> bool:
    """Whether the fields of `error` have their documented types."""
    for kind, fields in _TYPES:
        if isinstance(error, kind):
            for name, types in fields.items():
                if type(getattr(error, name, None)) not in types:
                    return False
    return True


def _within(value: int | None, bounds: range) -> bool:
    return value is None or value in bounds


def _syntax_error_in_range(error: SyntaxError) -> bool:
    if not (_within(error.lineno, _LINE) and _within(error.end_lineno, _LINE)):
        return False
    # An offset is a column of `text`, from 1, or one past its end; -1 or 0
    # when the interpreter has none. Without a text, nothing is drawn.
    columns = range(-1, len(error.text) + 2) if error.text is not None else _C_INT
    return _within(error.offset, columns) and _within(error.end_offset, columns)


def honest_fields(error: BaseException) -> bool:
    """Whether the fields of a rebuilt builtin exception are of their types
    and within what an honest worker sends."""
    if not _typed(error):
        return False
    if isinstance(error, OSError):
        return _within(error.errno, _C_INT) and all(
            type(name) is not int or name in _C_INT for name in (error.filename, error.filename2))
    if isinstance(error, SyntaxError):
        return _syntax_error_in_range(error)
    if isinstance(error, _UNICODE_ERRORS):
        return 0 <= error.start <= error.end <= len(error.object)
    return True
