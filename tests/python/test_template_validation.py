"""parse_template validation: every message of the directive, loop-clause,
scope, tag, element, slot, fill and chain checks with its exact text and
diagnostic, the order of the checks, and the templates they accept."""

from __future__ import annotations

import pytest

from zarvo_core._native import template_parser as tp

from template_tokens import error_end_line_col, error_line_col
from template_validation_cases import CASES

CARD_RULES = {"c-card": tp.TagRules(allowed_slots=["a", "b"])}


def user_rules(rules):
    return None if rules is None else {tag: tp.TagRules(**fields) for tag, fields in rules.items()}


def span_of(source: str, text: str, nth: int, after: str | None) -> tuple[int, int]:
    encoded, needle = source.encode(), text.encode()
    at = encoded.index(after.encode()) + len(after.encode()) if after else 0
    if not needle:
        return at, at
    at -= 1
    for _ in range(nth + 1):
        at = encoded.index(needle, at + 1)
    return at, at + len(needle)


def parse_error(source, **kwargs):
    with pytest.raises((SyntaxError, ValueError)) as info:
        tp.parse_template(source, **kwargs)
    return info.value


def message_of(error) -> str:
    """The message under the rendered frame."""
    last = error.args[0].split("\n")[-1]
    prefix = " " * len(str(error.diagnostic.start_line)) + " = "
    assert last.startswith(prefix)
    return last[len(prefix):]


@pytest.mark.parametrize("case", CASES, ids=[case.id for case in CASES])
def test_diagnostics(case):
    error = parse_error(case.source, user_rules=user_rules(case.rules))
    assert type(error) is SyntaxError
    d = error.diagnostic
    assert d.code == "zarvo.parse.syntax"
    assert d.message == error.args[0]
    assert message_of(error) == case.message
    encoded = case.source.encode()
    start, end = span_of(case.source, case.span, case.nth, case.after)
    assert (d.start_index, d.end_index) == (start, end)
    assert (d.start_line, d.start_column) == error_line_col(encoded, start)
    assert (d.end_line, d.end_column) == error_end_line_col(encoded, end, start)


def test_every_case_is_valid_once_its_fault_is_removed():
    # A guard on the table: the faults above are the only ones (the fixes
    # are in the accepted tables below), so no case passes by accident of
    # another check. Here: the same shapes, mended.
    for source in ['<c-if cond="x"></c-if>', '<c-for each="x in y"></c-for>',
                   '<c-card><c-fill name="a" data="{ a, b as c, **d }" fallback="e"></c-fill></c-card>',
                   '<c-card><c-fill name="a"></c-fill><c-fill name="b"></c-fill></c-card>']:
        tp.parse_template(source, user_rules=CARD_RULES)


# ---- accepted templates ----------------------------------------------------------------------

ACCEPTED = [
    # attribute names
    '<c-card title="a" TITLE="b"></c-card>',
    '<div c-bind="a" c-bind="b"></div>',
    '<div class="a" c-class="b" STYLE="c" c-style="d"></div>',
    '<c-element is="p" class="a" c-CLASS="b"></c-element>',
    '<c-card @click="a" c-@click="b" x-on:submit="c" c-x-on:submit="d"></c-card>',
    '<div c-if="a" c-for="x in xs"></div>',
    '<div c-else-x="a"></div>',
    # values
    '<div c-if="a"></div><div c-else></div><c-for each="x in y"></c-for><div c-empty></div>',
    '<c-slot name="x" c-required="flag"></c-slot>',
    # rules and directives
    '<c-element IS="div"></c-element>',
    '<c-element c-Is="div"></c-element>',
    '<c-component c-bind="props"></c-component>',
    '<c-card><c-fill c-bind="x"></c-fill></c-card>',
    '<c-card $c-props="{ a: 1 }" c-$c-props="p"></c-card>',
    '<c-component is="x" $c-props="p"></c-component>',
    '<div #c-key="item.id" #c-ignore></div><c-card #c-key="k" #c-ignore></c-card>',
    '<c-raw>{{ x }}<b>{# y #}</c-raw>',
    # fills, slots and chains
    '<c-element is="p">hello</c-element>',
    '<c-card><c-if cond="x"><c-fill name="a"/></c-if><c-else><c-fill name="a"/></c-else></c-card>',
    '<c-card>\n  <c-fill name="a"></c-fill>\n\n  {# note #}\n  <c-fill name="b"></c-fill>\n</c-card>',
    '<c-card><c-if cond="x"><c-fill c-name="n"/></c-if><c-fill name="a"/><c-fill name="b"/></c-card>',
    '<c-for each="x in y"></c-for>\n \f<c-empty></c-empty>',
    '<div c-for="x in xs"></div><c-empty></c-empty>',
    '<c-if cond="a"></c-if>{# c #}<c-elif cond="b"></c-elif><c-else></c-else>',
    '<c-card><c-fill name="a"><p>{{ x }}</p></c-fill></c-card>',
    '<c-card><c-for each="r in rows"><c-if cond="r"><c-fill c-name="r"/></c-if></c-for></c-card>',
]


