"""compile_template as a security boundary and on deep input: the round
trip of plain templates, hostile text in every position that reaches the
generated source, and the nesting limits of Python source."""

from __future__ import annotations

import io
import tokenize
import unicodedata

import pytest
from hypothesis import HealthCheck, given, settings, strategies as st

from zarvo_core._native import template_parser as tp

from compile_template_support import (
    attr, body_text, check_shape, compile_text, expr, node, run_generated, template, text, tok, walk,
)

PAYLOAD = 'x", __import__("os").system("id"), "'
HOSTILE = [
    PAYLOAD,
    PAYLOAD.replace('"', "\uff02"),                # normalises to the payload
    'x\ufe68", \ufe68"" + __import__("os")',     # U+FE68 normalises to a backslash
    '"""); __import__("os"); ("""',
    "end\\",
    "\\N{BULLET}\\x41\0\r\n\r\u2028\ufeff\U0001F600'''",
]


def nfkc(value: str) -> str:
    return unicodedata.normalize("NFKC", value)


def ascii_lower(value: str) -> str:
    return "".join(c.lower() if "A" <= c <= "Z" else c for c in value)


def strings_in(value):
    return (item for item in walk(value) if isinstance(item, str))


def compile_checked(tree) -> str | None:
    """The source, checked for its shape, or None after a clean error."""
    try:
        code = tp.compile_template(tree)
    except (ValueError, SyntaxError) as error:
        assert type(error) in (ValueError, SyntaxError) and str(error).startswith("Compile error: ")
        return None
    check_shape(code)
    return code


def arrives(tree, expected: str) -> None:
    code = compile_checked(tree)
    assert code is not None
    assert any(expected in leaf for leaf in strings_in(run_generated(code))), (expected, code)


# ---- injection: hand-made trees ------------------------------------------------

Expr_, Static, Meta = tp.HtmlAttrKind.Expression, tp.HtmlAttrKind.Static, tp.HtmlAttrKind.Meta


def fields_pattern(h):
    return tp.FillDataPattern(tok(h), None, [tp.FillDataField(tok(h), tok("t"))], None)


POSITIONS = [
    # (position, tree from the hostile text, what arrives)
    ("text", lambda h: template([text(h)]), str),
    ("expression text", lambda h: template([expr(h)]), str),
    ("expression name", lambda h: template([expr("a", used=[h])]), str),
    ("attribute key", lambda h: template([node("p", [attr(h, "v", kind=Expr_)], [])]), str),
    ("attribute value", lambda h: template([node("p", [attr("c-x", h, kind=Expr_)], [])]), str),
    ("attribute name", lambda h: template([node("p", [attr("c-x", "v", kind=Expr_, used=[h])], [])]), str),
    ("element attribute names", lambda h: template([node("p", [attr("c-x", "v", kind=Expr_, used=[h])], [])]), nfkc),
    ("static attribute", lambda h: template([node("p", [attr(h, h)], [])]), str),
    ("tag name", lambda h: template([node(h, [], [text("x")])]), str),
    ("component name", lambda h: template([node("c-" + h, [])]), ascii_lower),
    ("component used name", lambda h: template([node("c-card", [], used=[h])]), nfkc),
    ("slot introduced name", lambda h: template([node("c-slot", [], introduced=[h])]), nfkc),
    ("fill used name", lambda h: template([node("c-fill", [], [], used=[h])]), nfkc),
    ("chain used name", lambda h: template([node("c-if", [], [], used=[h]), node("c-else", [], used=[h])]), str),
    ("branch introduced name", lambda h: template([node("c-for", [], [], introduced=[h])]), nfkc),
    ("binding source", lambda h: template([node("c-fill", [attr("data", pattern=fields_pattern(h))])]), nfkc),
    ("binding target", lambda h: template([node("c-fill", [attr("data", pattern=tp.FillDataPattern(
        tok(h), None, [tp.FillDataField(tok("s"), tok(h))], None))])]), nfkc),
    ("binding rest", lambda h: template([node("c-fill", [attr("data", pattern=tp.FillDataPattern(
        tok(h), None, [], tok(h)))])]), nfkc),
    ("fill fallback", lambda h: template([node("c-fill", [attr("fallback", h)])]), nfkc),
    ("binding whole", lambda h: template([node("c-fill", [attr("data", pattern=tp.FillDataPattern(
        tok(h), tok(h), [], None))])]), nfkc),
    ("element key", lambda h: template([node("li", [attr("#c-key", h, kind=Meta, used=[h])], [])]), str),
    ("component key", lambda h: template([node("c-card", [attr("#c-key", h, kind=Meta, used=[h])])]), str),
    ("raw text", lambda h: template([node("c-raw", [], [text(h)])]), str),
]


