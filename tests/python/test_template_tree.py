"""The template tree classes: what all of them share.

Registration, signatures and docstrings; equality, `!=`, ordering and
hashing per class; constructor argument errors; reprs of the worked
examples; copies on every read; the list conversion's capacity hint.
"""

import collections.abc
import inspect
import sys
import weakref

import pytest

from zarvo_core import html_transform, template_parser
Comment = template_parser.Comment
Expr = template_parser.Expr
FillDataField = template_parser.FillDataField
FillDataPattern = template_parser.FillDataPattern
HtmlAttr = template_parser.HtmlAttr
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


def attr(kind=HtmlAttrKind.Static, quote_char='"', **overrides):
    fields = dict(token=tok('a="x"'), key=tok("a"), value=tok('"x"'), inner_value=tok("x"), quote_char=quote_char,
                  kind=kind, comments=[], used_variables=[])
    fields.update(overrides)
    return HtmlAttr(**fields)


def start_tag(name="div", attrs=(), self_closing=False):
    return HtmlStartTag(tok(f"<{name}>"), tok(name), list(attrs), self_closing, [])


def end_tag(name="div"):
    return HtmlEndTag(tok(f"</{name}>"), tok(name), [])


def template(elements=(), comments=()):
    return Template(list(elements), list(comments), [], [])


# One maker per value class and a second object of it that differs in one field.
VALUE_CLASSES = {
    Token: (lambda: tok(), lambda: tok(line_col=(1, 2))),
    Comment: (lambda: Comment(tok(), tok()), lambda: Comment(tok(), tok("b"))),
    Expr: (lambda: Expr(tok(), tok(), [tok("x"), tok("y")], []),
           lambda: Expr(tok(), tok(), [tok("y"), tok("x")], [])),
    Text: (lambda: Text(tok()), lambda: Text(tok(start=3))),
    HtmlAttr: (lambda: attr(), lambda: attr(kind=HtmlAttrKind.Expression)),
    FillDataField: (lambda: FillDataField(tok(), tok()), lambda: FillDataField(tok(), tok("c"))),
    FillDataPattern: (
        lambda: FillDataPattern(tok(), None, [FillDataField(tok("a"), tok("a")), FillDataField(tok("b"), tok("c"))],
                                None),
        lambda: FillDataPattern(tok(), None, [FillDataField(tok("b"), tok("c")), FillDataField(tok("a"), tok("a"))],
                                None)),
    HtmlStartTag: (lambda: start_tag(), lambda: start_tag(self_closing=True)),
    HtmlEndTag: (lambda: end_tag(), lambda: end_tag("p")),
    StaticNamedSlot: (lambda: StaticNamedSlot(tok(), None), lambda: StaticNamedSlot(tok(), False)),
    Template: (lambda: template(comments=[Comment(tok(), tok())]), lambda: template()),
    HtmlAttrKind: (lambda: HtmlAttrKind.Static, lambda: HtmlAttrKind.Meta),
}


class AlwaysEqual:
    """Says equal to everything, and also says unequal: `!=` must go through `==`."""

    def __eq__(self, other):
        return True

    def __ne__(self, other):
        return True


class RaisesOnEq:
    def __eq__(self, other):
        raise LookupError("no comparison")


# ---- Registration, signatures, docstrings ----------------------------------

CLASS_ORDER = ["ParseDiagnostic", "Token", "Comment", "HtmlAttrKind", "FillDataField", "FillDataPattern", "HtmlAttr",
               "HtmlStartTag", "HtmlEndTag", "Expr", "Text", "Node", "TemplateElement", "StaticNamedSlot", "Template",
               "TagRules"]


def test_classes_are_listed_in_order_and_the_tables_stay_native():
    listed = template_parser.__all__
    assert [name for name in listed if name in CLASS_ORDER] == CLASS_ORDER
    assert listed.index("TagRules") < listed.index("HTML_VOID_ELEMENTS")
    for hidden in ("TemplateElement_Node", "TemplateElement_Expr", "TemplateElement_Text", "Node_SelfClosing",
                   "Node_WithBody", "BUILTIN_TAG_RULES", "CONTROL_FLOW_PREDECESSORS"):
        assert not hasattr(template_parser, hidden)
        assert hidden not in listed


