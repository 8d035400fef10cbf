"""The template tree classes against the same tree held in frozen dataclasses.

A tree of about 2,000 elements (tags with attributes, expressions, text,
bodies a few levels deep) is built through the constructors, every attribute
of it is walked, and two equal trees are compared and printed. The peer holds
the same fields in frozen dataclasses; since our attribute reads hand out
deep copies, the peer's walk takes a `copy.deepcopy` of each field it reads,
so both sides give the caller values it may change freely.
"""

from __future__ import annotations

import copy
from dataclasses import dataclass
from typing import Any, Optional

from run import best_time

from zarvo_core._native import template_parser as tp

SECTIONS = 57  # 35 elements each, at depths 1 to 4


# ---- the peer: frozen dataclasses with the same fields ------------------

@dataclass(frozen=True)
class DToken:
    content: str
    start_index: int
    end_index: int
    line_col: tuple


@dataclass(frozen=True)
class DComment:
    token: DToken
    value: DToken


@dataclass(frozen=True)
class DExpr:
    token: DToken
    value: DToken
    used_variables: list
    comments: list


@dataclass(frozen=True)
class DText:
    token: DToken


@dataclass(frozen=True)
class DHtmlAttr:
    token: DToken
    key: DToken
    value: Optional[DToken]
    inner_value: Optional[DToken]
    quote_char: Optional[str]
    kind: int
    comments: list
    used_variables: list
    fill_data_pattern: Any = None


@dataclass(frozen=True)
class DHtmlStartTag:
    token: DToken
    name: DToken
    attrs: list
    is_self_closing: bool
    comments: list


@dataclass(frozen=True)
class DHtmlEndTag:
    token: DToken
    name: DToken
    comments: list


@dataclass(frozen=True)
class DTemplate:
    elements: list
    comments: list
    used_variables: list
    slots: list


@dataclass(frozen=True)
class DNodeSelfClosing:
    start_tag: DHtmlStartTag
    used_variables: list
    introduced_variables: list
    comments: list
    contains_fills: bool


@dataclass(frozen=True)
class DNodeWithBody:
    start_tag: DHtmlStartTag
    end_tag: DHtmlEndTag
    body: DTemplate
    used_variables: list
    introduced_variables: list
    comments: list
    contains_fills: bool


@dataclass(frozen=True)
class DElement:
    _0: Any


OURS = {
    "Token": tp.Token, "Comment": tp.Comment, "Expr": tp.Expr, "Text": tp.Text,
    "HtmlAttr": tp.HtmlAttr, "HtmlStartTag": tp.HtmlStartTag, "HtmlEndTag": tp.HtmlEndTag,
    "Template": tp.Template, "SelfClosing": tp.Node.SelfClosing, "WithBody": tp.Node.WithBody,
    "NodeElement": tp.TemplateElement.Node, "ExprElement": tp.TemplateElement.Expr,
    "TextElement": tp.TemplateElement.Text,
    "Static": tp.HtmlAttrKind.Static, "Expression": tp.HtmlAttrKind.Expression,
}
PEER = {
    "Token": DToken, "Comment": DComment, "Expr": DExpr, "Text": DText,
    "HtmlAttr": DHtmlAttr, "HtmlStartTag": DHtmlStartTag, "HtmlEndTag": DHtmlEndTag,
    "Template": DTemplate, "SelfClosing": DNodeSelfClosing, "WithBody": DNodeWithBody,
    "NodeElement": DElement, "ExprElement": DElement, "TextElement": DElement,
    "Static": 0, "Expression": 1,
}