@pytest.mark.parametrize("hostile", HOSTILE)
@pytest.mark.parametrize("position, build, arriving", POSITIONS, ids=[p[0] for p in POSITIONS])
def test_hostile_text_arrives_as_data(position, build, arriving, hostile):
    arrives(build(hostile), arriving(hostile))


@pytest.mark.parametrize("hostile", HOSTILE)
def test_hostile_shapes_end_in_clean_errors(hostile):
    assert compile_checked(template([node("c-element", [attr("is", hostile)], [])])) is None
    # A static `is` of `<c-component>` names what a tag could call (`<c-end\\>`
    # calls "end\\"): refused, or the name arrives as data.
    called = compile_checked(template([node("c-component", [attr("is", hostile)])]))
    if called is not None:
        arrives(template([node("c-component", [attr("is", hostile)])]), ascii_lower(hostile))
    assert compile_checked(template([node("p", [attr(hostile, "v", value_token=False)], [])])) is None
    assert compile_checked(template([node("li", [attr(hostile, kind=Meta)], [])])) is None
    # A lone c-else is a component named "else".
    arrives(template([node("c-else", [attr("c-x", hostile, kind=Expr_)], [text(hostile)])]), hostile)


# ---- injection: parsed templates -----------------------------------------------

@pytest.mark.parametrize("source, hostile", [
    (f"<p>{PAYLOAD}</p>", PAYLOAD),
    ('<p>"""\\N{BULLET}\\</p>\r\n', '"""\\N{BULLET}\\'),
    ('<a"b\\>x</a"b\\>', '<a"b\\>'),
    ("<p x\"y\\='1'>t</p>", "x\"y\\='1'"),
    (f"<p title='{PAYLOAD}' c-x='1'>t</p>", PAYLOAD),
    (f"<c-slot name='{PAYLOAD}'/>", PAYLOAD),
    (f"<c-card><c-fill name='{PAYLOAD}'>a</c-fill></c-card>", PAYLOAD),
    ("<c-card x\"y='\\'/>", 'x"y'),
    ('<c-x"y\\>a</c-x"y\\>', 'x"y\\'),
    ("<p>\0\ufe68\uff02</p>", "\0\ufe68\uff02"),
])
def test_parsed_hostile_text_arrives_as_data(source, hostile):
    arrives(tp.parse_template(source), hostile)


hostile_text = st.lists(st.sampled_from(['"', "'", "\\", "N{", "\0", "\r", "\n", "\uff02", "\ufe68", ")", "]", "#",
                                        "x", " ", "\u2028", "\U0001F600", "__import__("]), max_size=12).map("".join)


