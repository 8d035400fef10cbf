"""The host runtime of docs/templates.md ("A worked component, from source to
HTML") renders every template of the docs and of the parser's tests that the
parser accepts: the HTML it gives parses, and no start tag carries an
attribute twice.

Every expression is compiled by the sandbox but not run: its value is a
stand-in (`Anything`), so an expression that does not compile (as a loop
clause pasted wrongly into the runtime's comprehension would not) fails the
render. Every component is a stock one that offers the slots its caller fills
by a static name."""

from __future__ import annotations

import ast
import re
import sys
import types
from html.parser import HTMLParser
from pathlib import Path

import pytest

from test_docs_examples import PAGES, ROOT, python_blocks, run_page, split_block
from zarvo_core import sandbox, template_parser

TESTS = Path(__file__).resolve().parent
PARSER_TESTS = sorted([*TESTS.glob("test_parse_template*.py"), *TESTS.glob("test_template_validation*.py"),
                       *TESTS.glob("test_compile_template*.py"), TESTS / "template_validation_cases.py"])
CORPUS = sorted((ROOT / "tests" / "template_corpus").glob("*.html"))


def docs_runtime() -> dict:
    """The namespace the page's plain code makes: its setup and its runtime."""
    module = types.ModuleType("docs_templates_runtime")
    sys.modules[module.__name__] = module
    try:
        for block in python_blocks((ROOT / "docs" / "templates.md").read_text(encoding="utf-8")):
            plain, _, _ = split_block(block.text)
            exec(compile(plain, "templates.md", "exec"), module.__dict__)
    finally:
        del sys.modules[module.__name__]
    return module.__dict__


RUNTIME = docs_runtime()


class Anything(dict):
    """A value for every expression: an attribute, an item or a call of it
    gives it back, it iterates as two of itself, and as a mapping (a
    `c-bind`) it holds one item, "is" (a `<c-component>` or `<c-element>`
    spread names its component or its tag)."""

    def __getattr__(self, name):
        return self

    def __getitem__(self, key):
        return self

    def __call__(self, *args, **kwargs):
        return self

    def __iter__(self):
        return iter((self, self))

    def __bool__(self):
        return True

    def __str__(self):
        return "any"

    def __hash__(self):
        return 0


ANY = Anything({"is": "any"})
SANDBOX = sandbox.Sandbox()


class StandIns:
    """An evaluator that compiles every expression it is given through the
    sandbox (the runtime's own among them) and gives a stand-in for each: the
    templates' expressions are not run (some are meant to exhaust memory)."""

    def evaluate(self, expression, variables):
        SANDBOX.compile(expression)
        return ANY


class StockComponents(dict):
    """A component for every name: a default slot and one slot per static fill
    name of the caller, each handing its fill a `row`."""

    def __init__(self, caller: str):
        super().__init__()
        names = [name for name in dict.fromkeys(re.findall(r'<c-fill\b[^>]*?\bname="([\w-]+)"', caller))
                 if name != "default"]
        self.text = ('<div class="stock">' + "".join(f'<c-slot name="{name}" c-row="row"></c-slot>' for name in names)
                     + "<c-slot></c-slot></div>")

    def __missing__(self, name):
        return self.setdefault(name, RUNTIME["load"](self.text))


class StartTags(HTMLParser):
    """Every start tag whose attribute names repeat."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.repeated = []

    def handle_starttag(self, tag, attrs):
        names = [name for name, _ in attrs]
        if len(names) != len(set(names)):
            self.repeated.append(self.get_starttag_text())


def render(text: str) -> str:
    variables = {token.content: ANY for token in template_parser.parse_template(text).used_variables}
    scope = RUNTIME["Scope"](variables, StockComponents(text), evaluator=StandIns())
    return RUNTIME["render"](RUNTIME["load"](text), scope)


def accepted(texts) -> list[str]:
    kept = []
    for text in dict.fromkeys(texts):
        try:
            template_parser.parse_template(text)
            template_parser.compile_template(template_parser.parse_template(text))
        except (SyntaxError, ValueError):
            continue
        kept.append(text)
    return kept


def docs_templates() -> list[str]:
    parsed: list[str] = []
    parse = template_parser.parse_template

    def recording(input, *args, **kwargs):
        parsed.append(input)
        return parse(input, *args, **kwargs)

    template_parser.parse_template = recording
    try:
        for page in PAGES:
            run_page(page, page.read_text(encoding="utf-8"))
    finally:
        template_parser.parse_template = parse
    return accepted(parsed)


def parser_test_templates() -> list[str]:
    """The string constants of the parser's tests and the corpus templates."""
    texts = [path.read_text(encoding="utf-8") for path in CORPUS]
    for path in PARSER_TESTS:
        for node in ast.walk(ast.parse(path.read_text(encoding="utf-8"))):
            if isinstance(node, ast.Constant) and isinstance(node.value, str) and re.search("<|{{", node.value):
                texts.append(node.value)
    return accepted(texts)


