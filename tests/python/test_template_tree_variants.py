"""The enumeration and sum-type classes of the template tree, and `TagRules`.

`HtmlAttrKind` members; `TemplateElement` and `Node` with their variant
classes (payloads, item access, pattern matching); `TagRules` arguments,
reads and reprs.
"""

import operator

import pytest

from zarvo_core import template_parser

Comment = template_parser.Comment
Expr = template_parser.Expr
HtmlAttrKind = template_parser.HtmlAttrKind
HtmlEndTag = template_parser.HtmlEndTag
HtmlStartTag = template_parser.HtmlStartTag
Node = template_parser.Node
StaticNamedSlot = template_parser.StaticNamedSlot
TagRules = template_parser.TagRules
Template = template_parser.Template
TemplateElement = template_parser.TemplateElement
Text = template_parser.Text
Token = template_parser.Token


def tok(content="a", start=0, end=1, line_col=(1, 1)):
    return Token(content, start, end, line_col)


def start_tag(name="div", self_closing=False):
    return HtmlStartTag(tok(f"<{name}>"), tok(name), [], self_closing, [])


def end_tag(name="div"):
    return HtmlEndTag(tok(f"</{name}>"), tok(name), [])


def empty_template():
    return Template([], [], [], [])


# ---- HtmlAttrKind ----------------------------------------------------------------

def test_attr_kind_members():
    members = [HtmlAttrKind.Static, HtmlAttrKind.Expression, HtmlAttrKind.Template, HtmlAttrKind.Meta]
    assert [int(kind) for kind in members] == [0, 1, 2, 3]
    assert [repr(kind) for kind in members] == [
        "HtmlAttrKind::Static", "HtmlAttrKind::Expression", "HtmlAttrKind::Template", "HtmlAttrKind::Meta"]
    assert all(type(kind) is HtmlAttrKind for kind in members)
    assert HtmlAttrKind.Meta is HtmlAttrKind.Meta
    assert HtmlAttrKind.Static != HtmlAttrKind.Meta and not (HtmlAttrKind.Static == 0)
    assert HtmlAttrKind.Static != 0


def test_attr_kind_is_no_index_and_no_enum():
    with pytest.raises(TypeError):
        operator.index(HtmlAttrKind.Meta)
    with pytest.raises(TypeError):
        [0, 1, 2, 3][HtmlAttrKind.Meta]
    for missing in ("name", "value"):
        assert not hasattr(HtmlAttrKind.Meta, missing)
    with pytest.raises(TypeError):
        iter(HtmlAttrKind)
    with pytest.raises(TypeError):
        HtmlAttrKind.Static < HtmlAttrKind.Meta  # noqa: B015


# ---- TemplateElement ---------------------------------------------------------------

def element_payloads():
    node = Node.SelfClosing(start_tag("br", True), [], [], [], False)
    return [
        (TemplateElement.Node, node, Node.SelfClosing),
        (TemplateElement.Expr, Expr(tok(), tok(), [tok("x")], []), Expr),
        (TemplateElement.Text, Text(tok("Hi", 0, 2)), Text),
    ]


def test_element_variants_are_one_item_tuples():
    assert TemplateElement.Node is TemplateElement.Node
    assert TemplateElement.Node.__name__ == "TemplateElement_Node"
    for variant, payload, payload_class in element_payloads():
        element = variant(_0=payload)
        assert isinstance(element, TemplateElement) and issubclass(variant, TemplateElement)
        assert variant.__match_args__ == ("_0",)
        assert len(element) == 1
        assert type(element._0) is payload_class and type(element[0]) is payload_class
        assert element._0 is not element._0
        assert [type(item) for item in element] == [payload_class]
        with pytest.raises(IndexError, match="^tuple index out of range$"):
            element[1]
        with pytest.raises(OverflowError):
            element[-1]
        with pytest.raises(TypeError, match="^argument 'idx': 'str' object cannot be interpreted as an integer$"):
            element["0"]