def build(k) -> Any:
    """The benchmark tree, built with the classes in `k`."""
    offset = [0]

    def token(text: str) -> Any:
        start = offset[0]
        offset[0] += len(text)
        return k["Token"](text, start, offset[0], (1 + start // 80, 1 + start % 80))

    def attr(name: str, value: str, expression: bool) -> Any:
        inner = token(value)
        return k["HtmlAttr"](token(f'{name}="{value}"'), token(name), token(f'"{value}"'), inner, '"',
                             k["Expression"] if expression else k["Static"], [],
                             [token("item")] if expression else [])

    def start(name: str, attrs: list, closing: bool = False) -> Any:
        return k["HtmlStartTag"](token(f"<{name}>"), token(name), attrs, closing, [])

    def end(name: str) -> Any:
        return k["HtmlEndTag"](token(f"</{name}>"), token(name), [])

    def text(content: str) -> Any:
        return k["TextElement"](k["Text"](token(content)))

    def expr(name: str) -> Any:
        return k["ExprElement"](k["Expr"](token("{{ " + name + " }}"), token(f" {name} "), [token(name)],
                                          [k["Comment"](token("{# n #}"), token(" n "))]))

    def with_body(name: str, attrs: list, elements: list) -> Any:
        body = k["Template"](elements, [], [], [])
        return k["NodeElement"](k["WithBody"](start(name, attrs), end(name), body, [token("item")], [], [], False))

    def self_closing(name: str, attrs: list) -> Any:
        return k["NodeElement"](k["SelfClosing"](start(name, attrs, True), [], [], [], False))

    sections = []
    for index in range(SECTIONS):
        items = [with_body("li", [attr("class", "row", False)], [text("Item "), expr(f"item.name{i}")])
                 for i in range(5)]
        inner = [
            text("\n  "),
            with_body("h2", [attr("id", f"s{index}", False)], [expr("title")]),
            with_body("p", [attr("class", "lead", False), attr("c-if", "item.visible", True)],
                      [text("Hello, "), expr("user.name"), text("!")]),
            self_closing("img", [attr("src", "/a.png", False), attr("alt", "item.alt", True)]),
            with_body("ul", [], items),
            with_body("c-card", [attr("title", "item.title", True)],
                      [with_body("span", [], [expr("item.price"), text(" EUR")]) for _ in range(3)]),
        ]
        sections.append(with_body("section", [attr("class", "box", False)], inner))
    return k["Template"](sections, [], [token("item"), token("user")], [])


def count_elements(template) -> int:
    total = 0
    stack = [template]
    while stack:
        current = stack.pop()
        for element in current.elements:
            total += 1
            payload = element._0
            if hasattr(payload, "body"):
                stack.append(payload.body)
    return total


TOKEN_FIELDS = ("content", "start_index", "end_index", "line_col")
ATTR_FIELDS = ("token", "key", "value", "inner_value", "quote_char", "kind", "comments", "used_variables",
               "fill_data_pattern")
NODE_LISTS = ("used_variables", "introduced_variables", "comments")


def walk(template, read) -> int:
    """Reads every attribute of the tree through `read(obj, name)`."""
    seen = 0
    stack = [template]
    while stack:
        current = stack.pop()
        for name in ("comments", "used_variables", "slots"):
            seen += len(read(current, name))
        for element in read(current, "elements"):
            payload = read(element, "_0")
            if hasattr(payload, "start_tag"):
                tag = read(payload, "start_tag")
                for name in ("token", "name", "is_self_closing", "comments"):
                    read(tag, name)
                for attribute in read(tag, "attrs"):
                    for name in ATTR_FIELDS:
                        read(attribute, name)
                for name in NODE_LISTS:
                    read(payload, name)
                read(payload, "contains_fills")
                if hasattr(payload, "body"):
                    end_tag = read(payload, "end_tag")
                    read(end_tag, "name")
                    stack.append(read(payload, "body"))
            elif hasattr(payload, "value"):
                for name in ("token", "value", "used_variables", "comments"):
                    read(payload, name)
            else:
                token = read(payload, "token")
                for name in TOKEN_FIELDS:
                    read(token, name)
            seen += 1
    return seen


def run(report) -> None:
    ours_tree = build(OURS)
    peer_tree = build(PEER)
    elements = count_elements(ours_tree)
    print(f"  tree of {elements} elements, repr {len(repr(ours_tree)) // 1024} KiB")

    def read_ours(obj, name):
        return getattr(obj, name)

    def read_peer(obj, name):
        return copy.deepcopy(getattr(obj, name))

    assert walk(ours_tree, read_ours) == walk(peer_tree, read_peer)

    ours_other = build(OURS)
    peer_other = build(PEER)
    assert ours_tree == ours_other and peer_tree == peer_other

    report("template tree: build", best_time(lambda: build(OURS), repeat=5),
           "frozen dataclasses", best_time(lambda: build(PEER), repeat=5))
    report("template tree: walk every attribute", best_time(lambda: walk(ours_tree, read_ours), repeat=3),
           "dataclasses + deepcopy per read", best_time(lambda: walk(peer_tree, read_peer), repeat=3))
    report("template tree: ==", best_time(lambda: ours_tree == ours_other, repeat=5, number=5),
           "frozen dataclasses", best_time(lambda: peer_tree == peer_other, repeat=5, number=5))
    report("template tree: repr", best_time(lambda: repr(ours_tree), repeat=5, number=3),
           "frozen dataclasses", best_time(lambda: repr(peer_tree), repeat=5, number=3))
