"""compile_template through a stand-in runtime: the generated source is
executed with one recording class per constructor, and the call trees are
compared with the expected ones. Together the table calls every
constructor with every argument."""

from __future__ import annotations

import pytest

from compile_template_support import CONSTRUCTORS, SOURCE as S, Recorded, as_data, compile_text, run_generated, walk

CASES = [
    # Attribute kinds on a dynamic element; a bare static attribute is True.
    ('<div c-foo="x" c-label="<>Hi {{ n }}</>" :c-x="y" plain="1" bare></div>', [
        "<div",
        ("ElementAttrsNode", S, (0, 65), (
            ("ExprHtmlAttr", S, (5, 14), "c-foo", "x", ("x",)),
            ("TemplateHtmlAttr", S, (15, 40), "c-label", "Hi {{ n }}", ("n",)),
            ("StaticHtmlAttr", S, (41, 49), ":c-x", "y", ()),
            ("StaticHtmlAttr", S, (50, 59), "plain", "1", ()),
            ("StaticHtmlAttr", S, (60, 64), "bare", True, ())), ("x", "n")),
        "></div>"]),
    # Fill bindings: destructured with a rest, and a whole-value binding.
    ('<c-card><c-fill name="a" data="{ title, body as text, **rest }">{{ title }}</c-fill>'
     '<c-fill name="b" data="item"/></c-card>', [
        ("ComponentNode", S, (0, 123), (), [
            ("FillNode", S, (8, 84), (
                ("StaticHtmlAttr", S, (16, 24), "name", "a", ()),
                ("StaticHtmlAttr", S, (25, 63), "data",
                 ("FillDataBinding", (("title", "title"), ("body", "text")), "rest"), ())),
             [("ExprNode", S, (64, 75), "title ", ("title",))], (), ("title", "text", "rest")),
            ("FillNode", S, (84, 114), (
                ("StaticHtmlAttr", S, (92, 100), "name", "b", ()),
                ("StaticHtmlAttr", S, (101, 112), "data", "item", ())), [], (), ("item",))],
         (), "card", True)]),
    # Meta key and morph: on an element, and on a component in either order.
    ('<li #c-key="item.id" #c-ignore>x</li><c-Card #c-ignore #c-key="k"/>', [
        "<li",
        ("ElementKeyNode", ("ExprHtmlAttr", S, (4, 20), "#c-key", "item.id", ("item",))),
        ' data-zarvo-morph="ignore">x</li>',
        ("ComponentNode", S, (37, 67), (), [], ("k",), "card", False,
         ("range", ("key", ("ExprHtmlAttr", S, (55, 65), "#c-key", "k", ("k",))), ("morph", "ignore")))]),
    # `is` resolution: plain elements, a void one, a named component.
    ('<c-element is="section">x</c-element><c-element is="br"> </c-element>'
     '<c-component is="Card" c-if="ok"></c-component>', [
        "<section>x</section><br/>",
        ("IfNode", S, (((69, 116), (("ExprHtmlAttr", S, (92, 101), "cond", "ok", ("ok",)),),
                        [("ComponentNode", S, (69, 116), (), [], (), "card", False)], ()),), ("ok",))]),
    # A `<c-element>` with a fill stays a component in mode "element".
    ('<c-element is="div" #c-ignore><c-fill name="default">a</c-fill></c-element>', [
        ("ComponentNode", S, (0, 75), (("StaticHtmlAttr", S, (11, 19), "is", "div", ()),), [
            ("FillNode", S, (30, 63), (("StaticHtmlAttr", S, (38, 52), "name", "default", ()),), ["a"], (), ())],
         (), "element", True, ("element", ("morph", "ignore")))]),
    # Chains: whitespace between members dropped, after the last one kept.
    ('<c-if cond="a">A</c-if>\n <c-elif cond="b">B</c-elif> <c-else>C</c-else>\n'
     '<c-for each="x in xs">{{ x }}</c-for> <c-empty/> ', [
        ("IfNode", S, (
            ((0, 23), (("ExprHtmlAttr", S, (6, 14), "cond", "a", ("a",)),), ["A"], ()),
            ((25, 52), (("ExprHtmlAttr", S, (33, 41), "cond", "b", ("b",)),), ["B"], ()),
            ((53, 71), (), ["C"], ())), ("a", "b")),
        "\n",
        ("ForNode", S, (
            ((72, 109), (("ExprHtmlAttr", S, (79, 93), "each", "x in xs", ("xs",)),),
             [("ExprNode", S, (94, 101), "x ", ("x",))], ("x",)),
            ((110, 120), (), [], ())), ("xs",)),
        " "]),
    # Both control-flow groups on one element: the condition outside.
    ('<p c-for="x in xs" c-if="ok">{{x}}</p>', [
        ("IfNode", S, (((0, 38), (("ExprHtmlAttr", S, (19, 28), "cond", "ok", ("ok",)),), [
            ("ForNode", S, (((0, 38), (("ExprHtmlAttr", S, (3, 18), "each", "x in xs", ("xs",)),),
                             ["<p>", ("ExprNode", S, (29, 34), "x", ("x",)), "</p>"], ("x",)),), ("xs",))],
                        ()),), ("xs", "ok"))]),
    # A slot with a fallback body.
    ('<c-slot name="s" c-x="a">fallback {{ b }}</c-slot>', [
        ("SlotNode", S, (0, 50), (
            ("StaticHtmlAttr", S, (8, 16), "name", "s", ()),
            ("ExprHtmlAttr", S, (17, 24), "c-x", "a", ("a",))),
         ["fallback ", ("ExprNode", S, (34, 41), "b ", ("b",))], ("b", "a"), ())]),
]

ARITY = {"ExprNode": {4}, "IfNode": {3}, "ForNode": {3}, "SlotNode": {6}, "FillNode": {6}, "ComponentNode": {7, 8},
         "ElementKeyNode": {1}, "ElementAttrsNode": {4}, "StaticHtmlAttr": {5}, "ExprHtmlAttr": {5},
         "TemplateHtmlAttr": {5}, "FillDataBinding": {2}}


@pytest.mark.parametrize("source, expected", CASES)
def test_call_trees(source, expected):
    assert as_data(run_generated(compile_text(source))) == expected


def test_table_calls_every_constructor_with_its_arguments():
    seen = set()
    for source, _ in CASES:
        for call in (item for item in walk(run_generated(compile_text(source))) if isinstance(item, Recorded)):
            name = type(call).__name__
            seen.add((name, len(call.args)))
            assert len(call.args) in ARITY[name]
            if name not in ("ElementKeyNode", "FillDataBinding"):
                assert call.args[0] is S
    assert {name for name, _ in seen} == set(CONSTRUCTORS)
    assert ("ComponentNode", 7) in seen and ("ComponentNode", 8) in seen