SIGNATURES = {
    Token: "(content, start_index, end_index, line_col)",
    Comment: "(token, value)",
    Expr: "(token, value, used_variables, comments)",
    Text: "(token)",
    HtmlAttr: "(token, key, value, inner_value, quote_char, kind, comments, used_variables, fill_data_pattern=None)",
    FillDataField: "(source, target)",
    FillDataPattern: "(token, whole, fields, rest)",
    HtmlStartTag: "(token, name, attrs, is_self_closing, comments)",
    HtmlEndTag: "(token, name, comments)",
    StaticNamedSlot: "(token, required)",
    Template: "(elements, comments, used_variables, slots)",
    TagRules: "(allowed_attrs=None, required_attrs=Ellipsis, allowed_slots=None, required_slots=Ellipsis, "
              "slot_data_fields=Ellipsis)",
    TemplateElement.Node: "(_0)",
    TemplateElement.Expr: "(_0)",
    TemplateElement.Text: "(_0)",
    Node.SelfClosing: "(start_tag, used_variables, introduced_variables, comments, contains_fills)",
    Node.WithBody: "(start_tag, end_tag, body, used_variables, introduced_variables, comments, contains_fills)",
}


@pytest.mark.parametrize("cls", SIGNATURES, ids=lambda cls: cls.__name__)
def test_signature(cls):
    signature = inspect.signature(cls)
    assert str(signature) == SIGNATURES[cls]
    assert all(p.kind is inspect.Parameter.POSITIONAL_OR_KEYWORD for p in signature.parameters.values())
    assert cls.__module__ == "builtins"
    assert cls.__qualname__ == cls.__name__


CLASS_DOCS = {
    Token: "Represents a section in the template string.\n\n"
           "The section may represent anything from variable references, Python expressions,\n"
           "entire components or tags, plain text, or even comments.",
    Comment: "Represents a template comment like `{# ... #}` or `<!-- ... -->`\n\n"
             "- `{# ... #}` comments are NOT included in the output.\n"
             "- `<!-- ... -->` comments ARE included in the output, and treated as text.",
    Expr: "Represents a template expression `{{ ... }}`",
    Text: "Represents plain text in a template",
    HtmlAttrKind: "The kind of HTML attribute, determining how it should be processed",
    HtmlAttr: "Represents an HTML attribute\n\nAttributes can be:\n"
              "- Key-value pairs: `key=\"value\"`, `key='value'`, `key=value`\n"
              "- Boolean attributes: `disabled` (no value)",
    FillDataField: 'One source-to-target field in a `<c-fill data="{ ... }">` binding.',
    FillDataPattern: "Parsed binding form for a `<c-fill>` `data` attribute.",
    HtmlStartTag: "Represents an HTML tag (start tag, or self-closing tag)",
    HtmlEndTag: "Represents an HTML end tag",
    TemplateElement: "Represents a single element in a template",
    Node: "Represents a node in the template tree (AST version)\n\nA node can be:\n"
          "- An HTML element: `<div>...</div>`, `<img/>`\n"
          "- A component: `<c-MyComp>...</c-MyComp>`, `<c-img/>`",
    Template: "Represents a complete parsed template",
}


@pytest.mark.parametrize("cls", CLASS_DOCS, ids=lambda cls: cls.__name__)
def test_class_docstring(cls):
    assert cls.__doc__ == CLASS_DOCS[cls]
    assert cls.__text_signature__ == (SIGNATURES.get(cls))


def test_longer_class_docstrings_begin_as_specified():
    assert StaticNamedSlot.__doc__.startswith(
        "Represents a slot WITH KNOWN NAME, defined by a `<c-slot>` tag\n\n"
        "At runtime, this will be used to validate whether the slots defined in the template\n"
        "match the slots defined on the component.\n")
    assert TagRules.__doc__.startswith(
        "Attribute validation rules for special tags\n\n"
        "Used to define custom attribute validation rules for user-defined tags.\n")
    # The example keys a component, whose slot rules apply (a plain tag has
    # no slots); test_template_validation runs it.
    assert "<c-my-tag id=\"test\">Hello</c-my-tag>" in TagRules.__doc__
    for variant in (TemplateElement.Node, TemplateElement.Expr, TemplateElement.Text, Node.SelfClosing,
                    Node.WithBody):
        assert not variant.__doc__


