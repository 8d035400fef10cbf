"""parse_template: the trees of elements, tokens, comments, used variables,
attributes and slots."""

from __future__ import annotations

import pytest

from zarvo_core._native import template_parser as tp

from template_tokens import content, is_expr, is_node, is_text, node_of, tok, token_line_col

Kind = tp.HtmlAttrKind


def parse(source, **kwargs):
    return tp.parse_template(source, **kwargs)


def node(template, index=0):
    element = template.elements[index]
    assert is_node(element)
    return node_of(element)


def attr(source, **kwargs):
    """The only attribute of the `<div>` start tag `source`."""
    (only,) = node(parse(source + "</div>", **kwargs)).start_tag.attrs
    return only


# ---- elements -----------------------------------------------------------------

def test_empty_and_blank_templates():
    empty = parse("")
    assert (empty.elements, empty.comments, empty.used_variables, empty.slots) == ([], [], [], [])
    (space,) = parse(" ").elements
    assert is_text(space) and node_of(space).token == tp.Token(" ", 0, 1, (1, 1))


def test_nesting_is_restored_and_names_fold_only_ascii_case():
    source = "<DIV>x<p>y</p></div>"
    div = node(parse(source))
    assert (div.start_tag.name.content, div.end_tag.name.content) == ("DIV", "div")
    assert div.start_tag.token == tok(source, "<DIV>")
    assert div.end_tag.token == tok(source, "</div>")
    x, p = div.body.elements
    assert node_of(x).token == tok(source, "x")
    assert content([node_of(e).token for e in node_of(p).body.elements]) == ["y"]


@pytest.mark.parametrize("source, self_closing", [("<br>", False), ("<BR>", False), ("<br/>", True),
                                                  ("<x-a />", True)])
def test_void_and_self_closing_tags(source, self_closing):
    (element,) = parse(source).elements
    item = node_of(element)
    assert isinstance(item, tp.Node.SelfClosing)
    assert item.start_tag.is_self_closing is self_closing


def test_non_void_names_need_their_end_tag():
    with pytest.raises(SyntaxError):
        parse("<brr>")
    assert isinstance(node(parse("<brr></brr>")), tp.Node.WithBody)


def test_text_like_elements():
    source = "<!DOCTYPE html><?xml x?>a < b"
    assert [node_of(e).token for e in parse(source).elements] == [
        tok(source, "<!DOCTYPE html>"), tok(source, "<?xml x?>"), tok(source, "a < b")]


# ---- comments -------------------------------------------------------------------

def test_element_level_comments_come_first_and_only_at_the_top():
    source = "<div>{# a #}<!-- b --></div>{# c #}"
    template = parse(source)
    assert content(c.token for c in template.comments) == ["{# a #}", "{# c #}", "<!-- b -->"]
    div = node(template)
    assert content(c.token for c in div.body.comments) == ["<!-- b -->"]
    assert div.comments == div.body.comments
    assert [node_of(e).token for e in div.body.elements] == [tok(source, "<!-- b -->")]
    html_comment = div.body.comments[0]
    assert html_comment.value == tok(source, " b ")


def test_tag_comments_reach_the_template_when_the_node_closes():
    source = "<div {# a #}>x</div>"
    template = parse(source)
    div = node(template)
    assert div.body.comments == []
    assert div.start_tag.comments == template.comments
    assert template.comments[0].token == tok(source, "{# a #}")


def test_standalone_comments_before_html_comments():
    template = parse("{# a #}<!-- b -->{# c #}")
    assert content(c.token for c in template.comments) == ["{# a #}", "{# c #}", "<!-- b -->"]
    assert content(node_of(e).token for e in template.elements) == ["<!-- b -->"]


def test_expression_comments_follow_template_comments():
    source = "{{ x # note\n}}{# t #}"
    template = parse(source)
    assert content(c.token for c in template.comments) == ["{# t #}", "# note"]
    expr = node_of(template.elements[0])
    assert expr.comments == [tp.Comment(tok(source, "# note"), tok(source, " note"))]


@pytest.mark.parametrize("source", ['<c-for each="x in xs # ec\n">{{ x }}</c-for>',
                                    '<p c-for="x in xs # ec\n">{{ x }}</p>'])
def test_loop_clause_comments_are_the_clause_attributes(source):
    # `each` keeps its clause's comments as `c-for` does.
    template = parse(source)
    attr = node(template).start_tag.attrs[0]
    assert attr.comments == [tp.Comment(tok(source, "# ec"), tok(source, " ec"))]
    assert template.comments == attr.comments


