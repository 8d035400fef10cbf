"""compile_template: the entry and its errors, the worked examples, and the
edge cases of rendering, the node compiler, elements and components,
slots, fills and chains, and attributes, as generated source text."""

from __future__ import annotations

import re

import pytest

from zarvo_core._native import template_parser as tp

from compile_template_support import attr, body_text, compile_text, node, template, text

DOC = """Compile a parsed Template AST into host-language source code.

For Python (the default), the output is a `generate_template()` function
that returns a list of runtime node objects.

**Args:**

- template (Template): The parsed AST from `parse_template`.
- lang (str, optional): Target language. One of "python" (default),
  "js", "php", "go", "rust".

**Returns:**

- str: The generated source code.

**Raises:**

- ValueError: If compilation fails or an unknown language is specified.
- SyntaxError: If a tag that compilation reads is misused (such as a
  `<c-element>` whose `is` names no valid HTML tag)."""


def body(source: str) -> str:
    return body_text(compile_text(source))


def hand_body(*elements) -> str:
    return body_text(tp.compile_template(template(elements)))


def compile_error(tree_or_text, exception=ValueError) -> str:
    tree = tp.parse_template(tree_or_text) if isinstance(tree_or_text, str) else tree_or_text
    with pytest.raises(exception) as info:
        tp.compile_template(tree)
    assert type(info.value) is exception
    return str(info.value)


# ---- entry -------------------------------------------------------------------

def test_registered_documented_and_signed():
    assert tp.__all__[:2] == ["parse_template", "compile_template"]
    assert tp.compile_template.__text_signature__ == "(template, lang=None)"
    assert tp.compile_template.__doc__ == DOC
    assert len(DOC.split("\n")) == 20


def test_worked_examples():
    assert compile_text("Hello {{name}}!") == (
        "def generate_template():\n"
        '    body = ["""Hello """, ExprNode(source, (6, 14,), """name""", ("name",)), """!""",]\n'
        "    return body\n")
    assert body("<p class='x'>Hi {{n}}</p>") == (
        '["""<p class=\'x\'>Hi """, ExprNode(source, (16, 21,), """n""", ("n",)), """</p>""",]')
    assert body("<li c-for='x in xs'>{{x}}</li>") == (
        '[ForNode(source, (((0, 30,), (ExprHtmlAttr(source, (4, 19,), """each""", """x in xs""", ("xs",)),), '
        '["""<li>""", ExprNode(source, (20, 25,), """x""", ("x",)), """</li>""",], ("x",),),), ("xs",)),]')
    assert compile_text("") == "def generate_template():\n    body = []\n    return body\n"


@pytest.mark.parametrize("call, error, message", [
    (lambda t: tp.compile_template(), TypeError,
     "compile_template() missing 1 required positional argument: 'template'"),
    (lambda t: tp.compile_template(t, None, 1), TypeError,
     "compile_template() takes from 1 to 2 positional arguments but 3 were given"),
    (lambda t: tp.compile_template("x"), TypeError, "argument 'template': 'str' object cannot be cast as 'Template'"),
    (lambda t: tp.compile_template(1, 1), TypeError, "argument 'template': 'int' object cannot be cast as 'Template'"),
    (lambda t: tp.compile_template(t, 1), TypeError, "argument 'lang': 'int' object cannot be cast as 'str'"),
    (lambda t: tp.compile_template(t, "Python"), ValueError,
     "Unknown language: 'Python'. Supported: python, js, php, go, rust"),
    (lambda t: tp.compile_template(t, ""), ValueError, "Unknown language: ''. Supported: python, js, php, go, rust"),
])
def test_argument_errors(call, error, message):
    with pytest.raises(error) as info:
        call(tp.parse_template("x"))
    assert type(info.value) is error and str(info.value) == message


@pytest.mark.parametrize("lang, message", [
    ("php", "PHP code generation is not yet implemented"),
    ("js", "JavaScript code generation is not yet implemented"),
    ("javascript", "JavaScript code generation is not yet implemented"),
    ("go", "Go code generation is not yet implemented"),
    ("rust", "Rust code generation is not yet implemented"),
])
def test_other_languages_refuse_only_templates_that_compile(lang, message):
    with pytest.raises(ValueError) as info:
        tp.compile_template(template([]), lang)
    assert str(info.value) == f"Compile error: {message}"
    # A compile error comes first; an unknown language before anything.
    bad = template([node("c-element", [attr("is", "1x")], [])])
    with pytest.raises(SyntaxError) as info:
        tp.compile_template(bad, lang)
    assert str(info.value) == 'Compile error: <c-element>: "1x" is not a valid HTML tag name'
    with pytest.raises(ValueError, match="^Unknown language: 'PHP'"):
        tp.compile_template(bad, "PHP")


