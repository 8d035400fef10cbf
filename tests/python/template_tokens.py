"""Helpers for the parse_template tests: every token of a parsed tree, and
the line rule of tokens and errors ("\\n", "\\r\\n" and a lone "\\r" end lines,
and a position between "\\r" and "\\n" is on the next line)."""

from __future__ import annotations

from zarvo_core._native import template_parser as tp


def node_of(element):
    """The Node, Expr or Text inside a TemplateElement."""
    return element[0]


def is_node(element) -> bool:
    return isinstance(element, tp.TemplateElement.Node)


def is_expr(element) -> bool:
    return isinstance(element, tp.TemplateElement.Expr)


def is_text(element) -> bool:
    return isinstance(element, tp.TemplateElement.Text)


def content(tokens) -> list[str]:
    return [token.content for token in tokens]


def _comment_tokens(path, comments):
    for k, comment in enumerate(comments):
        yield f"{path}.comments[{k}].token", comment.token
        yield f"{path}.comments[{k}].value", comment.value


def all_tokens(template, skip_default_slots: bool = True):
    """(path, Token) for every token of the tree, walked without recursion."""
    pending = [("t", template)]
    while pending:
        path, tree = pending.pop()
        for k, token in enumerate(tree.used_variables):
            yield f"{path}.used_variables[{k}]", token
        yield from _comment_tokens(path, tree.comments)
        for k, slot in enumerate(tree.slots):
            if skip_default_slots and slot.token.content == "default":
                continue
            yield f"{path}.slots[{k}]", slot.token
        for i, element in enumerate(tree.elements):
            where = f"{path}.elements[{i}]"
            item = node_of(element)
            if is_text(element):
                yield where + ".token", item.token
            elif is_expr(element):
                yield where + ".token", item.token
                yield where + ".value", item.value
                for k, token in enumerate(item.used_variables):
                    yield f"{where}.used_variables[{k}]", token
                yield from _comment_tokens(where, item.comments)
            else:
                yield from _node_tokens(where, item)
                if isinstance(item, tp.Node.WithBody):
                    pending.append((where + ".body", item.body))


def _node_tokens(where, node):
    tag = node.start_tag
    yield where + ".start_tag.token", tag.token
    yield where + ".start_tag.name", tag.name
    yield from _comment_tokens(where + ".start_tag", tag.comments)
    for a, attr in enumerate(tag.attrs):
        at = f"{where}.attrs[{a}]"
        yield at + ".token", attr.token
        yield at + ".key", attr.key
        if attr.value is not None:
            yield at + ".value", attr.value
            yield at + ".inner_value", attr.inner_value
        for k, token in enumerate(attr.used_variables):
            yield f"{at}.used_variables[{k}]", token
        yield from _comment_tokens(at, attr.comments)
    if isinstance(node, tp.Node.WithBody):
        yield where + ".end_tag.token", node.end_tag.token
        yield where + ".end_tag.name", node.end_tag.name
        yield from _comment_tokens(where + ".end_tag", node.end_tag.comments)
    for k, token in enumerate(node.used_variables):
        yield f"{where}.used_variables[{k}]", token
    for k, token in enumerate(node.introduced_variables):
        yield f"{where}.introduced_variables[{k}]", token
    yield from _comment_tokens(where, node.comments)


def token_line_col(source: bytes, offset: int) -> tuple[int, int]:
    """"\\n", "\\r\\n" and a lone "\\r" end lines, as HTML and Python read
    them, a "\\r" at once (between it and its "\\n" is the next line's column
    1); the column counts characters."""
    before = source[:offset].replace(b"\r\n", b"\n").replace(b"\r", b"\n")
    line_start = before.rfind(b"\n") + 1
    return before.count(b"\n") + 1, len(before[line_start:].decode()) + 1


def tok(source: str, text: str, nth: int = 0, after: str | None = None) -> tp.Token:
    """The token of the nth occurrence of `text` (searched after `after`)."""
    encoded = source.encode()
    at = encoded.index(after.encode()) if after else -1
    for _ in range(nth + 1):
        at = encoded.index(text.encode(), at + 1)
    return tp.Token(text, at, at + len(text.encode()), token_line_col(encoded, at))


def error_line_col(source: bytes, offset: int) -> tuple[int, int]:
    """An error's position: the token rule."""
    return token_line_col(source, offset)


def error_end_line_col(source: bytes, end: int, start: int | None = None) -> tuple[int, int]:
    """The reported end of a span: an empty span ends at its start; an end at
    column 1 is moved back over the line break before it, plus one column (a
    "\r\n" is one break, at its "\r")."""
    if start == end:
        return error_line_col(source, start)
    line, column = error_line_col(source, end)
    if column != 1:
        return line, column
    if end == 0:
        return 1, 2
    back = end - 2 if source[:end].endswith(b"\r\n") else end - 1
    while back > 0 and (source[back] & 0xC0) == 0x80:
        back -= 1
    line, column = error_line_col(source, back)
    return line, column + 1


def is_boundary(source: bytes, offset: int) -> bool:
    return 0 <= offset <= len(source) and (offset == len(source) or (source[offset] & 0xC0) != 0x80)