# The sandbox evaluates no comprehension with a starred target, and the
# runtime evaluates a loop as one (the docs say so).
STARRED_TARGET = "Unsupported target type in comprehension: Starred"


def assert_renders(templates: list[str]):
    failures = []
    for text in templates:
        try:
            output = render(text)
        except Exception as error:
            if STARRED_TARGET in str(error) and re.search(r'(each|c-for)="[^"]*\*\w+[^"]* in ', text):
                continue
            failures.append(f"{text!r}: {type(error).__name__}: {error}")  # refused what the parser accepts
            continue
        tags = StartTags()
        tags.feed(output)
        tags.close()
        failures += [f"{text!r}: repeated attribute in {tag!r}" for tag in tags.repeated]
    assert not failures, "\n".join(failures)


def test_every_template_of_the_docs_renders():
    templates = docs_templates()
    assert len(templates) > 20
    assert_renders(templates)


def test_every_template_of_the_parser_tests_renders():
    templates = parser_test_templates()
    assert len(templates) > 200
    assert_renders(templates)


@pytest.mark.parametrize("text, variables, html", [
    # Static attribute text is HTML already.
    ('<a href="?x=1&amp;y=2" c-title="t">x</a>', {"t": "a&b"}, '<a href="?x=1&amp;y=2" title="a&amp;b">x</a>'),
    ("<a title='say \"hi\"' c-id=\"n\">x</a>", {"n": 1}, '<a title="say &quot;hi&quot;" id="1">x</a>'),
    # A static and a computed class or style make one attribute.
    ('<p class="a" c-class="b" style="color: red" c-style="s">x</p>', {"b": "B", "s": "margin: 0"},
     '<p class="a B" style="color: red; margin: 0">x</p>'),
    ('<p class="a" c-class="b">x</p>', {"b": None}, '<p class="a">x</p>'),
    # The same on <c-element>, whether its tag is static or computed.
    ('<c-element is="p" class="a" c-class="b" style="color: red" c-style="s">x</c-element>',
     {"b": "B", "s": "margin: 0"}, '<p class="a B" style="color: red; margin: 0">x</p>'),
    ('<c-element c-is="t" class="a" c-class="b" style="color: red" c-style="s">x</c-element>',
     {"t": "p", "b": "B", "s": "margin: 0"}, '<p class="a B" style="color: red; margin: 0">x</p>'),
    ('<c-element c-bind="m" class="a" c-is="t">x</c-element>', {"m": {"is": "b", "class": "B"}, "t": "i"},
     '<i class="B a">x</i>'),
    # A template-valued attribute's output is HTML written as attribute text:
    # decoded, the value is the nested template's HTML, its escaping kept.
    ('<p c-label="<b c-title=\'x\'>q</b>">y</p>', {"x": '" onmouseover="alert(1)'},
     '<p label="&lt;b title=&quot;&amp;quot; onmouseover=&amp;quot;alert(1)&quot;&gt;q&lt;/b&gt;">y</p>'),
    ('<p c-label="<>a &amp; {{ x }}</>">y</p>', {"x": "<&>"}, '<p label="a &amp;amp; &amp;lt;&amp;amp;&amp;gt;">y</p>'),
    # `#c-ignore` on every <c-element>, whether its tag is static or computed.
    ('<c-element is="div" #c-ignore>x</c-element>', {}, '<div data-zarvo-morph="ignore">x</div>'),
    ('<c-element c-is="t" #c-ignore class="a">x</c-element>', {"t": "div"},
     '<div class="a" data-zarvo-morph="ignore">x</div>'),
    ('<c-element is="div" c-bind="m" #c-ignore #c-key="k">x</c-element>', {"m": {}, "k": 1},
     '<div data-zarvo-morph="ignore">x</div>'),
    # A loop clause may end with a comment.
    ('<ul><li c-for="x in xs # the rows">{{ x }}</li></ul>', {"xs": [1, 2]}, "<ul><li>1</li><li>2</li></ul>"),
    ('<c-for each="x in xs  # note">{{ x }}</c-for>', {"xs": "ab"}, "ab"),
])
def test_shapes(text, variables, html):
    scope = RUNTIME["Scope"](variables, {})
    assert RUNTIME["render"](RUNTIME["load"](text), scope) == html