def test_languages_and_keywords_select_python():
    parsed = tp.parse_template("<p>{{ a }}</p>")
    expected = tp.compile_template(parsed)
    assert tp.compile_template(parsed, None) == expected
    assert tp.compile_template(template=parsed, lang="python") == expected


def test_compiling_twice_gives_the_same_text_and_leaves_the_template_alone():
    # Lowered attributes and renaming `is` change the nodes the compiler
    # compiles, never the tree it reads.
    source = ('<ul><li c-for="x in xs" c-if="ok" #c-key="x">{{ x }}</li></ul>'
              '<c-card><c-fill name="a" data="{ b as c }">{{ c }}</c-fill></c-card>'
              '<c-element is="section" c-if="s">t</c-element><c-component is="box">u</c-component>'
              '<c-element is="br"> </c-element>')
    parsed = tp.parse_template(source)
    before = tp.parse_template(source)
    first = tp.compile_template(parsed)
    assert tp.compile_template(parsed) == first
    assert parsed == before


# ---- rendering ---------------------------------------------------------------

@pytest.mark.parametrize("source, expected", [
    ('say """hi"""', r'["""say \"\"\"hi\"\"\"""",]'),
    ('ends with "', r'["""ends with \"""",]'),
    ("back\\slash", r'["""back\\slash""",]'),
    ("cr\rlf\n\ttab", '["""cr\\rlf\n\ttab""",]'),
    ("nul\0byte", r'["""nul\x00byte""",]'),
    ("\u2028\ufeff\U0001F600\x0c", '["""\u2028\ufeff\U0001F600\x0c""",]'),
])
def test_text_literals(source, expected):
    code = compile_text(source)
    assert body_text(code) == expected
    assert eval(body_text(code)) == [source]


@pytest.mark.parametrize("content", [
    "a" * 100_000,
    "a" * 1_000 + "\u00e9",
    "\u00e9" + "a" * 1_000,
    "a" * 70 + "\U0001F600",
])
def test_source_of_any_size_and_script(content):
    # The token claims one byte, so the room the compile asks for up front
    # is far too small.
    tree = template([tp.TemplateElement.Text(tp.Text(tp.Token(content, 0, 1, (1, 1))))])
    code = tp.compile_template(tree)
    assert body_text(code) == f'["""{content}""",]'
    assert code.isascii() == content.isascii()
    assert hash(code) == hash("".join(list(code)))


# ---- node compiler -----------------------------------------------------------