ATTRIBUTE_DOCS = {
    Token: {"content": "String content of the token", "start_index": "Start index in the original input string",
            "end_index": "End index in the original input string", "line_col": "Line and column number"},
    Comment: {"token": "Token containing the entire comment span including `{# #}` or `<!-- ... -->` delimiters",
              "value": "Token for the comment text (without the delimiters)"},
    Expr: {"token": "Token containing the entire expression span including `{{ }}` delimiters",
           "value": "A single value inside the expression with optional filters",
           "used_variables": "Variables that are used from the outside context",
           "comments": "Comments found in the original source"},
    Text: {"token": "Token containing the text content and position information"},
    FillDataPattern: {"token": "Token containing the complete binding expression.",
                      "whole": 'Variable receiving the whole slot-data record, for `data="data"`.',
                      "fields": "Selected fields, empty for a whole-record binding.",
                      "rest": "Variable receiving unselected fields after `**`, when present."},
    FillDataField: {"source": "Slot-data key read by this field.",
                    "target": "Template variable introduced for the field value."},
    HtmlAttr: {"token": "Token containing the entire attribute span", "key": "The attribute key/name",
               "value": "The attribute value with quotes (None for boolean attributes)",
               "inner_value": "The attribute value without quotes (None for boolean attributes)",
               "quote_char": 'Whether the value is quoted, e.g. `key="value"` or `key=\'value\'`',
               "kind": "The kind of attribute, determining how it should be processed",
               "comments": "All comments found in the attribute",
               "used_variables": "All variables used in the attribute",
               "fill_data_pattern": 'Parsed binding for a direct `<c-fill data="...">` attribute.'},
    HtmlStartTag: {"token": "Token containing the entire tag span including `<`, `>`, and `/` delimiters",
                   "name": "The name of the tag", "attrs": "The attributes of the tag",
                   "is_self_closing": "Whether the tag is self-closing", "comments": "All comments found in the tag"},
    HtmlEndTag: {"token": "Token containing the entire tag span including `<`, `>`, and `/` delimiters",
                 "name": "The name of the tag", "comments": "All comments found in the tag"},
    Node: {"name": "Get the name of the node"},
    Template: {"elements": "The elements in the template",
               "comments": "All comments found in the template at any nesting level.",
               "used_variables": "Context variables that this Template needs (used variables from all tags and "
                                 "expressions)",
               "slots": "All slots defined by `<c-slot>` tags (with static names) found in the template (at any "
                        "nesting level)"},
    StaticNamedSlot: {"token": "Token containing the slot name (from the `name` attribute's inner value)",
                      "required": "Whether this slot is required\n"
                                  "- `None`: unknown (no explicit `required` attribute, but has `c-bind` or "
                                  "`c-required`)\n"
                                  "- `Some(true)`: required (has `required` attribute)\n"
                                  "- `Some(false)`: not required (no `required` attribute, nor `c-bind`, nor "
                                  "`c-required`)"},
}


@pytest.mark.parametrize("cls", ATTRIBUTE_DOCS, ids=lambda cls: cls.__name__)
def test_attribute_docstrings(cls):
    assert {name: getattr(cls, name).__doc__ for name in ATTRIBUTE_DOCS[cls]} == ATTRIBUTE_DOCS[cls]


def test_only_the_sum_type_bases_can_be_subclassed():
    for cls in (Token, Template, TagRules, HtmlAttrKind, TemplateElement.Text, Node.WithBody):
        with pytest.raises(TypeError):
            type("Sub", (cls,), {})

    class Element(TemplateElement):
        pass

    class AnotherNode(Node):
        def __new__(cls):
            return object.__new__(cls)

    for cls in (Element, AnotherNode, TemplateElement, Node, HtmlAttrKind, template_parser.ParseDiagnostic):
        with pytest.raises(TypeError):
            cls()


# ---- Equality, ordering, hashing ---------------------------------------------

@pytest.mark.parametrize("cls", VALUE_CLASSES, ids=lambda cls: cls.__name__)
def test_value_classes_compare_by_value(cls):
    make, make_other = VALUE_CLASSES[cls]
    first, second, other = make(), make(), make_other()
    assert (first == second, first != second) == (True, False)
    assert (first == other, first != other) == (False, True)
    assert (first == "a", first != "a") == (False, True)
    assert (first != AlwaysEqual()) is False  # `!=` negates the full `==` protocol, reflected operand included
    with pytest.raises(LookupError):
        first != RaisesOnEq()  # noqa: B015
    for order in ("__lt__", "__le__", "__gt__", "__ge__"):
        assert getattr(first, order)(second) is NotImplemented
    with pytest.raises(TypeError):
        first < second  # noqa: B015
    with pytest.raises(TypeError):
        hash(first)
    with pytest.raises(TypeError):
        {first}


def test_identity_classes():
    rules = TagRules()
    assert rules == rules and rules != TagRules() and not (TagRules() == TagRules())
    assert hash(rules) == hash(rules)
    node = Node.SelfClosing(start_tag(), [], [], [], False)
    element = TemplateElement.Node(node)
    for value in (node, element, TemplateElement.Text(Text(tok()))):
        assert value == value and hash(value) == object.__hash__(value)
    assert node.start_tag is not node.start_tag
    assert element._0 != element._0
    with pytest.raises(TypeError):
        node < node  # noqa: B015


