"""format_template over generated templates: it succeeds or refuses on
purpose, its output is a fixed point, and an oracle of its own (the parsed
trees and CPython's `ast`) finds the same markup, texts, comments and Python
meaning before and after."""

from __future__ import annotations

import ast
from collections import Counter

from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

from zarvo_core import template_formatter, template_parser

from template_tokens import is_expr, is_text, node_of

# ---- generated templates ----------------------------------------------------------

NEWLINES = st.sampled_from(["\n", "\r\n"])
WORDS = st.sampled_from(["a", "text", "caf\u00e9", "x y", "\U0001f600"])
# Python terms that may stand in a double-quoted attribute.
ATTRIBUTE_TERMS = st.sampled_from([
    "a+b", "f(x,y)", "lambda x:x+1", "[i*2 for i in items if i]", "f'{a}-{b!r}'", "g('''one\n    two''', 1)",
    "0XFF + .5", "U'x'", "{'k':v}", "x if y else z", "not  a", "d[1:2]", "(a,)", "f(\n  a,\n  b  # note\n)",
])
TERMS = st.one_of(ATTRIBUTE_TERMS, st.sampled_from([
    '"""one\n    two"""', 'f"""a\n  {b}\n c"""', '"a\\\n  b"', 'h(a)  # trailing\n', "# first\nvalue",
]))
JOINTS = st.sampled_from([" + ", "+", "\n  + ", " and "])


@st.composite
def python(draw, terms=TERMS):
    parts = draw(st.lists(terms, min_size=1, max_size=3))
    out = parts[0]
    for part in parts[1:]:
        # A comment ends its line: the next operand starts on a new one.
        out += ("\n" if "#" in out.rsplit("\n", 1)[-1] else "") + draw(JOINTS) + part
    return out + draw(st.sampled_from(["", "", " # end\n", "\n"]))


@st.composite
def attributes(draw):
    out = []
    for kind in draw(st.lists(st.integers(0, 4), max_size=3, unique=True)):
        if kind == 0:
            out.append(f'class="{draw(WORDS)}"')
        elif kind == 1:
            out.append(f'c-value="{draw(python(ATTRIBUTE_TERMS))}"')
        elif kind == 2:
            out.append(f'#c-key="item . {draw(st.sampled_from(["id", "key"]))}"')
        elif kind == 3:
            out.append(draw(st.sampled_from(['c-for="x  in  xs"', "c-for=\"x in '''a\n    b'''.split()\""])))
        else:
            out.append("disabled")
    return "".join(draw(st.sampled_from([" ", "\n    "])) + a for a in out)


@st.composite
def leaf(draw):
    return draw(st.one_of(
        WORDS,
        python().map(lambda e: "{{ " + e + " }}"),
        st.sampled_from(["{# c #}", "<!-- h -->", "<pre>  keep\n me</pre>", "<br>", "{# fmt: skip #}",
                         "{# fmt: off #}<b   >x</b>{# fmt: on #}",
                         '<c-card><c-fill name="x" data="{ a,  b as c, **r }">y</c-fill></c-card>',
                         '<c-for each="x  in  items">{{x}}</c-for>']),
    ))


def element(children):
    @st.composite
    def build(draw):
        name = draw(st.sampled_from(["div", "p", "ul", "li", "span", "b", "my-card"]))
        body = "".join(draw(st.sampled_from(["", " ", "\n  "])) + c for c in draw(st.lists(children, max_size=3)))
        return f"<{name}{draw(attributes())}>{body}</{name}>"
    return build()


TEMPLATES = st.tuples(
    st.lists(st.recursive(leaf(), element, max_leaves=6), min_size=1, max_size=4), NEWLINES,
).map(lambda t: "\n".join(t[0]).replace("\n", t[1]))

# ---- the oracle -------------------------------------------------------------------


def python_meaning(text):
    tree = ast.parse("(" + text + "\n)", mode="eval")
    for node in ast.walk(tree):
        if isinstance(node, ast.Constant):
            node.kind = None  # the `u` prefix goes
    return ast.dump(tree)


def outline(source):
    """Names, attributes, texts, comments and Python meaning, in order."""
    out = []
    pending = [template_parser.parse_template(source)]
    while pending:
        tree = pending.pop()
        if isinstance(tree, tuple):
            out.append(tree)
            continue
        for comment in tree.comments:
            text = comment.token.content
            out.append(("comment", text[1:].strip() if text.startswith("#") else text))
        later = []
        for element in tree.elements:
            item = node_of(element)
            if is_text(element):
                if item.token.content.strip():
                    out.append(("text", item.token.content.strip()))
            elif is_expr(element):
                out.append(("expr", python_meaning(item.value.content)))
            else:
                tag = item.start_tag
                out.append(("node", tag.name.content))
                for attr in tag.attrs:
                    value = attr.inner_value.content if attr.inner_value else None
                    key = attr.key.content.lower()
                    if value is not None and (key == "c-for" or (tag.name.content == "c-for" and key == "each")):
                        value = python_meaning("None for " + value)
                    elif value is not None and (int(attr.kind) == int(template_parser.HtmlAttrKind.Expression)
                                                or key == "#c-key"):
                        value = python_meaning(value)
                    elif attr.fill_data_pattern is not None:
                        pattern = attr.fill_data_pattern
                        value = [(f.source.content, f.target.content) for f in pattern.fields]
                    out.append(("attr", attr.key.content, int(attr.kind), attr.quote_char, value))
                if isinstance(item, template_parser.Node.WithBody):
                    later.append(item.body)
                    later.append(("end", item.end_tag.name.content))
        pending.extend(reversed(later))
    return out


DELIBERATE = (
    "zarvo.format.suppression",
    "zarvo.format.unsupported",
)
refusals: Counter[tuple[str, str]] = Counter()


@settings(max_examples=60, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(TEMPLATES)
def test_format_is_idempotent_and_keeps_the_template(source):
    try:
        template_parser.parse_template(source)
    except (ValueError, SyntaxError):
        return
    try:
        formatted = template_formatter.format_template(source)
    except template_formatter.TemplateFormatError as error:
        assert error.code in DELIBERATE, (source, error.code, error.message)
        refusals[(error.code, error.message.split(": ")[0])] += 1
        return
    assert template_formatter.format_template(formatted) == formatted
    assert outline(formatted) == outline(source)


def teardown_module():
    for (code, message), count in sorted(refusals.items()):
        print(f"deliberate refusal x{count}: {code}: {message}")