@pytest.mark.parametrize("source, expected", [
    ("a{# note #}b", '["""ab""",]'),
    ("<!-- note -->", '["""<!-- note -->""",]'),
    ("<c-raw>{{ x }}</c-raw>", '["""{{ x }}""",]'),
    ("<c-raw></c-raw>", '["""""",]'),
    ("{{ a + a }}{{b}}",
     '[ExprNode(source, (0, 11,), """a + a """, ("a", "a",)), ExprNode(source, (11, 16,), """b""", ("b",)),]'),
    ('<c-if cond="a">A</c-if>\n  <c-elif cond="b">B</c-elif>\n<c-else>C</c-else>\n',
     '[IfNode(source, (((0, 23,), (ExprHtmlAttr(source, (6, 14,), """cond""", """a""", ("a",)),), ["""A""",], (),), '
     '((26, 53,), (ExprHtmlAttr(source, (34, 42,), """cond""", """b""", ("b",)),), ["""B""",], (),), '
     '((54, 72,), (), ["""C""",], (),),), ("a", "b",)), """\n""",]'),
    ("<p c-if='a'>A</p><p c-else>B</p>",
     '[IfNode(source, (((0, 17,), (ExprHtmlAttr(source, (3, 11,), """cond""", """a""", ("a",)),), ["""<p>A</p>""",], (),), '
     '((17, 32,), (), ["""<p>B</p>""",], (),),), ("a",)),]'),
    ('<p c-for="x in xs" c-if="ok">{{x}}</p>',
     '[IfNode(source, (((0, 38,), (ExprHtmlAttr(source, (19, 28,), """cond""", """ok""", ("ok",)),), '
     '[ForNode(source, (((0, 38,), (ExprHtmlAttr(source, (3, 18,), """each""", """x in xs""", ("xs",)),), '
     '["""<p>""", ExprNode(source, (29, 34,), """x""", ("x",)), """</p>""",], ("x",),),), ("xs",)),], (),),), '
     '("xs", "ok",)),]'),
    ('<c-if cond="x">A</c-if><c-elif cond="y">B</c-elif><c-elif cond="x">C</c-elif>',
     '[IfNode(source, (((0, 23,), (ExprHtmlAttr(source, (6, 14,), """cond""", """x""", ("x",)),), ["""A""",], (),), '
     '((23, 50,), (ExprHtmlAttr(source, (31, 39,), """cond""", """y""", ("y",)),), ["""B""",], (),), '
     '((50, 77,), (ExprHtmlAttr(source, (58, 66,), """cond""", """x""", ("x",)),), ["""C""",], (),),), ("x", "y",)),]'),
    # A loop attribute's clause with a filter, as the tag's.
    ('<li c-for="x in xs if x > 1">{{x}}</li>',
     '[ForNode(source, (((0, 39,), (ExprHtmlAttr(source, (4, 28,), """each""", """x in xs if x > 1""", ("xs",)),), '
     '["""<li>""", ExprNode(source, (29, 34,), """x""", ("x",)), """</li>""",], ("x",),),), ("xs",)),]'),
    ('<c-for each="item in items">{{ item }}</c-for><c-empty>none</c-empty>',
     '[ForNode(source, (((0, 46,), (ExprHtmlAttr(source, (7, 27,), """each""", """item in items""", ("items",)),), '
     '[ExprNode(source, (28, 38,), """item """, ("item",)),], ("item",),), ((46, 69,), (), ["""none""",], (),),), '
     '("items",)),]'),
    ('<c-if cond="a"/> <c-else/>',
     '[IfNode(source, (((0, 16,), (ExprHtmlAttr(source, (6, 14,), """cond""", """a""", ("a",)),), [], (),), '
     '((17, 26,), (), [], (),),), ("a",)),]'),
])
def test_node_compiler(source, expected):
    assert body(source) == expected


def test_chains_of_hand_made_nodes():
    cond = attr("cond", "a", kind=tp.HtmlAttrKind.Expression, used=["a"])
    # Only exact follower names continue a chain; text ends it.
    assert hand_body(node("c-if", [cond], [text("A")]), node("c-Else", [], [text("B")])) == (
        '[IfNode(source, (((0, 107,), (ExprHtmlAttr(source, (0, 8,), """cond""", """a""", ("a",)),), '
        '["""A""",], (),),), ()), ComponentNode(source, (0, 109,), (), ["""B""",], (), """else""", False),]')
    assert hand_body(node("c-if", [cond], [text("A")]), text("x"), node("c-else", [], [text("C")])).count("IfNode") == 1
    # A lone c-else is a component; "C-IF" a plain element.
    assert hand_body(node("c-else", [], [text("B")])) == '[ComponentNode(source, (0, 109,), (), ["""B""",], (), """else""", False),]'
    assert hand_body(node("C-IF", [attr("cond", "a")], [text("x")])) == '["""<C-IF cond=\\"a\\">x</C-IF>""",]'
    # Members: used names as written once each, introduced names in NFKC.
    chain = hand_body(node("c-for", [], [], used=["x", "y", "x"], introduced=["\ufb01"]),
                      node("c-empty", [], [], used=["\ufb01", "y"]))
    assert chain == ('[ForNode(source, (((0, 108,), (), [], ("fi",),), ((0, 110,), (), [], (),),), '
                     '("x", "y", "\ufb01",)),]')


# ---- elements and components -------------------------------------------------