def test_templates_compare_structurally_while_their_elements_compare_by_identity():
    body = template([TemplateElement.Text(Text(tok("Hi", 0, 2)))])
    node = Node.WithBody(start_tag(), end_tag(), body, [], [], [], False)
    first = template([TemplateElement.Node(node), TemplateElement.Expr(Expr(tok(), tok(), [], []))])
    second = template([TemplateElement.Node(node), TemplateElement.Expr(Expr(tok(), tok(), [], []))])
    assert first == second
    assert first.elements[0] != second.elements[0]
    assert first.elements[0] != first.elements[0]
    rebuilt = Template(first.elements, first.comments, first.used_variables, first.slots)
    assert rebuilt == first
    deeper = Node.WithBody(start_tag(), end_tag(), template([TemplateElement.Text(Text(tok("Ho", 0, 2)))]), [], [],
                           [], False)
    assert template([TemplateElement.Node(deeper)]) != template([TemplateElement.Node(node)])


# ---- Constructor argument errors ---------------------------------------------

class Index:
    def __index__(self):
        return 4


ARGUMENT_ERRORS = [
    (lambda: Token("a", 0, 1, (1, 1, 1)), ValueError, "expected tuple of length 2, but got tuple of length 3"),
    (lambda: Token("a", -1, 1, (1, 1)), OverflowError, None),
    (lambda: Token("a", 0, 2**64, (1, 1)), OverflowError, None),
    (lambda: Token("a", 0, 1, (1, -1)), OverflowError, None),
    (lambda: Token("a", 0, 1, [1, 1]), TypeError, "argument 'line_col': 'list' object cannot be cast as 'tuple'"),
    (lambda: Token(b"a", 0, 1, (1, 1)), TypeError, "argument 'content': 'bytes' object cannot be cast as 'str'"),
    (lambda: Token("a", "0", 1, (1, 1)), TypeError,
     "argument 'start_index': 'str' object cannot be interpreted as an integer"),
    (lambda: Token("\ud800", 0, 1, (1, 1)), UnicodeEncodeError, None),
    (lambda: Token("a", 0, 1), TypeError, "Token.__new__() missing 1 required positional argument: 'line_col'"),
    (lambda: Token("a", 0, 1, (1, 1), 5), TypeError, "Token.__new__() takes 4 positional arguments but 5 were given"),
    (lambda: Comment(tok(), tok(), token=tok()), TypeError,
     "Comment.__new__() got multiple values for argument 'token'"),
    (lambda: Comment("a", tok()), TypeError, "argument 'token': 'str' object cannot be cast as 'Token'"),
    (lambda: Expr(tok(), tok(), "x", []), TypeError, "argument 'used_variables': Can't extract `str` to `Vec`"),
    (lambda: Expr(tok(), tok(), 5, []), TypeError, "argument 'used_variables': 'int' object cannot be cast as 'Sequence'"),
    (lambda: Expr(tok(), tok(), [5], []), TypeError, "argument 'used_variables': 'int' object cannot be cast as 'Token'"),
    (lambda: Expr(tok(), tok(), (t for t in [tok()]), []), TypeError,
     "argument 'used_variables': 'generator' object cannot be cast as 'Sequence'"),
    (lambda: Expr(tok(), tok(), [], [tok()]), TypeError, "argument 'comments': 'Token' object cannot be cast as 'Comment'"),
    (lambda: Text("abc"), TypeError, "argument 'token': 'str' object cannot be cast as 'Token'"),
    (lambda: Text(), TypeError, "Text.__new__() missing 1 required positional argument: 'token'"),
    (lambda: Text(tok=tok()), TypeError, "Text.__new__() got an unexpected keyword argument 'tok'"),
    (lambda: FillDataPattern(tok(), None, []), TypeError,
     "FillDataPattern.__new__() missing 1 required positional argument: 'rest'"),
    (lambda: FillDataPattern(tok(), "x", [], None), TypeError, "argument 'whole': 'str' object cannot be cast as 'Token'"),
    (lambda: FillDataPattern(tok(), None, "ab", None), TypeError, "argument 'fields': Can't extract `str` to `Vec`"),
    (lambda: FillDataPattern(tok(), None, [tok()], None), TypeError,
     "argument 'fields': 'Token' object cannot be cast as 'FillDataField'"),
    (lambda: attr(quote_char=""), ValueError, "expected a string of length 1"),
    (lambda: attr(quote_char="ab"), ValueError, "expected a string of length 1"),
    (lambda: attr(quote_char=34), TypeError, "argument 'quote_char': 'int' object cannot be cast as 'str'"),
    (lambda: attr(kind=0), TypeError, "argument 'kind': 'int' object cannot be cast as 'HtmlAttrKind'"),
    (lambda: attr(fill_data_pattern=tok()), TypeError,
     "argument 'fill_data_pattern': 'Token' object cannot be cast as 'FillDataPattern'"),
    (lambda: HtmlStartTag(tok(), tok(), [], 1, []), TypeError,
     "argument 'is_self_closing': 'int' object cannot be cast as 'bool'"),
    (lambda: HtmlStartTag(tok(), tok(), "ab", False, []), TypeError, "argument 'attrs': Can't extract `str` to `Vec`"),
    (lambda: HtmlEndTag(tok(), tok(), None), TypeError,
     "argument 'comments': 'NoneType' object cannot be cast as 'Sequence'"),
    (lambda: StaticNamedSlot(tok(), 1), TypeError, "argument 'required': 'int' object cannot be cast as 'bool'"),
    (lambda: Template("", [], [], []), TypeError, "argument 'elements': Can't extract `str` to `Vec`"),
    (lambda: Template([Text(tok())], [], [], []), TypeError,
     "argument 'elements': 'Text' object cannot be cast as 'TemplateElement'"),
    (lambda: Template([], [], [], [tok()]), TypeError, "argument 'slots': 'Token' object cannot be cast as 'StaticNamedSlot'"),
    # The first failing argument wins; later ones are not looked at.
    (lambda: Expr("x", 5, "y", None), TypeError, "argument 'token': 'str' object cannot be cast as 'Token'"),
    (lambda: attr(token=5, quote_char="ab"), TypeError, "argument 'token': 'int' object cannot be cast as 'Token'"),
    (lambda: attr(quote_char="ab", kind=0), ValueError, "expected a string of length 1"),
]