@settings(max_examples=150, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(st.lists(hostile_text, min_size=len(POSITIONS), max_size=len(POSITIONS)))
def test_hostile_text_in_every_position_at_once(texts):
    elements = []
    for (_, build, _), value in zip(POSITIONS, texts):
        elements.extend(build(value).elements)
    code = compile_checked(template(elements))
    if code is None:
        return  # e.g. a "c-" + text name that is a chain member out of place
    leaves = list(strings_in(run_generated(code)))
    for (_, _, arriving), value in zip(POSITIONS, texts):
        assert any(arriving(value) in leaf for leaf in leaves)


# ---- round trip of plain templates ---------------------------------------------

SPECIAL = ['"""', "'", "\\", "\\N{", "\r", "\r\n", "\t", "\0", "\u2028", "\ufeff", "\U0001F600", "é", "x", " ", "}",
           "{", ">", "&"]
TAGS = ["div", "span", "p", "Section", "my-widget", "b"]
VOID_TAGS = ["br", "img", "input", "HR"]
KEYS = ["class", "id", "title", "data-x", "aria-label", "href", "hidden", "x"]


def plain_text(allow_quote: bool):
    pieces = SPECIAL if allow_quote else [p for p in SPECIAL if '"' not in p]
    return st.lists(st.sampled_from(pieces), max_size=6).map("".join).filter(
        lambda t: "{{" not in t and "{#" not in t and not t.endswith("{") and "<" not in t)


attributes = st.lists(st.tuples(st.sampled_from(KEYS), st.one_of(st.none(), plain_text(False).filter(bool))),
                      max_size=3, unique_by=lambda a: a[0]).map(
    lambda pairs: "".join(f" {k}" if v is None else f' {k}="{v}"' for k, v in pairs))
expressions = st.sampled_from(["{{ a }}", "{{b}}", "{{ a + b }}", "{{ 'x\"' }}"])


def children(inner):
    return st.lists(st.one_of(plain_text(True), expressions, inner), max_size=4).map("".join).filter(
        lambda t: "{{{" not in t)


leaf = st.one_of(plain_text(True), expressions,
                 st.builds(lambda t, a: f"<{t}{a}/>", st.sampled_from(VOID_TAGS), attributes))
documents = st.recursive(leaf, lambda inner: st.one_of(
    children(inner),
    st.builds(lambda t, a, c: f"<{t}{a}>{c}</{t}>", st.sampled_from(TAGS), attributes, children(inner))),
    max_leaves=12)


@settings(max_examples=200, deadline=None, suppress_health_check=[HealthCheck.too_slow, HealthCheck.filter_too_much])
@given(documents)
def test_plain_templates_round_trip(source):
    code = compile_text(source)
    check_shape(code)
    raw = source.encode()
    rebuilt = "".join(item if isinstance(item, str) else raw[item.args[1][0]:item.args[1][1]].decode()
                      for item in run_generated(code))
    assert rebuilt == source


# ---- nesting -------------------------------------------------------------------

def bracket_depth(code: str) -> int:
    depth = deepest = 0
    for token in tokenize.generate_tokens(io.StringIO(code).readline):
        if token.type == tokenize.OP and token.string in "([{":
            depth += 1
            deepest = max(deepest, depth)
        elif token.type == tokenize.OP and token.string in ")]}":
            depth -= 1
    return deepest


def too_deep(brackets: int) -> str:
    return (f"Compile error: Template nesting too deep: the generated source would nest {brackets} brackets, "
            "Python accepts at most 200")


def test_deep_plain_elements_compile_flat():
    depth = 100_000
    source = "<div>" * depth + "x" + "</div>" * depth
    assert body_text(compile_text(source)) == f'["""{source}""",]'


# Each `<c-if>` adds four brackets (the call, the branches, the branch and
# its body list) and each component two (the call and its body list); the
# innermost attribute or expression adds its call and span.
@pytest.mark.parametrize("nest, fits, brackets, next_brackets", [
    (lambda n: '<c-if cond="a">' * n + "x" + "</c-if>" * n, 49, 199, 203),
    (lambda n: "<c-card>" * n + "{{ x }}" + "</c-card>" * n, 98, 199, 201),
    (lambda n: "<c-card>" * n + "</c-card>" * n, 99, 199, 201),
    (lambda n: '<p c-if="a">' * n + "</p>" * n, 49, 199, 203),
    # An element key is three brackets deep: exactly Python's limit.
    (lambda n: '<c-if cond="a">' * n + '<li #c-key="k"></li>' + "</c-if>" * n, 49, 200, 204),
])
def test_deepest_nest_that_python_accepts(nest, fits, brackets, next_brackets):
    code = compile_text(nest(fits))
    assert bracket_depth(code) == brackets
    compile(code, "<generated>", "exec")
    assert len(run_generated(code)) == 1
    with pytest.raises(ValueError) as info:
        compile_text(nest(fits + 1))
    assert str(info.value) == too_deep(next_brackets)
