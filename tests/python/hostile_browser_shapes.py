"""Input shapes that once cost superlinear time or outsized memory in the
browser analysis and in host-supplied tag rules, each grown by one size
parameter `n`. Shared by the doubling test
(test_hostile_browser_shapes.py) and bench/bench_hostile_browser.py.

Each shape is a name and a function of `n` that returns a call to time:
the input is made before the call is returned, so only the analysis or the
parse is timed."""

from __future__ import annotations

from typing import Callable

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


def _parse(source: str, rules: dict[str, tp.TagRules] | None) -> Callable[[], object]:
    return lambda: tp.parse_template(source, user_rules=rules)


def _attributes(n: int, with_rules: bool = True) -> Callable[[], object]:
    # Every attribute allowed in a group of its own and required in another.
    names = [f"a{i}" for i in range(n)]
    rules = {"widget": tp.TagRules(allowed_attrs=[[name] for name in names],
                                   required_attrs=[[name] for name in names])}
    return _parse("<widget " + " ".join(names) + "></widget>", rules if with_rules else None)


def _fills(n: int, with_rules: bool = True) -> Callable[[], object]:
    # Every fill's slot allowed and required.
    slots = [f"s{i}" for i in range(n)]
    rules = {"c-card": tp.TagRules(allowed_slots=slots, required_slots=slots)}
    source = "<c-card>" + "".join(f'<c-fill name="{slot}"/>' for slot in slots) + "</c-card>"
    return _parse(source, rules if with_rules else None)


def _slot_data(n: int, with_rules: bool = True) -> Callable[[], object]:
    # One fill destructuring every field that its slot declares.
    fields = [f"f{i}" for i in range(n)]
    rules = {"c-card": tp.TagRules(slot_data_fields={"s": fields})}
    source = '<c-card><c-fill name="s" data="{ ' + ", ".join(fields) + ' }"/></c-card>'
    return _parse(source, rules if with_rules else None)


# Each takes `n` and whether to pass the rules (the same template parsed
# without them shows what the rules add).
TAG_RULE_SHAPES: dict[str, Callable[..., Callable[[], object]]] = {
    "attributes x allowed and required groups": _attributes,
    "fills x allowed and required slots": _fills,
    "slot-data fields x declared fields": _slot_data,
}