@pytest.mark.parametrize("call, error_type, message", ARGUMENT_ERRORS)
def test_argument_errors(call, error_type, message):
    with pytest.raises(error_type) as raised:
        call()
    assert type(raised.value) is error_type
    if message is not None:
        assert str(raised.value) == message
    if error_type is not TypeError:
        assert not str(raised.value).startswith("argument")


def test_accepted_argument_forms():
    class Tokens(collections.abc.Sequence):
        def __init__(self, items):
            self.items = items

        def __len__(self):
            return len(self.items)

        def __getitem__(self, index):
            return self.items[index]

    token = Token(content="a", start_index=Index(), end_index=2**64 - 1, line_col=(1, 1))
    assert (token.start_index, token.end_index, token.line_col) == (4, 2**64 - 1, (1, 1))
    assert Expr(tok(), tok(), (tok(),), ()) == Expr(tok(), tok(), Tokens([tok()]), []) == Expr(tok(), tok(), [tok()], [])
    assert FillDataPattern(tok(), tok(), [FillDataField(tok(), tok())], tok()).rest == tok()
    assert attr() == attr(fill_data_pattern=None)
    for character in ("é", "😀", "'"):
        assert attr(quote_char=character).quote_char == character
    assert attr(value=None, inner_value=None, quote_char='"').value is None
    assert Token("x", 5, 2, (0, 0)).start_index == 5


# Positions past 32 bits: any unsigned 64-bit value, in any of the four
# places, reads back, prints and compares exactly, alone and nested.
WIDE_VALUES = [2**32 - 1, 2**32, 2**64 - 1]
WIDE_PLACES = ["start", "end", "line", "column"]


def placed(value, place, content="ab"):
    fields = {"start": 7, "end": 9, "line": 2, "column": 3}
    fields[place] = value
    return Token(content, fields["start"], fields["end"], (fields["line"], fields["column"])), fields


@pytest.mark.parametrize("place", WIDE_PLACES)
@pytest.mark.parametrize("value", WIDE_VALUES)
def test_positions_past_32_bits_keep_their_exact_values(value, place):
    token, f = placed(value, place)
    assert (token.start_index, token.end_index, token.line_col) == (f["start"], f["end"], (f["line"], f["column"]))
    assert repr(token) == (f"Token(content='ab', start_index={f['start']}, end_index={f['end']}, "
                           f"line_col=({f['line']}, {f['column']}))")
    nested = (f'Token {{ content: "ab", start_index: {f["start"]}, end_index: {f["end"]}, '
              f'line_col: ({f["line"]}, {f["column"]}) }}')
    # Equal by value, never by representation: the low 32 bits alone, or a
    # neighbouring value, differ.
    assert token == placed(value, place)[0] and not token != placed(value, place)[0]
    for other in {value - 1, value % 2**32, (value + 1) % 2**64} - {value}:
        assert token != placed(other, place)[0]
    assert token != placed(value, place, "ac")[0]

    comment = Comment(token, token)
    expr = Expr(token, token, [token], [comment])
    text = Text(token)
    html_attr = HtmlAttr(token, token, token, token, '"', HtmlAttrKind.Expression, [comment], [token], None)
    slot = StaticNamedSlot(token, True)
    tree = Template([TemplateElement.Text(text), TemplateElement.Expr(expr)], [comment], [token], [slot])
    assert comment.token == comment.value == token and repr(comment) == f"Comment(token={nested}, value={nested})"
    assert expr.token == expr.value == token and expr.used_variables == [token] and expr.comments == [comment]
    assert text.token == token and repr(text) == f"Text(token={nested})"
    assert html_attr.key == html_attr.inner_value == token and html_attr.used_variables == [token]
    assert repr(html_attr).count(nested) == 7
    assert tree.elements[0][0].token == token and tree.elements[1][0] == expr
    assert (tree.comments, tree.used_variables, tree.slots) == ([comment], [token], [slot])
    assert repr(tree).count(nested) == 8
    assert tree == Template([TemplateElement.Text(text), TemplateElement.Expr(expr)], [comment], [token], [slot])
    # A body is copied with its tokens when a node is read back.
    node = Node.WithBody(start_tag(), end_tag(), tree, [token], [token], [comment], False)
    assert node.body == tree and node.used_variables == node.introduced_variables == [token]
    # The compiler writes an expression's range into the code it makes.
    code = template_parser.compile_template(Template([TemplateElement.Expr(expr)], [], [], []))
    assert f"ExprNode(source, ({f['start']}, {f['end']},), " in code


