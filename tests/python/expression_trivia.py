"""Where a template holds Python, and where blanks, line breaks and comments
may go inside it: the template parser reads every expression inside
parentheses, so between two tokens (and before the first, after the last)
any of them is ordinary."""

from __future__ import annotations

import io
import tokenize

from zarvo_core import template_parser

from template_tokens import is_expr, node_of

# Trivia that may stand between two tokens of an expression read inside
# parentheses: blanks, tabs, line breaks (before an operator too) and
# comments at line ends or on lines of their own.
TRIVIA = (" ", "\t", "  ", "\n", "\n   ", "\n\t", " \n  ", "  # note\n", "\n  # own line\n  ", "\t# tab\n")
_SKIPPED = {tokenize.ENCODING, tokenize.NL, tokenize.NEWLINE, tokenize.COMMENT, tokenize.ENDMARKER,
            tokenize.INDENT, tokenize.DEDENT}
_FSTRING_START = getattr(tokenize, "FSTRING_START", None)
_FSTRING_END = getattr(tokenize, "FSTRING_END", None)


def token_gaps(text: str, prefix: str = "") -> list[int]:
    """Offsets into `text` where trivia may go: before the first token,
    between two tokens and after the last (never inside a string), for a
    text read inside `prefix` + text + "\\n)" ("(\\n" when `prefix` is
    empty). Empty when the text does not tokenize."""
    head = prefix or "(\n"
    wrapped = head + text + "\n)"
    starts = [0]
    for line in wrapped.split("\n")[:-1]:
        starts.append(starts[-1] + len(line) + 1)

    def offset(position):
        row, column = position
        return starts[row - 1] + column - len(head)

    gaps: set[int] = set()
    depth = 0  # inside an f-string's replacement fields where tokenize splits them
    try:
        for token in tokenize.generate_tokens(io.StringIO(wrapped).readline):
            if token.type in _SKIPPED:
                continue
            if token.type == _FSTRING_START:
                depth += 1
                if depth == 1:
                    gaps.add(offset(token.start))
                continue
            if token.type == _FSTRING_END:
                depth -= 1
                if depth == 0:
                    gaps.add(offset(token.end))
                continue
            if depth:
                continue
            gaps.add(offset(token.start))
            gaps.add(offset(token.end))
    except (tokenize.TokenError, SyntaxError, IndentationError):
        return []
    return sorted(g for g in gaps if 0 <= g <= len(text))


def _char_offset(encoded: bytes, byte_offset: int) -> int:
    return len(encoded[:byte_offset].decode("utf-8"))


def _fragment_body(value: str) -> tuple[int, str] | None:
    """The inside of a template-valued attribute wrapped in "<>" ... "</>"."""
    stripped = value.strip(" \t\n\f\r")
    if len(stripped) >= 5 and stripped.startswith("<>") and stripped.endswith("</>"):
        lead = len(value) - len(value.lstrip(" \t\n\f\r"))
        return lead + 2, stripped[2:-3]
    return None


def expression_places(source: str) -> list[tuple[int, int, str]]:
    """(start, end, prefix) in characters of every Python text of the
    template: `{{ }}` values, expression attributes and `#c-key` (read inside
    "(\\n"), and loop clauses (read after "(None for "), templates nested in
    attribute values included. Unquoted attribute values are left out: a
    blank would end them."""
    places = []
    pending = [(source, 0, template_parser.parse_template(source))]
    while pending:
        text, base, tree = pending.pop()
        encoded = text.encode("utf-8")

        def span(token):
            return base + _char_offset(encoded, token.start_index), base + _char_offset(encoded, token.end_index)

        trees = [tree]
        while trees:
            body = trees.pop()
            for element in body.elements:
                item = node_of(element)
                if is_expr(element):
                    places.append((*span(item.value), ""))
                    continue
                if not hasattr(item, "start_tag"):
                    continue
                tag = item.start_tag
                for attr in tag.attrs:
                    if attr.inner_value is None or attr.quote_char is None:
                        continue
                    key = attr.key.content.lower()
                    kind = int(attr.kind)
                    if key == "c-for" or (tag.name.content.lower() == "c-for" and key == "each"):
                        places.append((*span(attr.inner_value), "(None for "))
                    elif kind == int(template_parser.HtmlAttrKind.Expression) or key == "#c-key":
                        places.append((*span(attr.inner_value), ""))
                    elif kind == int(template_parser.HtmlAttrKind.Template):
                        inner = _fragment_body(attr.inner_value.content)
                        if inner is None:
                            continue
                        start = span(attr.inner_value)[0] + inner[0]
                        try:
                            nested = template_parser.parse_template(inner[1])
                        except (ValueError, SyntaxError):
                            continue
                        pending.append((inner[1], start, nested))
                if isinstance(item, template_parser.Node.WithBody):
                    trees.append(item.body)
    return places


def insertion_points(source: str) -> list[int]:
    """Offsets into `source` of every token gap of every Python text of the
    template."""
    out = set()
    for start, end, prefix in expression_places(source):
        out.update(start + gap for gap in token_gaps(source[start:end], prefix))
    return sorted(out)


def insert_trivia(source: str, insertions: list[tuple[int, str]]) -> str:
    """`source` with each (offset, trivia) inserted, offsets of the original."""
    out = source
    for offset, trivia in sorted(insertions, reverse=True):
        out = out[:offset] + trivia + out[offset:]
    return out


def used_names(source: str) -> list[str]:
    return [token.content for token in template_parser.parse_template(source).used_variables]