def test_node_comment_order_body_end_attributes_start():
    source = '<div {# s #} c-x="<><!-- a --></>"><!-- b --></div {# e #}>'
    div = node(parse(source))
    assert content(c.token for c in div.comments) == ["<!-- b -->", "{# e #}", "<!-- a -->", "{# s #}"]
    assert content(c.token for c in div.end_tag.comments) == ["{# e #}"]
    assert content(c.token for c in div.start_tag.attrs[0].comments) == ["<!-- a -->"]


def test_self_closing_and_void_comments():
    written = node(parse('<x-a {# t #} c-y="<><!-- n --></>"/>'))
    assert content(c.token for c in written.comments) == ["{# t #}", "<!-- n -->"]
    void = node(parse('<br {# t #} c-y="<><!-- n --></>">'))
    assert content(c.token for c in void.comments) == ["{# t #}"]
    assert content(c.token for c in void.start_tag.attrs[0].comments) == ["<!-- n -->"]


def test_template_comment_value():
    source = "ab\n  {# note #}"
    (comment,) = parse(source).comments
    assert comment.token == tok(source, "{# note #}")
    assert comment.value == tp.Token(" note ", 7, 13, (2, 5))


def test_end_tag_spacing_and_comments():
    source = "<div></div >x<p></p {# note #}>"
    template = parse(source)
    assert node(template, 2).end_tag.comments[0].token == tok(source, "{# note #}")


# ---- <c-raw> and text containers ----------------------------------------------------

def test_raw_content_is_verbatim():
    source = "<c-raw>{{ x }}<b>{# y #}</c-raw>"
    template = parse(source)
    raw = node(template)
    (text,) = raw.body.elements
    assert node_of(text).token == tok(source, "{{ x }}<b>{# y #}")
    assert (raw.body.comments, raw.used_variables, template.comments, template.used_variables) == ([], [], [], [])


def test_empty_raw_and_raw_in_a_body():
    (text,) = node(parse("<c-raw></c-raw>")).body.elements
    assert node_of(text).token == tp.Token("", 7, 7, (1, 8))
    div = node(parse("<div>a<c-raw>b</c-raw>c</div>"))
    assert [type(node_of(e)).__name__ for e in div.body.elements] == ["Text", "Node_WithBody", "Text"]


def test_raw_comments_stay_on_the_node():
    source = "<c-raw {# x #}>a</c-raw>"
    template = parse(source)
    raw = node(template)
    assert content(c.token for c in raw.start_tag.comments) == ["{# x #}"]
    assert content(c.token for c in raw.comments) == ["{# x #}"]
    assert template.comments == []


def test_upper_case_raw_is_an_ordinary_tag():
    # Read as an ordinary tag, it then fails the lower-case prefix rule.
    with pytest.raises(SyntaxError) as info:
        parse("<C-Raw>x</C-Raw>")
    assert info.value.diagnostic.message.endswith("Write '<c-Raw>' instead of '<C-Raw>'.")


@pytest.mark.parametrize("source, kinds", [
    ("<script>if (a < b) { x() }</script>", ["Text"]),
    ("<script>var x = {{ y }};</script>", ["Text", "Expr", "Text"]),
    ("<script></script>", []),
    ("<TEXTAREA><b></TEXTAREA>", ["Text"]),
    ("<title>{{ a }}</title>", ["Expr"]),
])
def test_text_container_bodies(source, kinds):
    container = node(parse(source))
    assert [type(node_of(e)).__name__ for e in container.body.elements] == kinds


def test_text_container_comments_and_names():
    source = "<style>{# note #}a{}{{ b # c\n}}</style>"
    template = parse(source)
    style = node(template)
    assert content(node_of(e).token for e in style.body.elements) == ["a{}", "{{ b # c\n}}"]
    assert content(c.token for c in style.body.comments) == ["{# note #}", "# c"]
    assert style.comments == style.body.comments
    assert template.comments == style.comments
    assert template.used_variables == style.used_variables == style.body.used_variables == [tok(source, "b")]
    upper = node(parse("<SCRIPT>x</script>"))
    assert (upper.start_tag.name.content, upper.end_tag.name.content) == ("SCRIPT", "script")


# ---- expressions ------------------------------------------------------------------------

def test_expression_value_and_names_in_document_coordinates():
    source = "a\nb\n    {{ user.name }}"
    template = parse(source)
    expr = node_of(template.elements[1])
    assert expr.token == tok(source, "{{ user.name }}")
    assert expr.value == tok(source, "user.name ")
    assert expr.used_variables == [tp.Token("user", 11, 15, (3, 8))]