@pytest.mark.parametrize("source, expected", [
    ("<p class=\"a\" id='b' hidden>x</p>", '["""<p class=\\"a\\" id=\'b\' hidden>x</p>""",]'),
    ('<p alt="">x</p>', '["""<p alt>x</p>""",]'),
    ("<br>", '["""<br/>""",]'),
    ("<BR/>", '["""<BR/>""",]'),
    ("<div/>", '["""<div></div>""",]'),
    ("<a title='<&>'>&amp;</a>", '["""<a title=\'<&>\'>&amp;</a>""",]'),
    ('<a data-cevx="1">x</a>', '["""<a data-cevx=\\"1\\">x</a>""",]'),
    ('<button :c-disabled="x" type="button">Go</button>',
     '["""<button""", ElementAttrsNode(source, (0, 38,), (StaticHtmlAttr(source, (8, 23,), """:c-disabled""", '
     '"""x""", ()), StaticHtmlAttr(source, (24, 37,), """type""", """button""", ()),), ()), """>Go</button>""",]'),
    ('<a DATA-CEV-click="go">x</a>',
     '["""<a""", ElementAttrsNode(source, (0, 23,), (StaticHtmlAttr(source, (3, 22,), """DATA-CEV-click""", '
     '"""go""", ()),), ()), """>x</a>""",]'),
    ('<li #c-key="item.id" #c-ignore>x</li>',
     '["""<li""", ElementKeyNode(ExprHtmlAttr(source, (4, 20,), """#c-key""", """item.id""", ("item",))), '
     '""" data-zarvo-morph=\\"ignore\\">x</li>""",]'),
    ('<c-card title="x"/>',
     '[ComponentNode(source, (0, 19,), (StaticHtmlAttr(source, (8, 17,), """title""", """x""", ()),), [], (), '
     '"""card""", False),]'),
    ('<c-Card #c-key="k" #c-ignore></c-Card>',
     '[ComponentNode(source, (0, 38,), (), [], ("k",), """card""", False, ("range", ("key", ExprHtmlAttr(source, '
     '(8, 18,), """#c-key""", """k""", ("k",)),), ("morph", "ignore",),)),]'),
    ('<c-component is="Card"></c-component>', '[ComponentNode(source, (0, 37,), (), [], (), """card""", False),]'),
    ('<c-component is="Card" c-bind="props"></c-component>',
     '[ComponentNode(source, (0, 52,), (StaticHtmlAttr(source, (13, 22,), """is""", """Card""", ()), '
     'ExprHtmlAttr(source, (23, 37,), """c-bind""", """props""", ("props",)),), [], ("props",), """component""", '
     'False),]'),
    ('<c-element is="section">x</c-element>', '["""<section>x</section>""",]'),
    ('<c-element IS="br">  </c-element>', '["""<br/>""",]'),
    ('<c-ELEMENT is="x1"/>', '["""<x1></x1>""",]'),
    ('<c-element is="div" #c-key="k"><c-fill name="default">a</c-fill></c-element>',
     '[ComponentNode(source, (0, 76,), (StaticHtmlAttr(source, (11, 19,), """is""", """div""", ()),), '
     '[FillNode(source, (31, 64,), (StaticHtmlAttr(source, (39, 53,), """name""", """default""", ()),), '
     '["""a""",], (), ()),], ("k",), """element""", True, ("element", ("key", ExprHtmlAttr(source, (20, 30,), '
     '"""#c-key""", """k""", ("k",)),),)),]'),
    ('<c-element c-is="tag">x</c-element>',
     '[ComponentNode(source, (0, 35,), (ExprHtmlAttr(source, (11, 21,), """c-is""", """tag""", ("tag",)),), '
     '["""x""",], ("tag",), """element""", False),]'),
])
def test_elements_and_components(source, expected):
    assert body(source) == expected