def test_element_payload_equality_follows_the_payload_class():
    (node_variant, node, _), (expr_variant, expr, _), (text_variant, text, _) = element_payloads()
    assert expr_variant(expr)._0 == expr and text_variant(text)[0] == text
    element = node_variant(node)
    assert element._0 != element._0  # nodes compare by identity
    assert repr(element._0) == repr(node)
    assert type(node_variant(Node.WithBody(start_tag(), end_tag(), empty_template(), [], [], [], False))[0]) \
        is Node.WithBody


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: TemplateElement.Node(Text(tok())), "argument '_0': 'Text' object cannot be cast as 'Node'"),
        (lambda: TemplateElement.Expr(TemplateElement.Expr(Expr(tok(), tok(), [], []))),
         "argument '_0': 'TemplateElement_Expr' object cannot be cast as 'Expr'"),
        (lambda: TemplateElement.Text(), "TemplateElement_Text.__new__() missing 1 required positional argument: '_0'"),
        (lambda: TemplateElement.Text(Text(tok()), 1), "TemplateElement_Text.__new__() takes 1 positional arguments "
                                                        "but 2 were given"),
        (lambda: TemplateElement(), None),
    ],
)
def test_element_construction_errors(call, message):
    with pytest.raises(TypeError) as raised:
        call()
    if message is not None:
        assert str(raised.value) == message


def describe(element):
    match element:
        case TemplateElement.Node(Node.WithBody(start, end, body)):
            return f"with body {start.name.content}/{end.name.content}, {len(body.elements)} inside"
        case TemplateElement.Node(Node.SelfClosing(start_tag=start, contains_fills=fills)):
            return f"self-closing {start.name.content}, fills={fills}"
        case TemplateElement.Expr(Expr(value=value)):
            return f"expression {value.content}"
        case TemplateElement.Text(text):
            return f"text {text.token.content!r}"
    return "unknown"


def test_pattern_matching():
    inner = Template([TemplateElement.Text(Text(tok("x")))], [], [], [])
    elements = [
        TemplateElement.Node(Node.WithBody(start_tag("ul"), end_tag("ol"), inner, [], [], [], False)),
        TemplateElement.Node(Node.SelfClosing(start_tag("br", True), [], [], [], True)),
        TemplateElement.Expr(Expr(tok("{{ v }}"), tok("v"), [], [])),
        TemplateElement.Text(Text(tok("hello"))),
    ]
    assert [describe(element) for element in elements] == [
        "with body ul/ol, 1 inside", "self-closing br, fills=True", "expression v", "text 'hello'"]
    assert Node.WithBody.__match_args__ == (
        "start_tag", "end_tag", "body", "used_variables", "introduced_variables", "comments", "contains_fills")
    assert Node.SelfClosing.__match_args__ == (
        "start_tag", "used_variables", "introduced_variables", "comments", "contains_fills")


# ---- Node ------------------------------------------------------------------------

def test_node_fields_read_back():
    comment = Comment(tok("{# c #}"), tok(" c "))
    body = Template([TemplateElement.Text(Text(tok("x")))], [comment], [tok("v")], [StaticNamedSlot(tok("s"), True)])
    node = Node.WithBody(start_tag("Section"), end_tag("other"), body, [tok("u")], [tok("i")], [comment], True)
    assert issubclass(Node.WithBody, Node) and isinstance(node, Node)
    assert node.name == "Section"  # the start tag's name, as written
    assert node.start_tag == start_tag("Section") and node.end_tag == end_tag("other")
    assert node.body == body and node.body is not node.body
    assert (node.used_variables, node.introduced_variables, node.comments, node.contains_fills) == (
        [tok("u")], [tok("i")], [comment], True)
    closed = Node.SelfClosing(start_tag("IMG", True), [], [], [], False)
    assert closed.name == "IMG"
    for missing in ("end_tag", "body"):
        with pytest.raises(AttributeError):
            getattr(closed, missing)
    with pytest.raises(TypeError):
        len(closed)
    with pytest.raises(TypeError):
        closed[0]


def test_node_repr_hides_contains_fills():
    with_fills = Node.SelfClosing(start_tag(), [], [], [], True)
    without = Node.SelfClosing(start_tag(), [], [], [], False)
    assert repr(with_fills) == repr(without)
    assert repr(TemplateElement.Node(with_fills)) != repr(TemplateElement.Node(without))


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: Node.SelfClosing(start_tag(), [], [], [], 0),
         "argument 'contains_fills': 'int' object cannot be cast as 'bool'"),
        (lambda: Node.SelfClosing(start_tag(), [], [], "ab", False), "argument 'comments': Can't extract `str` to `Vec`"),
        (lambda: Node.WithBody(start_tag(), start_tag(), empty_template(), [], [], [], False),
         "argument 'end_tag': 'HtmlStartTag' object cannot be cast as 'HtmlEndTag'"),
        (lambda: Node.WithBody(start_tag(), end_tag(), [], [], [], [], False),
         "argument 'body': 'list' object cannot be cast as 'Template'"),
        (lambda: Node.WithBody(start_tag(), end_tag(), empty_template(), [], [], [], False, 1),
         "Node_WithBody.__new__() takes 7 positional arguments but 8 were given"),
        (lambda: Node.SelfClosing(start_tag(), [], [], []),
         "Node_SelfClosing.__new__() missing 1 required positional argument: 'contains_fills'"),
        (lambda: Node(), None),
    ],
)
def test_node_construction_errors(call, message):
    with pytest.raises(TypeError) as raised:
        call()
    if message is not None:
        assert str(raised.value) == message