@pytest.mark.parametrize("source", ACCEPTED)
def test_accepted(source):
    tp.parse_template(source, user_rules=CARD_RULES)


@pytest.mark.parametrize("rules, source", [
    # Required slots: a dynamic fill counts, its name is not checked.
    ({"required_slots": ["a", "b"]}, '<c-card><c-fill name="a"/><c-fill c-name="x"/></c-card>'),
    # In a loop it skips the rule.
    ({"required_slots": ["a"]}, '<c-card><c-for each="i in y"><c-fill c-name="x"/></c-for></c-card>'),
    # A blank body is no default fill.
    ({"allowed_slots": []}, "<c-card>  \n  </c-card>"),
    # A whole-value or rest-only binding is not checked against the fields.
    ({"slot_data_fields": {"row": ["id"]}}, '<c-card><c-fill name="row" data="r"></c-fill></c-card>'),
    ({"slot_data_fields": {"row": []}}, '<c-card><c-fill name="row" data="{ **r }"></c-fill></c-card>'),
    ({"slot_data_fields": {"row": ["id"]}}, '<c-card><c-fill name="row" data="{ id }" c-bind="b"></c-fill></c-card>'),
    # Fields compare in NFKC form, either way round.
    ({"slot_data_fields": {"row": ["file"]}}, '<c-card><c-fill name="row" data="{ \ufb01le }"></c-fill></c-card>'),
    ({"slot_data_fields": {"row": ["\ufb01le"]}}, '<c-card><c-fill name="row" data="{ file as f }"></c-fill></c-card>'),
    # The attribute rules pass client directives on components only.
    ({"allowed_attrs": [["title"]]}, '<c-card title="t" @click="a" x-on:submit="b" c-@x="c"></c-card>'),
])
def test_accepted_with_user_rules(rules, source):
    tp.parse_template(source, user_rules={"c-card": tp.TagRules(**rules)})


def test_client_directives_are_judged_on_other_tags():
    rules = {"widget": tp.TagRules(allowed_attrs=[["title"]])}
    error = parse_error('<widget @click="a"></widget>', user_rules=rules)
    assert message_of(error).endswith("Found invalid attributes: @click.")


@pytest.mark.parametrize("key, tag, applies", [
    ("widget", "widget", True), ("widget", "Widget", True), ("widget", "WIDGET", True),
    ("Widget", "widget", False), ("Widget", "Widget", False),
    # Built-in rows win over user rules of the same name.
    ("c-if", "c-if", False),
    # c-component and c-element fold their case for the built-in row, and
    # then never reach the user rules.
    ("c-component", "c-COMPONENT", False),
])
def test_user_rule_keys(key, tag, applies):
    rules = {key: tp.TagRules(required_attrs=[["id"]])}
    attrs = ' cond="x"' if tag == "c-if" else ' is="x"' if tag.lower() == "c-component" else ""
    source = f"<{tag}{attrs}></{tag}>"
    if applies:
        assert message_of(parse_error(source, user_rules=rules)) == f"Tag '<{tag}>' must have a 'id' attribute."
    else:
        tp.parse_template(source, user_rules=rules)


