"""Input shapes that once cost superlinear time or outsized memory in the
browser analysis and in host-supplied tag rules, each grown by one size
parameter `n`. Shared by the growth test
(test_hostile_browser_shapes.py) and bench/bench_hostile_browser.py.

A browser shape is a name, a mode and the input as a function of `n`; a
tag-rule shape a name and a function of `n` giving a template and its rules
(as `TagRules` fields, so the test-only probe can read them too). The calls
returned by `browser_call` and `tag_rule_call` have their input made
already, so a bench times only the analysis or the parse."""

from __future__ import annotations

from typing import Any, Callable

from zarvo_core._native import template_parser as tp

BROWSER_SHAPES: dict[str, tuple[str, Callable[[int], str]]] = {
    "deep brackets": ("expression", lambda n: "[" * n + "a" + "]" * n),
    "statement list": ("statement", lambda n: "a;" * n),
    "sum": ("expression", lambda n: "a+" * n + "a"),
}


def browser_call(shape: str, n: int) -> tuple[str, Callable[[], object]]:
    """The input of a browser shape and the call that analyses it."""
    mode, make = BROWSER_SHAPES[shape]
    text = make(n)
    return text, lambda: tp.analyze_browser_source(text, mode)


# A tag's rules as the fields of `TagRules`, keyed by tag name.
RuleFields = dict[str, dict[str, Any]]


def _attributes(n: int) -> tuple[str, RuleFields]:
    # Every attribute allowed in a group of its own and required in another.
    names = [f"a{i}" for i in range(n)]
    return ("<widget " + " ".join(names) + "></widget>",
            {"widget": {"allowed_attrs": [[name] for name in names], "required_attrs": [[name] for name in names]}})


def _fills(n: int) -> tuple[str, RuleFields]:
    # Every fill's slot allowed and required.
    slots = [f"s{i}" for i in range(n)]
    source = "<c-card>" + "".join(f'<c-fill name="{slot}"/>' for slot in slots) + "</c-card>"
    return source, {"c-card": {"allowed_slots": slots, "required_slots": slots}}


def _slot_data(n: int) -> tuple[str, RuleFields]:
    # One fill destructuring every field that its slot declares.
    fields = [f"f{i}" for i in range(n)]
    source = '<c-card><c-fill name="s" data="{ ' + ", ".join(fields) + ' }"/></c-card>'
    return source, {"c-card": {"slot_data_fields": {"s": fields}}}


# Each takes `n` and gives the template and its tag rules.
TAG_RULE_INPUTS: dict[str, Callable[[int], tuple[str, RuleFields]]] = {
    "attributes x allowed and required groups": _attributes,
    "fills x allowed and required slots": _fills,
    "slot-data fields x declared fields": _slot_data,
}


def tag_rule_call(shape: str, n: int, with_rules: bool = True) -> Callable[[], object]:
    """The parse of a tag-rule shape's template, with its rules or (to show
    what the rules add) without them."""
    source, fields = TAG_RULE_INPUTS[shape](n)
    rules = {tag: tp.TagRules(**rule) for tag, rule in fields.items()} if with_rules else None
    return lambda: tp.parse_template(source, user_rules=rules)
