from types import MappingProxyType
from typing import final

__all__ = [
    "ParseDiagnostic",
    "HTML_VOID_ELEMENTS",
    "RESERVED_TAG_NAMES",
    "ZARVO_DIRECTIVE_NAMES",
    "STRUCTURAL_TAG_ATTRIBUTE_NAMES",
]

# Made only by the parser and the formatter; calling the class raises TypeError.
@final
class ParseDiagnostic:
    @property
    def code(self) -> str: ...
    @property
    def message(self) -> str: ...
    # Half-open UTF-8 byte offsets and 1-based lines and columns; None when
    # the parser has no source position.
    @property
    def start_index(self) -> int | None: ...
    @property
    def end_index(self) -> int | None: ...
    @property
    def start_line(self) -> int | None: ...
    @property
    def start_column(self) -> int | None: ...
    @property
    def end_line(self) -> int | None: ...
    @property
    def end_column(self) -> int | None: ...

HTML_VOID_ELEMENTS: frozenset[str]
RESERVED_TAG_NAMES: frozenset[str]
ZARVO_DIRECTIVE_NAMES: frozenset[str]
STRUCTURAL_TAG_ATTRIBUTE_NAMES: MappingProxyType[str, frozenset[str]]
