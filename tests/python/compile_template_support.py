"""Helpers for the compile_template tests: a stand-in runtime that records
every constructor call, the generated body list as text, and small builders
for hand-made template trees."""

from __future__ import annotations

import ast

from zarvo_core._native import template_parser as tp

CONSTRUCTORS = (
    "ExprNode", "IfNode", "ForNode", "SlotNode", "FillNode", "ComponentNode", "ElementKeyNode",
    "ElementAttrsNode", "StaticHtmlAttr", "ExprHtmlAttr", "TemplateHtmlAttr", "FillDataBinding",
)


class Recorded:
    """A stand-in runtime object: the class name and the positional
    arguments it was called with."""

    def __init__(self, *args):
        self.args = args

    def __repr__(self):
        return f"{type(self).__name__}{self.args!r}"


STANDINS = {name: type(name, (Recorded,), {}) for name in CONSTRUCTORS}

# What the generated function reads as `source`.
SOURCE = object()


def run_generated(code: str) -> list:
    """Executes the generated source with the stand-ins and `source`, and
    returns what `generate_template()` returns."""
    namespace = dict(STANDINS, source=SOURCE)
    exec(compile(code, "<generated>", "exec"), namespace)
    return namespace["generate_template"]()


def as_data(value):
    """The call tree as plain data: a call becomes (class name, *arguments)."""
    if isinstance(value, Recorded):
        return (type(value).__name__, *map(as_data, value.args))
    if isinstance(value, tuple):
        return tuple(map(as_data, value))
    if isinstance(value, list):
        return list(map(as_data, value))
    return value


def walk(value):
    """Every call, container and leaf of a call tree, outermost first."""
    pending = [value]
    while pending:
        item = pending.pop()
        yield item
        if isinstance(item, Recorded):
            pending.extend(item.args)
        elif isinstance(item, (list, tuple)):
            pending.extend(item)


def compile_text(text: str, **kwargs) -> str:
    return tp.compile_template(tp.parse_template(text), **kwargs)


def body_text(code: str) -> str:
    """The rendered body list of a generated function."""
    head = "def generate_template():\n    body = "
    tail = "\n    return body\n"
    assert code.startswith(head) and code.endswith(tail)
    return code[len(head):-len(tail)]


def check_shape(code: str) -> None:
    """The generated source parses to one function `generate_template` that
    calls only the runtime constructors, reads only them, `source` and
    `body`, and holds only string, integer and boolean constants."""
    module = ast.parse(code)
    assert len(module.body) == 1
    function = module.body[0]
    assert isinstance(function, ast.FunctionDef) and function.name == "generate_template"
    for node in ast.walk(function):
        if isinstance(node, ast.Call):
            assert isinstance(node.func, ast.Name) and node.func.id in CONSTRUCTORS and not node.keywords
        elif isinstance(node, ast.Name):
            assert node.id in CONSTRUCTORS or node.id in ("source", "body")
        elif isinstance(node, ast.Constant):
            assert type(node.value) in (str, int, bool)
        else:
            assert isinstance(node, (ast.FunctionDef, ast.arguments, ast.Assign, ast.Return, ast.List, ast.Tuple,
                                     ast.Load, ast.Store)), ast.dump(node)


# ---- Hand-made trees ----------------------------------------------------------

def tok(content: str, start: int = 0, end: int | None = None) -> tp.Token:
    return tp.Token(content, start, start + len(content.encode()) if end is None else end, (1, start + 1))


def attr(key: str, value: str | None = None, *, kind=tp.HtmlAttrKind.Static, used=(), start: int = 0,
         value_token: bool = True, pattern: tp.FillDataPattern | None = None) -> tp.HtmlAttr:
    inner = None if value is None else tok(value, start + len(key) + 2)
    quoted = tok(f'"{value}"', start + len(key) + 1) if value is not None and value_token else None
    written = key if value is None else f'{key}="{value}"'
    return tp.HtmlAttr(tok(written, start), tok(key, start), quoted, inner, '"' if quoted else None, kind, [],
                       [tok(name) for name in used], pattern)


def node(name: str, attrs=(), body: list | None = None, *, used=(), introduced=(), fills=False, start: int = 0):
    """A `TemplateElement.Node`: with a body when `body` is a list, else
    self-closing."""
    start_tag = tp.HtmlStartTag(tok(f"<{name}>", start), tok(name, start + 1), list(attrs), body is None, [])
    used_tokens = [tok(n) for n in used]
    introduced_tokens = [tok(n) for n in introduced]
    if body is None:
        value = tp.Node.SelfClosing(start_tag, used_tokens, introduced_tokens, [], fills)
    else:
        end_tag = tp.HtmlEndTag(tok(f"</{name}>", start + 100), tok(name, start + 102), [])
        value = tp.Node.WithBody(start_tag, end_tag, template(body), used_tokens, introduced_tokens, [], fills)
    return tp.TemplateElement.Node(value)


def text(content: str, start: int = 0):
    return tp.TemplateElement.Text(tp.Text(tok(content, start)))


def expr(value: str, used=(), start: int = 0):
    return tp.TemplateElement.Expr(tp.Expr(tok("{{" + value + "}}", start), tok(value, start + 2),
                                           [tok(name) for name in used], []))


def template(elements) -> tp.Template:
    return tp.Template(list(elements), [], [], [])