def test_multi_line_expression_names():
    source = "<p>\n  {{ a +\n\tb.c(\u00e9) }}</p>"
    expr = node_of(node(parse(source)).body.elements[1])
    assert expr.used_variables == [tok(source, "a"), tp.Token("b", 14, 15, (3, 2)),
                                   tp.Token("\u00e9", 18, 20, (3, 6))]


def test_every_read_is_kept_in_order():
    source = "{{ x + x }}{{ x }}"
    template = parse(source)
    assert template.used_variables == [tok(source, "x", 0), tok(source, "x", 1), tok(source, "x", 2)]
    assert [t.start_index for t in node_of(template.elements[0]).used_variables] == [3, 7]


def test_lone_carriage_return_inside_an_expression():
    # A lone "\r" ends a line, as a "\r\n" does.
    source = "{{ a\r+ b # c\r\n+ d }}"
    expr = node_of(parse(source).elements[0])
    assert expr.used_variables == [tok(source, "a"), tp.Token("b", 7, 8, (2, 3)), tp.Token("d", 16, 17, (3, 3))]
    assert expr.comments == [tp.Comment(tok(source, "# c"), tok(source, " c"))]


def test_assigned_names_are_dropped():
    source = "{{ (y := x) }}"
    assert node_of(parse(source).elements[0]).used_variables == [tok(source, "x")]


# ---- used variables -----------------------------------------------------------------------

def test_body_names_come_before_attribute_names():
    source = '<div c-a="p" title="x">{{ q }}<b c-b="r"/>{{ s }}</div>'
    template = parse(source)
    div = node(template)
    assert content(div.body.used_variables) == ["q", "r", "s"]
    assert content(div.used_variables) == ["q", "r", "s", "p"]
    assert template.used_variables == div.used_variables
    assert content(node(div.body, 1).used_variables) == ["r"]


# ---- attributes -----------------------------------------------------------------------------

def test_static_quoted_attribute():
    source = '<div class="a b">'
    a = attr(source)
    assert a.kind == Kind.Static
    assert (a.token, a.key, a.value) == (tok(source, 'class="a b"'), tok(source, "class"), tok(source, '"a b"'))
    assert a.inner_value == tok(source, "a b")
    assert a.inner_value.start_index == a.value.start_index + 1
    assert a.quote_char == '"'
    assert (a.used_variables, a.comments, a.fill_data_pattern) == ([], [], None)


def test_single_quoted_multi_line_value():
    source = "<div title='\u00e9\n x'>"
    a = attr(source)
    assert a.quote_char == "'"
    assert a.inner_value == tp.Token("\u00e9\n x", 12, 17, (1, 13))


@pytest.mark.parametrize("source, kind", [
    ("<div hidden>", Kind.Static),
    ('<div c-if="x"></div><div c-else>', Kind.Expression),
    ('<div c-for="x in y"></div><div c-empty>', Kind.Expression),
    ("<div #c-ignore>", Kind.Meta),
    ('<div C-IF="<b>x</b>">', Kind.Static),
    ('<div :x="a b">', Kind.Static),
    ('<div c="<b>">', Kind.Static),
])
def test_attributes_without_names(source, kind):
    (a,) = node(parse(source + "</div>"), -1).start_tag.attrs
    assert a.kind == kind
    assert (a.used_variables, a.comments) == ([], [])
    if a.value is None:
        assert (a.inner_value, a.quote_char) == (None, None)


def test_unquoted_expression_attribute():
    source = "<div c-text=user.name>"
    a = attr(source)
    assert a.kind == Kind.Expression
    assert a.inner_value == a.value == tok(source, "user.name")
    assert a.quote_char is None
    assert a.used_variables == [tok(source, "user")]


@pytest.mark.parametrize("source, kind, names", [
    ('<div c-if="x > 1">', Kind.Expression, ["x"]),
    ('<div c-text="a # why\n + b">', Kind.Expression, ["a", "b"]),
    ('<div #c-key="item.id">', Kind.Meta, ["item"]),
    ('<div c-slot-body="<>Hello {{ name }}</>">', Kind.Template, ["name"]),
    ('<div c-label="<b>{{ title }}</b>">', Kind.Template, ["title"]),
    ('<div c-x=" <br> ">', Kind.Template, []),
    ('<div c-x="<></>">', Kind.Template, []),
    ('<div c-x="\u3000<>{{ a }}</>\u00a0">', Kind.Template, ["a"]),
    ("<div c-x='<c-raw>{{ a }}</c-raw>'>", Kind.Template, []),
    ("<div c-x='<title>{{ a }}</title>'>", Kind.Template, ["a"]),
])
def test_attribute_kinds_and_names(source, kind, names):
    a = attr(source)
    assert a.kind == kind
    assert a.used_variables == [tok(source, name, after="=") for name in names]