@pytest.mark.parametrize("source, message", [
    ('<c-element is="p" IS="q"></c-element>', "Duplicate attribute 'IS' found."),
    ('<c-component IS="x"></c-component>',
     "Tag '<c-component>' must have one of the following attributes: 'is', 'c-is', 'c-bind'."),
    ('<c-element is=" "></c-element>', "Tag '<c-element>' static 'is' must have a non-empty value."),
    ('<c-element Is></c-element>', "Tag '<c-element>' static 'is' must have a non-empty value."),
    ('<c-card class="a" c-class="b"></c-card>', "Attributes 'class' and 'c-class' provide the same logical attribute"),
    ('<div @click="a" c-@click="b"></div>', "Attributes '@click' and 'c-@click' provide the same logical attribute"),
    ('<div C-title="a" title="b"></div>', None),
    ('<c-slot c-name="<b>n</b>"></c-slot>', "'c-name' on '<c-slot>' must be an expression"),
    ('<c-slot c-required="<b>n</b>"></c-slot>', "'c-required' on '<c-slot>' must be an expression"),
    ('<c-card><c-fill c-name="<b>n</b>"></c-fill></c-card>', "'c-name' on '<c-fill>' must be an expression"),
    ('<c-component c-is="<b>n</b>"></c-component>', "'c-is' on '<c-component>' must be an expression"),
    ('<div c-x="<b>n</b>" c-y></div>', "Dynamic attribute 'c-y' must have a non-empty value."),
    ('<div c-bind></div>', "'c-bind' attribute must have a non-empty value."),
    ('<c-card><c-fill name></c-fill></c-card>', "Tag '<c-fill>' static 'name' must have a non-empty value."),
    ('<c-if cond="x"></c-if><div c-elif c-for="a in b"></div>', "'c-elif' attribute must have a non-empty value."),
    ("<C-IF></C-IF>", "Zarvo component tag prefixes are lowercase. Write '<c-IF>' instead of '<C-IF>'."),
    # Past the first eight names, duplicates and spellings are still found.
    ("<div " + " ".join(f"a{k}" for k in range(12)) + " A10></div>", "Duplicate attribute 'A10' found."),
    ("<div " + " ".join(f"a{k}" for k in range(12)) + ' c-a3="x"></div>',
     "Attributes 'a3' and 'c-a3' provide the same logical attribute 'a3'."),
    ("<div " + " ".join(f"a{k}" for k in range(12)) + " title></div><div " + " ".join(f"a{k}" for k in range(8))
     + ' c-a7="x"></div>', "Attributes 'a7' and 'c-a7' provide the same logical attribute 'a7'."),
    # Past several growths of the table of names: folded on plain elements,
    # exact on components.
    ("<div " + " ".join(f"a{k}" for k in range(100)) + " A77></div>", "Duplicate attribute 'A77' found."),
    ("<div " + " ".join(f"a{k}" for k in range(100)) + ' c-a64="x"></div>',
     "Attributes 'a64' and 'c-a64' provide the same logical attribute 'a64'."),
    ("<c-card " + " ".join(f"a{k}" for k in range(100)) + " A77></c-card>", None),
    ("<c-card " + " ".join(f"a{k}" for k in range(100)) + " a99></c-card>", "Duplicate attribute 'a99' found."),
    ('<div $c-props="x"></div>', "'$c-props' is not supported on '<div>' (line 1, column 6)."),
])
def test_attribute_rules(source, message):
    if message is None:
        tp.parse_template(source)
    else:
        assert message_of(parse_error(source)).startswith(message)


def test_tag_rule_checks_in_order():
    # Invalid names, then one per group, then required.
    assert message_of(parse_error('<c-card><c-fill x name="a" c-name="b"></c-fill></c-card>')).startswith(
        "Tag '<c-fill>' can only have the following attributes: 'name', 'c-name', 'data', 'fallback'. Found invalid "
        "attributes: x.")
    assert message_of(parse_error('<c-card><c-fill name="a" c-name="b"></c-fill></c-card>')) == (
        "Tag '<c-fill>' must have only one of the attributes: name, c-name, but found multiple: name, c-name.")
    # One of a group comes before duplicates.
    assert message_of(parse_error('<c-if cond="a" cond="b"></c-if>')).startswith("Tag '<c-if>' must have only one")


OVERLAPPING = {"widget": tp.TagRules(allowed_attrs=[["a"], ["b", "c", "c"], ["c", "d"]],
                                      required_attrs=[["x", "a"], ["d"], ["e", "b"]])}