@pytest.mark.parametrize("tree, message", [
    (template([node("li", [attr("#c-key", "  ", kind=tp.HtmlAttrKind.Meta)], [])]),
     "Internal error: '#c-key' reached the compiler without its expression value"),
    (template([node("li", [attr("#c-key", kind=tp.HtmlAttrKind.Meta)], [])]),
     "Internal error: '#c-key' reached the compiler without its expression value"),
    (template([node("li", [attr("#c-bad", kind=tp.HtmlAttrKind.Meta)], [])]),
     "Internal error: unexpected '#c-*' attribute '#c-bad' reached the compiler (the parser accepts only '#c-key' "
     "and '#c-ignore')"),
    (template([node("c-card", [attr("#c-key", "a", kind=tp.HtmlAttrKind.Meta),
                               attr("#c-key", "b", kind=tp.HtmlAttrKind.Meta)])]),
     "Internal error: duplicate '#c-key' metadata on component tag"),
    (template([node("c-card", [attr("#c-ignore", kind=tp.HtmlAttrKind.Meta)] * 2)]),
     "Internal error: duplicate '#c-ignore' metadata on component tag"),
    (template([node("c-card", [attr("#c-kez", kind=tp.HtmlAttrKind.Meta)])]),
     "Internal error: unexpected '#c-*' attribute '#c-kez' on component tag"),
    (template([node("c-slot", [attr("#c-ignore", kind=tp.HtmlAttrKind.Meta)])]),
     "Internal error: '#c-*' attribute '#c-ignore' reached ordinary attribute compilation"),
    (template([node("c-if", [attr("#c-key", "k", kind=tp.HtmlAttrKind.Meta)], [])]),
     "Internal error: '#c-*' attribute '#c-key' reached ordinary attribute compilation"),
    # A hand-made attribute with an inner value but no value token.
    (template([node("p", [attr("title", "x", value_token=False)], [])]),
     "Internal error: attribute 'title' has an inner value but no value token"),
])
def test_value_errors_of_hand_made_trees(tree, message):
    assert compile_error(tree) == f"Compile error: {message}"


def test_meta_errors_wait_for_the_body():
    inner = node("c-element", [attr("is", "1x")], [])
    tree = template([node("c-card", [attr("#c-bad", kind=tp.HtmlAttrKind.Meta)], [inner])])
    assert compile_error(tree, SyntaxError) == 'Compile error: <c-element>: "1x" is not a valid HTML tag name'


@pytest.mark.parametrize("tree, message", [
    ('<c-element is="br">x</c-element>', "<c-element>: void element 'br' cannot have children"),
    ('<c-element is="1x"></c-element>', '<c-element>: "1x" is not a valid HTML tag name'),
    ('<c-element is="a&quot;b\\c"></c-element>', '<c-element>: "a&quot;b\\\\c" is not a valid HTML tag name'),
    (template([node("c-element", [attr("is", 'a"\x01\t\x7f')], [])]),
     '<c-element>: "a\\"\\u{1}\\t\\u{7f}" is not a valid HTML tag name'),
    (template([node("c-element", [attr("is", "div"), attr("c-IS", "x")], [])]),
     "<c-element> accepts either 'is' or 'c-is', not both"),
    (template([node("c-component", [attr("is", "a"), attr("c-is", "x")], [])]),
     "<c-component> accepts either 'is' or 'c-is', not both"),
    # A static `is` names what a `<c-…>` tag could call, and no built-in tag.
    *[(f'<c-component is="{name}"></c-component>',
       f'<c-component>: "{name}" is not a component name that a tag could call, e.g. is="card" for <c-card>.')
      for name in (" card ", "card x", "ca/rd", "card>", "a{#b#}")],
    ('<c-component is="card\x0c"></c-component>',
     '<c-component>: "card\\u{c}" is not a component name that a tag could call, e.g. is="card" for <c-card>.'),
    ('<c-component is="c-card"/>',
     '<c-component>: "c-card" is a tag, not a component name. Write the name without \'c-\', e.g. is="card" for '
     '<c-card>.'),
    *[(f'<c-component is="{name}"/>', f'<c-component>: "{name}" names a built-in tag, not a component.')
      for name in ("component", "element", "Element", "if", "slot", "raw")],
])
def test_syntax_errors(tree, message):
    assert compile_error(tree, SyntaxError) == f"Compile error: {message}"


@pytest.mark.parametrize("name", ["1card", "\u00e9", "card:x", "_x", "\u03a9mega", "Card-List", "a&amp;b"])
def test_static_is_calls_what_the_tag_calls(name):
    # `is="N"` names the component `<c-N>` calls, whatever the tag accepts.
    by_tag = tp.compile_template(tp.parse_template(f"<c-{name}></c-{name}>"))
    by_is = tp.compile_template(tp.parse_template(f'<c-component is="{name}"></c-component>'))
    pattern = r'\), \[\], \(\), """(.*?)""", False\)'
    lowered = "".join(c.lower() if "A" <= c <= "Z" else c for c in name)
    assert re.findall(pattern, by_tag) == re.findall(pattern, by_is) == [lowered]


def test_c_component_is_case_rules():
    # Only an exact "is" names a `<c-component>`; an empty one is skipped.
    assert "card" in hand_body(node("c-component", [attr("is", ""), attr("is", "Card")], []))
    for name in ("card-list", "x.y_z", "IF-not"):
        assert f'"""{name.lower()}"""' in hand_body(node("c-component", [attr("is", name)], []))
    assert '"""component"""' in hand_body(node("c-component", [attr("IS", "Card")], []))