# ---- Copies -------------------------------------------------------------------

def test_constructors_and_reads_copy():
    token = tok()
    comment = Comment(token, token)
    assert comment.token == token and comment.token is not token
    assert comment.token is not comment.token
    tokens = [tok("x")]
    expr = Expr(tok(), tok(), tokens, [])
    tokens.append(tok("y"))
    read = expr.used_variables
    read.append(tok("z"))
    assert expr.used_variables == [tok("x")]
    assert expr.used_variables is not expr.used_variables
    tag = start_tag(attrs=(attr(),))
    assert type(tag.attrs) is list
    tag.attrs.append(attr())
    assert len(tag.attrs) == 1
    assert attr().kind == HtmlAttrKind.Static and attr().kind is not HtmlAttrKind.Static


def test_objects_are_immutable():
    token = tok()
    with pytest.raises(AttributeError):
        token.content = "b"
    with pytest.raises(AttributeError):
        del token.content
    with pytest.raises(AttributeError):
        token.extra = 1
    with pytest.raises(TypeError):
        weakref.ref(token)


# ---- Reprs ---------------------------------------------------------------------

BR = HtmlStartTag(Token("<br/>", 0, 5, (1, 1)), Token("br", 1, 3, (1, 2)), [], True, [])
HI = Text(Token("Hi", 0, 2, (1, 1)))
QUOTE = Token("it's\nfine", 0, 9, (1, 1))
NESTED_QUOTE = 'Token { content: "it\'s\\nfine", start_index: 0, end_index: 9, line_col: (1, 1) }'
HI_NESTED = 'Token { content: "Hi", start_index: 0, end_index: 2, line_col: (1, 1) }'