def test_fill_named_by_a_spread_or_an_expression():
    components = {"box": RUNTIME["load"]('<b><c-slot name="head">-</c-slot></b><i><c-slot>.</c-slot></i>')}
    for fill in ('<c-fill c-bind="spread">H</c-fill>', '<c-fill name="x" c-bind="spread">H</c-fill>',
                 '<c-fill c-name="which">H</c-fill>'):
        scope = RUNTIME["Scope"]({"spread": {"name": "head"}, "which": "head"}, components)
        assert RUNTIME["render"](RUNTIME["load"](f"<c-box>{fill}</c-box>"), scope) == "<b>H</b><i>.</i>", fill


def test_fills_inside_control_flow():
    components = {"box": RUNTIME["load"]('<b><c-slot name="a">-</c-slot></b><i><c-slot name="b">-</c-slot></i>')}
    text = ('<c-box><c-if cond="on"><c-fill name="a">A</c-fill></c-if>'
            '<c-for each="n in names"><c-fill c-name="n">{{ n }}!</c-fill></c-for></c-box>')
    for on, names, html in [(True, ["b"], "<b>A</b><i>b!</i>"), (False, [], "<b>-</b><i>-</i>")]:
        scope = RUNTIME["Scope"]({"on": on, "names": names}, components)
        assert RUNTIME["render"](RUNTIME["load"](text), scope) == html


@pytest.mark.parametrize("data, read", [("{\ufb01le}", "\ufb01le"), ("{file}", "file"), ("{\ufb01le as f}", "f")])
def test_fill_data_fields_read_in_nfkc(data, read):
    # A ligature in a field reads the slot's field its NFKC form names.
    components = {"box": RUNTIME["load"]('<b><c-slot name="a" c-file="n">-</c-slot></b>')}
    text = f'<c-box c-n="r"><c-fill name="a" data="{data}">[{{{{ {read} }}}}]</c-fill></c-box>'
    scope = RUNTIME["Scope"]({"r": 1}, components)
    assert RUNTIME["render"](RUNTIME["load"](text), scope) == "<b>[1]</b>"


def test_fill_names_bound_as_their_body_reads_them():
    # Names compare in NFKC form: a ligature binds the name its body reads.
    components = {"box": RUNTIME["load"]('<b><c-slot name="a" c-x="n">-</c-slot></b>')}
    text = ('<c-box c-n="r"><c-fill name="a" fallback="\ufb01le" data="{x as \ufb01x}">'
            '[{{ \ufb01le }}{{ fix }}]</c-fill></c-box>')
    scope = RUNTIME["Scope"]({"r": 1}, components)
    assert RUNTIME["render"](RUNTIME["load"](text), scope) == "<b>[-1]</b>"


@pytest.mark.parametrize("text, html", [
    # No fill, or a blank body: the slot's own body shows, the default too.
    ('<c-card c-missing="None"/>', "<p>fallback</p><i>-</i>"),
    ('<c-card c-missing="None"> \n </c-card>', "<p>fallback</p><i>-</i>"),
    ('<c-card c-missing="None">x</c-card>', "<p>x</p><i>-</i>"),
    # A filled slot's body is never evaluated (it reads a name nobody has).
    ('<c-card><c-fill name="body">filled</c-fill></c-card>', "<p>fallback</p><i>filled</i>"),
    ('<c-card><c-fill name="default">d</c-fill><c-fill name="body">b</c-fill></c-card>', "<p>d</p><i>b</i>"),
])
def test_slot_fallback_shows_exactly_when_unfilled(text, html):
    components = {"card": RUNTIME["load"]('<p><c-slot>fallback</c-slot></p><i><c-slot name="body">'
                                          '{{ "-" if missing is None else missing }}</c-slot></i>')}
    assert RUNTIME["render"](RUNTIME["load"](text), RUNTIME["Scope"]({}, components)) == html


HOSTILE_KEYS = ['><script>alert(1)</script><p x', "a b", "a\tb", "a\fb", 'a"b', "a'b", "a<b", "a>b", "a/b", "a=b",
                "", "a\x00b", "a\x1fb", "a\x7fb", "a\x85b", "a\x9fb", "\n"]
PLAIN_KEYS = ["title", "data-x", "@click", ":class", "x-on:click.prevent", "\u00f1", "a\u00a0b", "a\u3000b", "[x]"]