def test_expression_attribute_comments():
    source = '<div c-text="a # why\n + b">'
    a = attr(source)
    assert a.comments == [tp.Comment(tok(source, "# why"), tok(source, " why"))]


def test_fragment_on_a_later_line_keeps_document_positions():
    source = '<p>\n<div\n  c-x="\n  <>{{ a }}\n{{ b }}</>">'
    a = node(node(parse(source + "</div></p>")).body, 1).start_tag.attrs[0]
    assert a.kind == Kind.Template
    assert a.used_variables == [tp.Token("a", 24, 25, (4, 8)), tp.Token("b", 32, 33, (5, 4))]


def test_nested_template_comments_and_slots():
    source = "<div c-x='<c-slot name=\"header\">{# c #}<!-- h --></c-slot>'></div>"
    template = parse(source)
    a = node(template).start_tag.attrs[0]
    assert a.kind == Kind.Template
    assert content(c.token for c in a.comments) == ["{# c #}", "<!-- h -->"]
    assert [(s.token, s.required) for s in template.slots] == [(tok(source, "header"), False)]


def test_nested_template_names_inside_a_nested_value():
    source = "<div c-x=\"<b c-y='<i>{{ z }}</i>'>{{ w }}</b>\"></div>"
    a = node(parse(source)).start_tag.attrs[0]
    assert a.used_variables == [tok(source, "w"), tok(source, "z")]


# ---- slots and fills on acceptance ----------------------------------------------------------

@pytest.mark.parametrize("tag, expected", [
    ("<c-slot></c-slot>", ("default", False)),
    ('<c-slot name="header" required></c-slot>', ("header", True)),
    ('<c-slot name="x" c-required="flag"></c-slot>', ("x", None)),
    ('<c-slot required name="x" c-bind="b"></c-slot>', None),
    ('<c-slot c-name="n"></c-slot>', None),
    ('<c-slot name="x" required c-bind="b"></c-slot>', None),
    ('<c-slot c-bind="b" name="x" required></c-slot>', ("x", True)),
])
def test_slot_records(tag, expected):
    source = f"<div>{tag}</div>"
    template = parse(source)
    slots = [(s.token.content, s.required) for s in template.slots]
    assert slots == ([] if expected is None else [expected])
    assert node(template).body.slots == template.slots


def test_default_slot_record_spans_the_start_tag():
    source = "a\n <c-slot/>"
    (slot,) = parse(source).slots
    assert slot.token == tp.Token("default", 3, 12, (2, 2))


def test_slot_records_from_attributes_and_bodies_in_order():
    source = "<c-card c-a='<c-slot name=\"a\"/>'><c-slot name=\"b\"/></c-card><c-slot name=\"c\"/>"
    assert content(s.token for s in parse(source).slots) == ["a", "b", "c"]


@pytest.mark.parametrize("source, path, contains", [
    ('<c-card><c-fill name="a"></c-fill></c-card>', [0], True),
    ('<c-card><c-if cond="x"><c-for each="i in x"><c-fill name="a"/></c-for></c-if></c-card>', [0], True),
    ('<c-card><c-if cond="x"><c-for each="i in x"><c-fill name="a"/></c-for></c-if></c-card>', [0, 0], True),
    ('<c-card><c-if cond="x"/></c-card>', [0], False),
    ('<c-card><div><c-card><c-fill name="a"/></c-card></div></c-card>', [0], False),
    ('<c-card><div><c-card><c-fill name="a"/></c-card></div></c-card>', [0, 0], False),
    ('<c-card><div c-if="x"><c-card><c-fill name="a"/></c-card></div></c-card>', [0, 0], False),
    ('<c-element is="p"><c-if cond="x"><c-fill name="default"/></c-if></c-element>', [0], True),
])
def test_contains_fills(source, path, contains):
    # Fills count through control-flow tags only.
    found = parse(source)
    for index in path:
        found = node(found if isinstance(found, tp.Template) else found.body, index)
    assert found.contains_fills is contains


def test_self_closing_component_inside_a_body():
    source = '<div>x<c-card c-t="a"/></div>'
    div = node(parse(source))
    card = node(div.body, 1)
    assert isinstance(card, tp.Node.SelfClosing)
    assert content(card.used_variables) == ["a"]
    assert content(div.body.used_variables) == ["a"]