REPRS = [
    (tok("", 0, 0), "Token(content='', start_index=0, end_index=0, line_col=(1, 1))"),
    (Token("{{ name }}", 5, 15, (1, 6)), "Token(content='{{ name }}', start_index=5, end_index=15, line_col=(1, 6))"),
    (QUOTE, "Token(content='it's\nfine', start_index=0, end_index=9, line_col=(1, 1))"),
    (Comment(QUOTE, QUOTE), f"Comment(token={NESTED_QUOTE}, value={NESTED_QUOTE})"),
    (Comment(Token("{# note #}", 0, 10, (1, 1)), Token(" note ", 2, 8, (1, 3))),
     'Comment(token=Token { content: "{# note #}", start_index: 0, end_index: 10, line_col: (1, 1) }, '
     'value=Token { content: " note ", start_index: 2, end_index: 8, line_col: (1, 3) })'),
    (Text(Token('\u00a0e\u0301\t"\\\r\0\u200b\u2028 ', 0, 1, (1, 1))),
     'Text(token=Token { content: "\\u{a0}e\\u{301}\\t\\"\\\\\\r\\0\\u{200b}\\u{2028} ", start_index: 0, end_index: 1, '
     'line_col: (1, 1) })'),
    (HI, f"Text(token={HI_NESTED})"),
    (Expr(tok(), tok(), [], []),
     "Expr(token=Token { content: \"a\", start_index: 0, end_index: 1, line_col: (1, 1) }, "
     "value=Token { content: \"a\", start_index: 0, end_index: 1, line_col: (1, 1) }, used_variables=[], comments=[])"),
    (TemplateElement.Text(HI), f"TemplateElement::Text(Text {{ token: {HI_NESTED} }})"),
    (Node.SelfClosing(BR, [], [], [], True),
     'Node::SelfClosing(start_tag=HtmlStartTag { token: Token { content: "<br/>", start_index: 0, end_index: 5, '
     'line_col: (1, 1) }, name: Token { content: "br", start_index: 1, end_index: 3, line_col: (1, 2) }, attrs: [], '
     'is_self_closing: true, comments: [] }, used_variables=[], introduced_variables=[], comments=[])'),
    (StaticNamedSlot(Token("x", 5, 6, (1, 6)), None),
     'StaticNamedSlot(token=Token { content: "x", start_index: 5, end_index: 6, line_col: (1, 6) }, required=None)'),
    (StaticNamedSlot(Token("x", 5, 6, (1, 6)), True),
     'StaticNamedSlot(token=Token { content: "x", start_index: 5, end_index: 6, line_col: (1, 6) }, '
     'required=Some(true))'),
    (Template([], [], [], []), "Template(elements=[], used_variables=[], slots=[])"),
    (HtmlAttrKind.Expression, "HtmlAttrKind::Expression"),
    (HtmlEndTag(tok(), tok(), [Comment(tok(), tok())]),
     'HtmlEndTag(token=Token { content: "a", start_index: 0, end_index: 1, line_col: (1, 1) }, name=Token { content: '
     '"a", start_index: 0, end_index: 1, line_col: (1, 1) }, comments=[Comment { token: Token { content: "a", '
     'start_index: 0, end_index: 1, line_col: (1, 1) }, value: Token { content: "a", start_index: 0, end_index: 1, '
     'line_col: (1, 1) } }])'),
    (FillDataField(tok("r"), tok("s")),
     'FillDataField(source=Token { content: "r", start_index: 0, end_index: 1, line_col: (1, 1) }, '
     'target=Token { content: "s", start_index: 0, end_index: 1, line_col: (1, 1) })'),
    (FillDataPattern(tok("r"), None, [FillDataField(tok("r"), tok("r"))], tok("q")),
     'FillDataPattern(token=Token { content: "r", start_index: 0, end_index: 1, line_col: (1, 1) }, whole=None, '
     'fields=[FillDataField { source: Token { content: "r", start_index: 0, end_index: 1, line_col: (1, 1) }, '
     'target: Token { content: "r", start_index: 0, end_index: 1, line_col: (1, 1) } }], rest=Some(Token { content: '
     '"q", start_index: 0, end_index: 1, line_col: (1, 1) }))'),
]


@pytest.mark.parametrize("value, expected", REPRS)
def test_repr(value, expected):
    assert repr(value) == expected
    assert str(value) == expected


def test_attribute_repr_writes_kind_and_quote_nested():
    written = repr(HtmlAttr(Token("a='x'", 0, 5, (1, 1)), Token("a", 0, 1, (1, 1)), Token("'x'", 2, 5, (1, 3)),
                            Token("x", 3, 4, (1, 4)), "'", HtmlAttrKind.Static, [], [], None))
    assert written == (
        'HtmlAttr(token=Token { content: "a=\'x\'", start_index: 0, end_index: 5, line_col: (1, 1) }, '
        'key=Token { content: "a", start_index: 0, end_index: 1, line_col: (1, 1) }, '
        'value=Some(Token { content: "\'x\'", start_index: 2, end_index: 5, line_col: (1, 3) }), '
        'inner_value=Some(Token { content: "x", start_index: 3, end_index: 4, line_col: (1, 4) }), '
        "quote_char=Some('\\''), kind=Static, comments=[], used_variables=[], fill_data_pattern=None)")
    assert "quote_char=Some('\"'), kind=Meta," in repr(attr(kind=HtmlAttrKind.Meta))
    assert "quote_char=None," in repr(attr(quote_char=None))
    pattern = FillDataPattern(tok("d"), tok("d"), [], None)
    assert repr(attr(fill_data_pattern=pattern)).endswith(
        "fill_data_pattern=Some(FillDataPattern { token: Token { content: \"d\", start_index: 0, end_index: 1, "
        "line_col: (1, 1) }, whole: Some(Token { content: \"d\", start_index: 0, end_index: 1, line_col: (1, 1) }), "
        "fields: [], rest: None }))")


def test_start_tags_differing_in_self_closing_differ_in_repr_only_there():
    open_tag, closed = repr(start_tag()), repr(start_tag(self_closing=True))
    assert open_tag.replace("is_self_closing=false", "is_self_closing=true") == closed