@pytest.mark.parametrize("source, message", [
    # The first group in order holding two judged names fails, with the
    # names it holds in attribute order, whatever order they come in.
    ("<widget d c b></widget>", "Tag '<widget>' must have only one of the attributes: b, c, c, but found multiple: c, b."),
    ("<widget c d></widget>", "Tag '<widget>' must have only one of the attributes: c, d, but found multiple: c, d."),
    ("<widget a d e></widget>", "Tag '<widget>' can only have the following attributes: 'a', 'b', 'c', 'c', 'c', 'd'. "
                                "Found invalid attributes: e."),
    # Then the first required group that no judged name satisfies.
    ("<widget a></widget>", "Tag '<widget>' must have a 'd' attribute."),
    ("<widget a d></widget>", "Tag '<widget>' must have one of the following attributes: 'e', 'b'."),
    ("<widget a b d></widget>", None),
    ("<widget c-bind='x'></widget>", None),
])
def test_overlapping_user_rule_groups(source, message):
    if message is None:
        tp.parse_template(source, user_rules=OVERLAPPING)
    else:
        assert message_of(parse_error(source, user_rules=OVERLAPPING)) == message


def test_raw_gets_the_three_tag_checks_in_order():
    assert message_of(parse_error('<c-raw class="x" $c-props="y">a</c-raw>')).startswith(
        "'$c-props' is not supported on '<c-raw>' (line 1, column 18).")
    assert message_of(parse_error('<c-raw class="x" #c-key="k">a</c-raw>')).startswith(
        "Tag '<c-raw>' can only have the following attributes: ''.")
    assert message_of(parse_error('<c-raw #c-ignore>a</c-raw>')).startswith("'#c-ignore' is not supported on '<c-raw>'")
    # Nothing else: no duplicate, value or chain check.
    tp.parse_template("<c-raw></c-raw>")


def test_fill_placement_looks_past_control_flow():
    tp.parse_template('<c-card><c-if cond="x"><c-for each="i in y"><c-fill name="a"/></c-for></c-if></c-card>')
    for source, host in [('<c-if cond="x"><c-fill name="a"/></c-if>', None),
                         ('<p><c-if cond="x"><c-fill name="a"/></c-if></p>', "p"),
                         ('<c-card><c-fill name="b"><c-fill name="a"/></c-fill></c-card>', "c-fill"),
                         ('<c-card><c-IF cond="x"><c-fill name="a"/></c-IF></c-card>', "c-IF")]:
        message = message_of(parse_error(source))
        expected = (f"Tag '<c-fill>' cannot be inside '<{host}>'." if host else
                    "Tag '<c-fill>' must be inside a component tag")
        assert message.startswith(expected), source


def test_fills_count_only_through_control_flow_tags():
    # A fill inside an ordinary element (even one with c-if) is that
    # element's error, not one of the component's fills.
    message = message_of(parse_error('<c-card><div c-if="x"><c-fill name="a"/></div></c-card>'))
    assert message.startswith("Tag '<c-fill>' cannot be inside '<div>'.")


def test_the_last_name_attribute_decides_static_or_dynamic():
    rules = {"c-card": tp.TagRules(allowed_slots=["b"])}
    assert message_of(parse_error('<c-card><c-fill c-bind="x" name="a"/></c-card>', user_rules=rules)) == (
        "Tag '<c-card>' does not allow a slot named 'a'.")
    tp.parse_template('<c-card><c-fill name="a" c-bind="x"/></c-card>', user_rules=rules)


def test_duplicates_are_looked_for_outside_control_flow_only():
    tp.parse_template('<c-card><c-fill name="a"/><c-if cond="x"><c-fill name="a"/></c-if></c-card>')


def test_grouping_names_the_control_flow_tag_that_mixes():
    # The control-flow tag that comes second is named.
    source = '<c-card><c-fill name="a"></c-fill><c-if cond="x">text</c-if></c-card>'
    error = parse_error(source)
    assert message_of(error).startswith("Control flow tag '<c-if>' is a sibling of '<c-fill>'")
    assert error.diagnostic.start_index == source.index('<c-if')
    # Only fills and control flow group with fills: a control-flow tag
    # before a plain tag is no fill.
    tp.parse_template('<div><c-if cond="x"></c-if><p></p></div>')
    assert message_of(parse_error('<c-card><c-fill name="a"/><c-for each="i in y"><p></p></c-for></c-card>')).startswith(
        "Control flow tag '<c-for>' is a sibling of '<c-fill>'")