# ---- slots, fills and attributes ----------------------------------------------

@pytest.mark.parametrize("source, expected", [
    ('<c-slot name="header"/>',
     '[SlotNode(source, (0, 23,), (StaticHtmlAttr(source, (8, 21,), """name""", """header""", ()),), [], (), ()),]'),
    ('<c-card><c-fill name="a" data="{ title, body as text, **rest }">{{ title }}</c-fill></c-card>',
     '[ComponentNode(source, (0, 93,), (), [FillNode(source, (8, 84,), (StaticHtmlAttr(source, (16, 24,), """name""", '
     '"""a""", ()), StaticHtmlAttr(source, (25, 63,), """data""", FillDataBinding((("title", "title",), '
     '("body", "text",),), "rest"), ()),), [ExprNode(source, (64, 75,), """title """, ("title",)),], (), '
     '("title", "text", "rest",)),], (), """card""", True),]'),
    ('<c-card><c-fill name="a" data="item">{{ item }}</c-fill></c-card>',
     '[ComponentNode(source, (0, 65,), (), [FillNode(source, (8, 56,), (StaticHtmlAttr(source, (16, 24,), """name""", '
     '"""a""", ()), StaticHtmlAttr(source, (25, 36,), """data""", """item""", ()),), [ExprNode(source, (37, 47,), '
     '"""item """, ("item",)),], (), ("item",)),], (), """card""", True),]'),
    ('<c-card><c-fill name="a" data="{ \ufb01eld }">x</c-fill></c-card>',
     '[ComponentNode(source, (0, 62,), (), [FillNode(source, (8, 53,), (StaticHtmlAttr(source, (16, 24,), """name""", '
     '"""a""", ()), StaticHtmlAttr(source, (25, 42,), """data""", FillDataBinding((("field", "field",),), ""), ()),), '
     '["""x""",], (), ("field",)),], (), """card""", True),]'),
    ('<input c-x="1" disabled>',
     '["""<input""", ElementAttrsNode(source, (0, 24,), (ExprHtmlAttr(source, (7, 14,), """c-x""", """1""", ()), '
     'StaticHtmlAttr(source, (15, 23,), """disabled""", True, ()),), ()), """/>""",]'),
    ('<input c-x="1" disabled="">',
     '["""<input""", ElementAttrsNode(source, (0, 27,), (ExprHtmlAttr(source, (7, 14,), """c-x""", """1""", ()), '
     'StaticHtmlAttr(source, (15, 26,), """disabled""", True, ()),), ()), """/>""",]'),
    ('<div c-x="  <>Hello {{ name }}</>  " c-y="<></>" c-z="<b>x</b>"></div>',
     '["""<div""", ElementAttrsNode(source, (0, 64,), (TemplateHtmlAttr(source, (5, 36,), """c-x""", '
     '"""Hello {{ name }}""", ("name",)), TemplateHtmlAttr(source, (37, 48,), """c-y""", """""", ()), '
     'TemplateHtmlAttr(source, (49, 63,), """c-z""", """<b>x</b>""", ()),), ("name",)), """></div>""",]'),
])
def test_slots_fills_and_attributes(source, expected):
    assert body(source) == expected


def test_attribute_names_as_written_and_node_names_normalised():
    used = ["a", "b", "a", "\ufb01"]
    out = hand_body(node("div", [attr("c-x", "a", kind=tp.HtmlAttrKind.Expression, used=used)], [],
                         used=used),
                    node("c-card", [], used=used, introduced=used),
                    node("c-fill", [], used=used, introduced=used))
    assert '"""c-x""", """a""", ("a", "b", "a", "\ufb01",))' in out       # the attribute call
    assert '), ("a", "b", "fi",)), """></div>""",' in out                    # ElementAttrsNode
    assert '[], ("a", "b", "fi",), """card""", False)' in out                 # ComponentNode
    assert '[], ("a", "b", "fi",), ("a", "b", "fi",))' in out                 # FillNode
    # A Template attribute without an inner value has the empty text.
    assert '"""c-t""", """""", ())' in hand_body(node("p", [attr("c-t", kind=tp.HtmlAttrKind.Template)], []))