@pytest.mark.parametrize("tag", ["div", "c-element is=\"p\""])
def test_spread_keys_are_attribute_names(tag):
    # A key a browser would not read as one attribute name is refused, by the
    # rule html_transform checks the names it adds with; the others are
    # written as they are.
    text = f'<{tag} c-bind="attrs">x</{tag.split()[0]}>'
    for key in HOSTILE_KEYS + [1, None]:
        with pytest.raises(ValueError, match="is not an attribute name"):
            RUNTIME["render"](RUNTIME["load"](text), RUNTIME["Scope"]({"attrs": {key: "v"}}, {}))
    for key in PLAIN_KEYS:
        html = RUNTIME["render"](RUNTIME["load"](text), RUNTIME["Scope"]({"attrs": {key: "v"}}, {}))
        assert f' {key}="v">x<' in html


def test_spread_key_rule_is_html_transforms():
    from zarvo_core import html_transform

    for key in HOSTILE_KEYS + PLAIN_KEYS:
        try:
            html_transform.transform_html("<p></p>", [key], [])
            refused = False
        except ValueError:
            refused = True
        assert refused == (RUNTIME["ATTRIBUTE_NAME"].fullmatch(key) is None), repr(key)


def test_inputs_and_slot_data_are_named_in_nfkc():
    # `c-\ufb01le` hands the input `file`, as an expression reads it.
    components = {"box": RUNTIME["load"]('<b>{{ file }}</b><c-slot c-\ufb01le="file"></c-slot>')}
    text = '<c-box c-\ufb01le="n"><c-fill name="default" data="{file}">[{{ file }}]</c-fill></c-box>'
    scope = RUNTIME["Scope"]({"n": 1}, components)
    assert RUNTIME["render"](RUNTIME["load"](text), scope) == "<b>1</b>[1]"


@pytest.mark.parametrize("body, filled", [(" \n\t\f\r", False), ("\xa0", True), ("\u3000", True), ("", False)])
def test_a_blank_body_is_html_white_space_only(body, filled):
    components = {"card": RUNTIME["load"]("<i><c-slot>fallback</c-slot></i>")}
    html = RUNTIME["render"](RUNTIME["load"](f"<c-card>{body}</c-card>"), RUNTIME["Scope"]({}, components))
    assert html == (f"<i>{body}</i>" if filled else "<i>fallback</i>")


@pytest.mark.parametrize("tag, meant", [("else-if", "<c-elif"), ("elseif", "<c-elif"), ("else_if", "<c-elif"),
                                        ("each", "<c-for"), ("card", None)])
def test_an_unknown_component_names_the_directive_it_looks_like(tag, meant):
    # These names are component tags; the runtime that finds no component
    # says which directive an author from another language meant.
    text = f'<c-if cond="a">x</c-if><c-{tag} cond="b">y</c-{tag}>'
    with pytest.raises(LookupError) as caught:
        RUNTIME["render"](RUNTIME["load"](text), RUNTIME["Scope"]({"a": False}, {}))
    assert str(caught.value).startswith(f"no component named '{tag}'")
    assert (meant is None) == ("directive" not in str(caught.value))
    if meant:
        assert f"the directive it looks like is {meant} " in str(caught.value)


@pytest.mark.parametrize("newline", ["\n", "\r\n", "\r"])
@pytest.mark.parametrize("text, place", [
    ("<div>{nl}  <p>ok</p>{nl}  <p>{{ user.nme }}</p>{nl}</div>", "3:6: 'user.nme'"),
    ('<p>{nl}é <a c-title="user.nme">x</a></p>', "2:6: 'c-title=user.nme'"),
    ('<ul>{nl}<li c-for="x in user.nme">{{ x }}</li></ul>', "2:5: 'each=x in user.nme'"),
    ('<p c-if="1">{nl}<b c-if="user.nme">x</b></p>', "2:4: 'cond=user.nme'"),
    ("{{ user.nme" + " + 1" * 40 + " }}", "1:1: 'user.nme" + " + 1" * 12 + " + …'"),
])
def test_a_render_error_notes_where_its_expression_stands(newline, text, place):
    scope = RUNTIME["Scope"]({"user": {"name": "x"}}, {})
    with pytest.raises(AttributeError) as caught:
        RUNTIME["render"](RUNTIME["load"](text.replace("{nl}", newline)), scope)
    assert caught.value.__notes__ == [f"in the template at {place}"]