# ---- TagRules ----------------------------------------------------------------------

def test_tag_rules_defaults_and_reads():
    rules = TagRules()
    assert repr(rules) == ("TagRules(allowed_attrs=None, required_attrs=[], allowed_slots=None, required_slots=[], "
                           "slot_data_fields={})")
    assert (rules.allowed_attrs, rules.required_attrs, rules.allowed_slots, rules.required_slots,
            rules.slot_data_fields) == (None, [], None, [], {})
    assert TagRules(allowed_attrs=[]).allowed_attrs == []
    assert TagRules(allowed_attrs=None).allowed_attrs is None
    given = TagRules([["c-name", "name"], ("data",)], [["id", "c-id"]], ["default"], ("default",), {"default": []})
    assert (given.allowed_attrs, given.required_attrs, given.allowed_slots, given.required_slots,
            given.slot_data_fields) == ([["c-name", "name"], ["data"]], [["id", "c-id"]], ["default"], ["default"],
                                        {"default": []})
    assert given.allowed_attrs is not given.allowed_attrs


def test_tag_rules_reprs():
    builtin_if_row = TagRules(allowed_attrs=[["cond"]], required_attrs=[["cond"]])
    assert repr(builtin_if_row) == ("TagRules(allowed_attrs=Some([[\"cond\"]]), required_attrs=[[\"cond\"]], "
                                    "allowed_slots=None, required_slots=[], slot_data_fields={})")
    element_row = TagRules(required_attrs=[["is", "c-is", "c-bind"]], allowed_slots=["default"])
    assert repr(element_row) == ("TagRules(allowed_attrs=None, required_attrs=[[\"is\", \"c-is\", \"c-bind\"]], "
                                 "allowed_slots=Some([\"default\"]), required_slots=[], slot_data_fields={})")
    fields = TagRules(slot_data_fields={"b": [], "a": ["x", "q\"uote"], "é": []})
    assert list(fields.slot_data_fields) == ["a", "b", "é"]
    assert repr(fields).endswith('slot_data_fields={"a": ["x", "q\\"uote"], "b": [], "é": []})')


def test_tag_rules_keep_what_they_are_given():
    rules = TagRules(allowed_attrs=[[], ["id", "id"]], required_attrs=[["missing"]], allowed_slots=[],
                     required_slots=["x"])
    assert rules.allowed_attrs == [[], ["id", "id"]]
    assert rules.required_attrs == [["missing"]] and rules.allowed_slots == [] and rules.required_slots == ["x"]


@pytest.mark.parametrize(
    "kwargs, message",
    [
        ({"required_attrs": None}, "argument 'required_attrs': 'NoneType' object cannot be cast as 'Sequence'"),
        ({"required_slots": None}, "argument 'required_slots': 'NoneType' object cannot be cast as 'Sequence'"),
        ({"slot_data_fields": None}, "argument 'slot_data_fields': 'NoneType' object cannot be cast as 'dict'"),
        ({"allowed_attrs": ["id"]}, "argument 'allowed_attrs': Can't extract `str` to `Vec`"),
        ({"required_attrs": "id"}, "argument 'required_attrs': Can't extract `str` to `Vec`"),
        ({"allowed_slots": [1]}, "argument 'allowed_slots': 'int' object cannot be cast as 'str'"),
        ({"slot_data_fields": [("a", [])]}, "argument 'slot_data_fields': 'list' object cannot be cast as 'dict'"),
        ({"slot_data_fields": {1: []}}, "argument 'slot_data_fields': 'int' object cannot be cast as 'str'"),
        ({"slot_data_fields": {"a": "x"}}, "argument 'slot_data_fields': Can't extract `str` to `Vec`"),
        ({"allowed_attrs": 5, "required_attrs": None}, "argument 'allowed_attrs': 'int' object cannot be cast as "
                                                       "'Sequence'"),
        ({"allowed": []}, "TagRules.__new__() got an unexpected keyword argument 'allowed'"),
    ],
)
def test_tag_rules_argument_errors(kwargs, message):
    with pytest.raises(TypeError) as raised:
        TagRules(**kwargs)
    assert str(raised.value) == message