def test_template_repr_leaves_out_comments_but_a_nested_body_has_all_four_fields():
    commented = template([TemplateElement.Text(HI)], comments=[Comment(tok(), tok())])
    plain = template([TemplateElement.Text(HI)])
    assert repr(commented) == repr(plain) and commented != plain
    node = Node.WithBody(start_tag(), end_tag(), commented, [], [], [], True)
    written = repr(TemplateElement.Node(node))
    assert written.startswith("TemplateElement::Node(WithBody { start_tag: HtmlStartTag {")
    assert (f"body: Template {{ elements: [Text(Text {{ token: {HI_NESTED} }})], comments: [Comment {{ "
            in written)
    assert written.endswith("used_variables: [], introduced_variables: [], comments: [], contains_fills: true })")
    assert "contains_fills" not in repr(node)
    assert repr(node).startswith("Node::WithBody(start_tag=HtmlStartTag {")
    assert ", body=Template { elements: [Text(" in repr(node)


REPR_LIMIT = 1_000_000


def test_a_repr_past_its_bound_is_cut_as_reprlib_cuts():
    """Each level lists the comments under it, so the whole text would grow
    with the square of the depth: it stops at 1,000,000 characters, cut at
    a character's edge (comments of one, two, three and four bytes)."""
    nested = "".join(f"<div><!-- {c} -->" for c in "a\u00e9\u20ac\U0001d11e" * 100) + "</div>" * 400
    tree = template_parser.parse_template(nested)
    node = tree.elements[0]._0
    for value, head in [(tree, "Template(elements=[Node(WithBody {"),
                        (node, "Node::WithBody(start_tag=HtmlStartTag {"),
                        (tree.elements[0], "TemplateElement::Node(WithBody {")]:
        text = repr(value)
        assert len(text) == REPR_LIMIT and text.endswith("...") and text.startswith(head)
    # Below the bound, nothing is cut.
    small = template_parser.parse_template(nested[:15 * 30] + "</div>" * 30)
    assert not repr(small).endswith("...") and repr(small).endswith("slots=[])")


def test_parsed_trees_compare_equal_when_every_level_is():
    """Where both sides hold the lists a parse gathered, their subtrees are
    compared instead; a difference anywhere still shows."""
    def page(inner):
        return "".join(f'<div c-for="x{i} in xs">{{{{ v }}}}<!-- c -->' for i in range(40)) + inner + "</div>" * 40
    assert template_parser.parse_template(page("{{ x1 }}")) == template_parser.parse_template(page("{{ x1 }}"))
    for other in ["{{ y1 }}", "{{ x1  }}", "<!-- d -->", '<c-slot name="s"></c-slot>']:
        assert template_parser.parse_template(page("{{ x1 }}")) != template_parser.parse_template(page(other))
    # A list given by hand is compared item by item.
    body = template_parser.parse_template(page("{{ x1 }}")).elements[0]._0.body
    assert Template(body.elements, body.comments, body.used_variables, body.slots) == body
    assert Template(body.elements, body.comments[1:], body.used_variables, body.slots) != body
    assert Template(body.elements, body.comments, body.used_variables[::-1], body.slots) != body


def test_names_hidden_by_nested_loops_leave_each_level_its_own():
    """Each loop reads what the one around it binds, and every body reads
    `y`: a level lists its `y`s and the name its own loop reads (the tree
    hides enough names for the index of their levels)."""
    depth = 300
    tree = template_parser.parse_template(
        "".join(f'<c-for each="x{i + 1} in x{i}">{{{{ y }}}}' for i in range(depth)) + "</c-for>" * depth)
    assert [name.content for name in tree.used_variables] == ["y"] * depth + ["x0"]
    elements, level = tree.elements, 0
    while elements and isinstance(elements[-1], TemplateElement.Node):
        node = elements[-1]._0
        assert [name.content for name in node.used_variables] == ["y"] * (depth - level) + [f"x{level}"]
        assert [name.content for name in node.body.used_variables] == ["y"] * (depth - level) + (
            [f"x{level + 1}"] if level + 1 < depth else [])
        elements, level = node.body.elements, level + 1
    assert level == depth


# ---- Lists: the length is only a capacity hint -------------------------------

class Claims(collections.abc.Sequence):
    """A sequence whose `__len__` lies or fails; iteration gives the real items."""

    def __init__(self, items, length):
        self.items = items
        self.length = length

    def __len__(self):
        if isinstance(self.length, Exception):
            raise self.length
        return self.length

    def __getitem__(self, index):
        return self.items[index]


@pytest.mark.parametrize("length", [sys.maxsize, 0, LookupError("no length")])
def test_a_lying_or_failing_length_only_sizes_the_reservation(length):
    tokens = Claims([tok("x"), tok("y")], length)
    assert Expr(tok(), tok(), tokens, []).used_variables == [tok("x"), tok("y")]
    segments, _ = html_transform.mark_html("<div></div>", Claims(["data-a"], length), "data-p")
    assert segments == ['<div data-a=""></div>']
    # No error is left pending for a later call.
    assert Token("a", 0, 1, (1, 1)).content == "a"
