from collections.abc import Sequence
from types import MappingProxyType
from typing import ClassVar, final

from typing_extensions import Self, TypeAlias, disjoint_base

__all__ = [
    "parse_template",
    "compile_template",
    "analyze_browser_source",
    "analyze_component_scope_writes",
    "analyze_component_source",
    "diagnostic_of",
    "ParseDiagnostic",
    "Token",
    "Comment",
    "HtmlAttrKind",
    "FillDataField",
    "FillDataPattern",
    "HtmlAttr",
    "HtmlStartTag",
    "HtmlEndTag",
    "Expr",
    "Text",
    "Node",
    "TemplateElement",
    "StaticNamedSlot",
    "Template",
    "TagRules",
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

# The template tree. Every class but `TemplateElement` and `Node` is final;
# every attribute read returns new objects (over the tree where it is for a
# body, a template's elements and an element's node; copies otherwise). The value
# classes compare by value and are unhashable; `TagRules`, elements and
# nodes compare and hash by identity.

@final
class Token:
    def __new__(cls, content: str, start_index: int, end_index: int, line_col: tuple[int, int]) -> Self: ...
    @property
    def content(self) -> str: ...
    @property
    def start_index(self) -> int: ...
    @property
    def end_index(self) -> int: ...
    @property
    def line_col(self) -> tuple[int, int]: ...
    __hash__: ClassVar[None]  # type: ignore[assignment]

@final
class Comment:
    def __new__(cls, token: Token, value: Token) -> Self: ...
    @property
    def token(self) -> Token: ...
    @property
    def value(self) -> Token: ...
    __hash__: ClassVar[None]  # type: ignore[assignment]

# No constructor: the four members are the class attributes, and
# `HtmlAttr.kind` returns a new member object on every read.
@final
class HtmlAttrKind:
    Static: ClassVar[HtmlAttrKind]
    Expression: ClassVar[HtmlAttrKind]
    Template: ClassVar[HtmlAttrKind]
    Meta: ClassVar[HtmlAttrKind]
    def __int__(self) -> int: ...
    __hash__: ClassVar[None]  # type: ignore[assignment]

@final
class FillDataField:
    def __new__(cls, source: Token, target: Token) -> Self: ...
    @property
    def source(self) -> Token: ...
    @property
    def target(self) -> Token: ...
    __hash__: ClassVar[None]  # type: ignore[assignment]

@final
class FillDataPattern:
    def __new__(cls, token: Token, whole: Token | None, fields: Sequence[FillDataField], rest: Token | None) -> Self: ...
    @property
    def token(self) -> Token: ...
    @property
    def whole(self) -> Token | None: ...
    @property
    def fields(self) -> list[FillDataField]: ...
    @property
    def rest(self) -> Token | None: ...
    __hash__: ClassVar[None]  # type: ignore[assignment]

@final
class HtmlAttr:
    def __new__(
        cls,
        token: Token,
        key: Token,
        value: Token | None,
        inner_value: Token | None,
        quote_char: str | None,
        kind: HtmlAttrKind,
        comments: Sequence[Comment],
        used_variables: Sequence[Token],
        fill_data_pattern: FillDataPattern | None = None,
    ) -> Self: ...
    @property
    def token(self) -> Token: ...
    @property
    def key(self) -> Token: ...
    @property
    def value(self) -> Token | None: ...
    @property
    def inner_value(self) -> Token | None: ...
    @property
    def quote_char(self) -> str | None: ...
    @property
    def kind(self) -> HtmlAttrKind: ...
    @property
    def comments(self) -> list[Comment]: ...
    @property
    def used_variables(self) -> list[Token]: ...
    @property
    def fill_data_pattern(self) -> FillDataPattern | None: ...
    __hash__: ClassVar[None]  # type: ignore[assignment]

@final
class HtmlStartTag:
    def __new__(
        cls, token: Token, name: Token, attrs: Sequence[HtmlAttr], is_self_closing: bool, comments: Sequence[Comment]
    ) -> Self: ...
    @property
    def token(self) -> Token: ...
    @property
    def name(self) -> Token: ...
    @property
    def attrs(self) -> list[HtmlAttr]: ...
    @property
    def is_self_closing(self) -> bool: ...
    @property
    def comments(self) -> list[Comment]: ...
    __hash__: ClassVar[None]  # type: ignore[assignment]

@final
class HtmlEndTag:
    def __new__(cls, token: Token, name: Token, comments: Sequence[Comment]) -> Self: ...
    @property
    def token(self) -> Token: ...
    @property
    def name(self) -> Token: ...
    @property
    def comments(self) -> list[Comment]: ...
    __hash__: ClassVar[None]  # type: ignore[assignment]

@final
class Expr:
    def __new__(
        cls, token: Token, value: Token, used_variables: Sequence[Token], comments: Sequence[Comment]
    ) -> Self: ...
    @property
    def token(self) -> Token: ...
    @property
    def value(self) -> Token: ...
    @property
    def used_variables(self) -> list[Token]: ...
    @property
    def comments(self) -> list[Comment]: ...
    __hash__: ClassVar[None]  # type: ignore[assignment]

@final
class Text:
    def __new__(cls, token: Token) -> Self: ...
    @property
    def token(self) -> Token: ...
    __hash__: ClassVar[None]  # type: ignore[assignment]

# No constructor: build `Node.SelfClosing(...)` or `Node.WithBody(...)`. At
# run time the variant classes are named `Node_SelfClosing` and
# `Node_WithBody` and are reached only through these class attributes.
@disjoint_base
class Node:
    @property
    def name(self) -> str: ...
    @final
    class WithBody(Node):
        __match_args__ = (
            "start_tag", "end_tag", "body", "used_variables", "introduced_variables", "comments", "contains_fills"
        )
        def __new__(
            cls,
            start_tag: HtmlStartTag,
            end_tag: HtmlEndTag,
            body: Template,
            used_variables: Sequence[Token],
            introduced_variables: Sequence[Token],
            comments: Sequence[Comment],
            contains_fills: bool,
        ) -> Self: ...
        @property
        def start_tag(self) -> HtmlStartTag: ...
        @property
        def end_tag(self) -> HtmlEndTag: ...
        @property
        def body(self) -> Template: ...
        @property
        def used_variables(self) -> list[Token]: ...
        @property
        def introduced_variables(self) -> list[Token]: ...
        @property
        def comments(self) -> list[Comment]: ...
        @property
        def contains_fills(self) -> bool: ...

    @final
    class SelfClosing(Node):
        __match_args__ = ("start_tag", "used_variables", "introduced_variables", "comments", "contains_fills")
        def __new__(
            cls,
            start_tag: HtmlStartTag,
            used_variables: Sequence[Token],
            introduced_variables: Sequence[Token],
            comments: Sequence[Comment],
            contains_fills: bool,
        ) -> Self: ...
        @property
        def start_tag(self) -> HtmlStartTag: ...
        @property
        def used_variables(self) -> list[Token]: ...
        @property
        def introduced_variables(self) -> list[Token]: ...
        @property
        def comments(self) -> list[Comment]: ...
        @property
        def contains_fills(self) -> bool: ...

# The payload classes, under names the element variants do not shadow. A
# node read from a tree is always one of the two variants, so `_0` of an
# element's node is typed as that union (what `match` narrows), and its
# fields read without a cast.
_Node: TypeAlias = Node
_AnyNode: TypeAlias = Node.WithBody | Node.SelfClosing
_Expr: TypeAlias = Expr
_Text: TypeAlias = Text

# No constructor: build one of the variants, which are one-item tuples of
# their payload (`_0`, `[0]`, `len()` 1; they iterate through `[i]`, which
# the stubs leave undeclared). At run time they are named
# `TemplateElement_Node`, `TemplateElement_Expr` and `TemplateElement_Text`
# and are reached only through these class attributes.
@disjoint_base
class TemplateElement:
    @final
    class Node(TemplateElement):
        __match_args__ = ("_0",)
        def __new__(cls, _0: _Node) -> Self: ...
        @property
        def _0(self) -> _AnyNode: ...
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> _AnyNode: ...

    @final
    class Expr(TemplateElement):
        __match_args__ = ("_0",)
        def __new__(cls, _0: _Expr) -> Self: ...
        @property
        def _0(self) -> _Expr: ...
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> _Expr: ...

    @final
    class Text(TemplateElement):
        __match_args__ = ("_0",)
        def __new__(cls, _0: _Text) -> Self: ...
        @property
        def _0(self) -> _Text: ...
        def __len__(self) -> int: ...
        def __getitem__(self, idx: int, /) -> _Text: ...

# Every element is one of the three variants: `Template.elements` is typed
# as their union, so `element._0` and `match` read the payload with its type.
_AnyElement: TypeAlias = TemplateElement.Node | TemplateElement.Expr | TemplateElement.Text

@final
class StaticNamedSlot:
    def __new__(cls, token: Token, required: bool | None) -> Self: ...
    @property
    def token(self) -> Token: ...
    @property
    def required(self) -> bool | None: ...
    __hash__: ClassVar[None]  # type: ignore[assignment]

@final
class Template:
    def __new__(
        cls,
        elements: Sequence[TemplateElement],
        comments: Sequence[Comment],
        used_variables: Sequence[Token],
        slots: Sequence[StaticNamedSlot],
    ) -> Self: ...
    @property
    def elements(self) -> list[_AnyElement]: ...
    @property
    def comments(self) -> list[Comment]: ...
    @property
    def used_variables(self) -> list[Token]: ...
    @property
    def slots(self) -> list[StaticNamedSlot]: ...
    __hash__: ClassVar[None]  # type: ignore[assignment]

# A list of names: a list or tuple of str (a str alone is a sequence of str
# too, and is refused at run time); groups of names, a list or tuple of them.
_Names: TypeAlias = list[str] | tuple[str, ...]
_NameGroups: TypeAlias = list[_Names] | tuple[_Names, ...]

@final
class TagRules:
    def __new__(
        cls,
        allowed_attrs: _NameGroups | None = None,
        required_attrs: _NameGroups = ...,
        allowed_slots: _Names | None = None,
        required_slots: _Names = ...,
        slot_data_fields: dict[str, _Names] = ...,
    ) -> Self: ...
    @property
    def allowed_attrs(self) -> list[list[str]] | None: ...
    @property
    def required_attrs(self) -> list[list[str]]: ...
    @property
    def allowed_slots(self) -> list[str] | None: ...
    @property
    def required_slots(self) -> list[str]: ...
    @property
    def slot_data_fields(self) -> dict[str, list[str]]: ...

def parse_template(
    input: str, lang: str | None = None, user_rules: dict[str, TagRules] | None = None
) -> Template: ...

# The `diagnostic` attribute of `error` when it is a ParseDiagnostic (set by
# `parse_template` and `format_template` on what they raise, and by
# `html_transform.transform_html` on its ValueError for refused markup),
# else None.
def diagnostic_of(error: BaseException) -> ParseDiagnostic | None: ...

# The source of a `generate_template()` function (Python); the other
# languages raise ValueError.
def compile_template(template: Template, lang: str | None = None) -> str: ...

# (name, start, end): a free identifier, UTF-8 byte offsets into the input.
_BrowserReference: TypeAlias = tuple[str, int, int]
# (name, key_start, key_end, value_start, value_end)
_ScopeWrite: TypeAlias = tuple[str, int, int, int, int]
# (key_name, local_name, start, end, reference_spans)
_InitializerFact: TypeAlias = tuple[str, str, int, int, list[tuple[int, int]]]

def analyze_browser_source(input: str, mode: str) -> tuple[bool, list[_BrowserReference]]: ...
def analyze_component_scope_writes(input: str) -> list[_ScopeWrite]: ...
def analyze_component_source(
    input: str,
) -> tuple[bool, list[_BrowserReference], list[_InitializerFact], list[_ScopeWrite]]: ...

HTML_VOID_ELEMENTS: frozenset[str]
RESERVED_TAG_NAMES: frozenset[str]
ZARVO_DIRECTIVE_NAMES: frozenset[str]
STRUCTURAL_TAG_ATTRIBUTE_NAMES: MappingProxyType[str, frozenset[str]]