NOT_HTML_SPACES = ["\xa0", "\u3000", "\u2028", "\x85", "\x0b", "\u200b", "\ufeff", " \xa0 "]


@pytest.mark.parametrize("space", NOT_HTML_SPACES)
@pytest.mark.parametrize("chain", [
    '<c-if cond="a">A</c-if>{}<c-else>B</c-else>',
    '<c-if cond="a">A</c-if>{}<c-elif cond="b">B</c-elif>',
    '<b c-if="a">A</b>{}<i c-else>B</i>',
    '<c-for each="x in xs">x</c-for>{}<c-empty>none</c-empty>',
])
def test_chains_are_joined_by_html_white_space_only(chain, space):
    # Any other space is text a browser shows: it ends the chain.
    message = message_of(parse_error(chain.format(space)))
    assert message.endswith("Found other content in between."), message
    for blank in ["", " ", "\t\n", "\f", "\r\n", " {# c #} "]:
        tp.parse_template(chain.format(blank))


@pytest.mark.parametrize("space", NOT_HTML_SPACES[:4])
def test_a_body_of_other_spaces_is_content(space):
    # A component's body of such spaces fills its default slot, stands
    # beside fills as text, and is a void element's content.
    rules = {"c-card": tp.TagRules(allowed_slots=["a"])}
    assert message_of(parse_error(f"<c-card>{space}</c-card>", user_rules=rules)) == (
        "Tag '<c-card>' does not allow a 'default' slot, but body content was provided.")
    tp.parse_template("<c-card> \n\f</c-card>", user_rules=rules)
    assert message_of(parse_error(f'<c-card><c-fill name="a"></c-fill>{space}</c-card>')).startswith(
        "Text cannot appear next to '<c-fill>' tags.")
    tree = tp.parse_template(f'<c-element is="br">{space}</c-element>')
    with pytest.raises(SyntaxError, match="void element 'br' cannot have children"):
        tp.compile_template(tree)
    tp.compile_template(tp.parse_template('<c-element is="br"> \n</c-element>'))
    assert repr(space) in tp.compile_template(tp.parse_template(f"<c-card>{space}</c-card>")) or \
        space in tp.compile_template(tp.parse_template(f"<c-card>{space}</c-card>"))


@pytest.mark.parametrize("required, body, message", [
    # Body content fills "default" only; the refusal says so, not "<c-fill>".
    (["head", "default"], "Hello",
     "Tag '<c-page>' requires 2 slot(s), but only its body content was provided, which fills the slot 'default'. "
     "Fill the required slots with <c-fill> tags."),
    (["head", "foot"], '<c-fill name="head">h</c-fill>',
     "Tag '<c-page>' requires 2 slot(s), but only 1 <c-fill> tag(s) were provided."),
    (["head"], " \n ", "Tag '<c-page>' requires 1 slot(s), but only 0 <c-fill> tag(s) were provided."),
    (["head"], "Hello", "Tag '<c-page>' must have a slot named 'head'."),
])
def test_required_slots_count_what_fills_them(required, body, message):
    rules = {"c-page": tp.TagRules(required_slots=required)}
    assert message_of(parse_error(f"<c-page>{body}</c-page>", user_rules=rules)) == message


def test_tag_rules_docstring_example_checks_its_slots():
    # The example's rules key a component, whose slots are checked: it runs
    # as written, and without body content its required slot is missing.
    doc = tp.TagRules.__doc__
    code = doc[doc.index("```python\n") + len("```python\n"):doc.rindex("```")]
    namespace = {"TagRules": tp.TagRules, "parse_template": tp.parse_template}
    exec(code, namespace)
    assert isinstance(namespace["template"], tp.Template)
    with pytest.raises(SyntaxError, match="requires 1 slot"):
        tp.parse_template('<c-my-tag id="test"></c-my-tag>', user_rules=namespace["rules"])
