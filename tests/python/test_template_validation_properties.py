"""parse_template validation properties: generated valid component templates
parse, one-step mutations of them fail with the expected message, and every
name a parsed tree reports is a Python identifier."""

from __future__ import annotations

import re

import keyword

from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

from zarvo_core._native import template_parser as tp

from template_tokens import node_of

RULES = {
    # Slot rules: "head" is required, "body" exposes two data fields, "foot" none.
    "c-widget": tp.TagRules(allowed_slots=["head", "body", "foot"], required_slots=["head"],
                            slot_data_fields={"body": ["id", "label"], "foot": []}),
    # Attribute rules.
    "c-panel": tp.TagRules(allowed_attrs=[["title", "c-title"], ["size"]], required_attrs=[["title", "c-title"]]),
}
OUTSIDE = ["user", "items", "rows", "flag", "\u00e9tat"]
SETTINGS = settings(max_examples=300, deadline=None, suppress_health_check=[HealthCheck.too_slow])


class Writer:
    """Renders one generated template and records where its parts stand (as
    `str` indices), so a mutation can change exactly one of them."""

    def __init__(self, draw):
        self.draw = draw
        self.parts: list[str] = []
        self.at = 0
        self.fresh = 0
        self.bindings: list[tuple[int, str, str]] = []  # (index, name, owner tag)
        self.fills: list[tuple[int, int]] = []  # fills directly in a component
        self.each_attributes: list[tuple[int, int]] = []  # ' each="..."' of <c-for>
        self.class_attributes: list[tuple[int, int]] = []
        self.if_names: list[tuple[int, int, bool]] = []  # start and end tag names of <c-if>, fills inside

    def emit(self, text: str) -> None:
        self.parts.append(text)
        self.at += len(text)

    def pick(self, options):
        return self.draw(st.sampled_from(options))

    def binding(self, owner: str) -> str:
        name = self.pick(["b", "v\u00e9", "n_", "\u00b5"]) + str(self.fresh)
        self.fresh += 1
        self.bindings.append((self.at, name, owner))
        self.emit(name)
        return name

    def expression(self, scope) -> str:
        names = OUTSIDE + list(scope)
        a, b = self.pick(names), self.pick(names)
        return self.pick([a, f"{a}.x", f"{a} + {b}", f"len({a})", f"{a}[0] # c\n", "'s'"])

    def blank(self) -> None:
        self.emit(self.pick(["", " ", "\n  ", "{# c #}", "\r\n\t"]))

    def loop_clause(self, owner: str, scope) -> list[str]:
        """Writes a clause whose iterables read only `scope` and outside names.
        A `c-for` attribute is read as an expression first, where a starred
        comparison or a trailing `if` does not parse."""
        first_iterable = self.expression(scope)
        shapes = ["one", "two", "nested"] + (["starred", "filtered"] if owner == "c-for" else [])
        shape = self.pick(shapes)
        bound = [self.binding(owner)]
        if shape in ("two", "starred"):
            self.emit(", *" if shape == "starred" else ", ")
            bound.append(self.binding(owner))
        self.emit(f" in {first_iterable}")
        if shape == "nested":
            self.emit(" for ")
            bound.append(self.binding(owner))
            self.emit(f" in {bound[0]}")
        if shape == "filtered":
            self.emit(f" if {bound[0]}")
        return bound

    # ---- content ----

    def content(self, scope, depth: int) -> None:
        for _ in range(self.draw(st.integers(0, 3 if depth > 0 else 1))):
            kind = self.pick(["text", "expr", "div", "chain", "loop", "attr_chain", "attr_loop", "element",
                              "component", "panel", "widget", "card"] if depth > 0 else ["text", "expr"])
            getattr(self, "write_" + kind)(scope, depth - 1)
            self.blank()

    def write_text(self, scope, depth):
        self.emit(self.pick(["plain", "\u00e9t\u00e9", "a > b"]))

    def write_expr(self, scope, depth):
        self.emit(f"{{{{ {self.expression(scope)}\n}}}}")

    def write_div(self, scope, depth):
        self.emit("<div ")
        start = self.at
        self.emit('class="c"')
        self.class_attributes.append((start, self.at))
        self.emit(f' c-title="{self.expression(scope)}">')
        self.content(scope, depth)
        self.emit("</div>")

    def write_chain(self, scope, depth, fills=None):
        """<c-if>, any <c-elif>, maybe <c-else>; `fills` writes fills as bodies."""
        body = fills or (lambda: self.content(scope, depth))
        self.emit("<")
        name_at = self.at
        self.emit(f'c-if cond="{self.expression(scope)}">')
        body()
        self.emit("</")
        end_at = self.at
        self.emit("c-if>")
        self.if_names.append((name_at, end_at, fills is not None))
        for _ in range(self.draw(st.integers(0, 2))):
            self.blank()
            self.emit(f'<c-elif cond="{self.expression(scope)}">')
            body()
            self.emit("</c-elif>")
        if self.draw(st.booleans()):
            self.blank()
            self.emit("<c-else>")
            body()
            self.emit("</c-else>")

    def write_loop(self, scope, depth, fills=None):
        self.emit("<c-for")
        start = self.at
        self.emit(' each="')
        bound = self.loop_clause("c-for", scope)
        self.emit('"')
        self.each_attributes.append((start, self.at))
        self.emit(">")
        if fills:
            fills(scope + bound)
        else:
            self.content(scope + bound, depth)
        self.emit("</c-for>")
        if self.draw(st.booleans()):
            self.blank()
            self.emit("<c-empty>")
            if fills:
                fills(scope)
            else:
                self.content(scope, depth)
            self.emit("</c-empty>")

    def write_attr_chain(self, scope, depth):
        self.emit(f'<div c-if="{self.expression(scope)}">')
        self.content(scope, depth)
        self.emit("</div>")
        if self.draw(st.booleans()):
            self.blank()
            self.emit(f'<p c-elif="{self.expression(scope)}">')
            self.content(scope, depth)
            self.emit("</p>")
        if self.draw(st.booleans()):
            self.blank()
            self.emit("<section c-else>")
            self.content(scope, depth)
            self.emit("</section>")

    def write_attr_loop(self, scope, depth):
        condition = self.draw(st.booleans())
        self.emit("<li " + (f'c-if="{self.expression(scope)}" ' if condition else "") + 'c-for="')
        bound = self.loop_clause("li", scope)
        self.emit(f'" c-text="{self.expression(scope + bound)}">')
        self.content(scope + bound, depth)
        self.emit("</li>")
        if not condition and self.draw(st.booleans()):  # the chain name of <li c-if c-for> is c-if
            self.blank()
            self.emit("<p c-empty>x</p>")

    def write_element(self, scope, depth):
        self.emit(self.pick(['<c-element is="p">', '<c-element c-is="tag">', '<c-element IS="b">']))
        self.content(scope, depth)
        self.emit("</c-element>")

    def write_component(self, scope, depth):
        self.emit(self.pick(['<c-component is="x"', "<c-component c-is=\"kind\"", '<c-component c-bind="props"']))
        self.emit(self.pick(["", ' $c-props="{ a: 1 }"', ' #c-key="user.id"', ' @click="go"']) + ">")
        self.content(scope, depth)
        self.emit("</c-component>")

    def write_panel(self, scope, depth):
        title = self.pick(['title="t"', f'c-title="{self.expression(scope)}"'])
        self.emit(f"<c-panel {title}" + self.pick(["", ' size="m"', ' @click="open"', ' x-on:submit="s"']) + ">")
        self.content(scope, depth)
        self.emit("</c-panel>")

    # ---- fills ----

    def fill(self, scope, depth, slot, data=None, direct=False):
        start = self.at
        self.emit(f'<c-fill name="{slot}"' if slot else f'<c-fill c-name="{self.expression(scope)}"')
        bound = []
        if data == "fields":
            self.emit(' data="{ id as ')
            bound.append(self.binding("c-fill"))
            if self.draw(st.booleans()):
                self.emit(", label as ")
                bound.append(self.binding("c-fill"))
            self.emit(' }"')
        elif data in ("whole", "rest"):
            self.emit(' data="' + ("{ **" if data == "rest" else ""))
            bound.append(self.binding("c-fill"))
            self.emit(' }"' if data == "rest" else '"')
        if self.draw(st.booleans()):
            self.emit(' fallback="')
            bound.append(self.binding("c-fill"))
            self.emit('"')
        self.emit(">")
        self.content(scope + bound, depth)
        self.emit("</c-fill>")
        if direct:
            self.fills.append((start, self.at))

    def write_widget(self, scope, depth):
        self.emit("<c-widget>")
        self.blank()
        pieces = ["head", "body", "foot", "conditional", "loop"]
        chosen = ["head"] + [p for p in pieces[1:] if self.draw(st.booleans())]
        for piece in self.draw(st.permutations(chosen)):
            if piece == "head":
                self.fill(scope, depth, "head", direct=True)
            elif piece == "body":
                self.fill(scope, depth, "body", self.pick([None, "fields", "whole"]), direct=True)
            elif piece == "foot":
                self.fill(scope, depth, "foot", self.pick([None, "whole", "rest"]), direct=True)
            elif piece == "conditional":
                self.write_chain(scope, depth, fills=lambda: self.fill(scope, depth, "foot"))
            else:
                self.write_loop(scope, depth, fills=lambda inner: self.fill(inner, depth, None))
            self.blank()
        self.emit("</c-widget>")

    def write_card(self, scope, depth):
        self.emit("<c-card>")
        if self.draw(st.booleans()):
            self.content(scope, depth)
        else:
            for slot in self.draw(st.lists(st.sampled_from(["a", "b", "c"]), unique=True, min_size=1, max_size=3)):
                self.blank()
                self.fill(scope, depth, slot, self.pick([None, "whole", "fields"]), direct=True)
            self.blank()
        self.emit("</c-card>")

    def render(self) -> str:
        return "".join(self.parts)


@st.composite
def valid_templates(draw):
    writer = Writer(draw)
    writer.emit("{{ user }}")
    writer.content([], 3)
    return writer


@SETTINGS
@given(valid_templates())
def test_generated_valid_templates_parse(writer):
    tp.parse_template(writer.render(), user_rules=RULES)


# ---- one-step mutations ------------------------------------------------------------------------

def rename_binding(source, writer, draw):
    at, name, owner = draw(st.sampled_from(writer.bindings))
    mutated = source[:at] + "user" + source[at + len(name):]
    # A condition on the loop's own element is tested before the loop: when
    # it reads `user`, the refusal says so.
    condition = re.match(r'<li c-if="([^"]*)"', source[source.rfind("<", 0, at):at]) if owner == "li" else None
    if condition and re.search(r"\buser\b", condition.group(1)):
        return (mutated, "Cannot define variable 'user' in tag '<li>': its 'c-if' reads 'user', but on one element "
                "'c-if' is tested once, before the loop, not for each row. To keep only some rows, put the condition "
                "in the loop clause: c-for=\"... if ...\", as each=\"... if ...\" takes it on '<c-for>'.")
    return (mutated,
            f"Cannot define variable 'user' in tag '<{owner}>' - variable name is already taken. Variable "
            "shadowing is not allowed, use a different name.")


def move_fill_out(source, writer, draw):
    start, end = draw(st.sampled_from(writer.fills))
    return (source[start:end] + source[:start] + source[end:],
            "Tag '<c-fill>' must be inside a component tag (e.g., '<c-component>' or '<c-MyComp>').")


def text_between_fills(source, writer, draw):
    _, end = draw(st.sampled_from(writer.fills))
    return (source[:end] + " x " + source[end:],
            "Text cannot appear next to '<c-fill>' tags. When a component body contains '<c-fill>' tags, all other "
            "content must be inside the fills (whitespace-only text is allowed for formatting).")


def drop_each(source, writer, draw):
    start, end = draw(st.sampled_from(writer.each_attributes))
    return source[:start] + source[end:], "Tag '<c-for>' must have an 'each' attribute."


def duplicate_attribute(source, writer, draw):
    start, end = draw(st.sampled_from(writer.class_attributes))
    return (source[:end] + " CLASS" + source[start + 5:end] + source[end:],
            "Duplicate attribute 'CLASS' found. Each attribute name can only appear once (except 'c-bind').")


def upper_case_if(source, writer, draw):
    name_at, end_at, holds_fills = draw(st.sampled_from(writer.if_names))
    mutated = source[:name_at] + "c-IF" + source[name_at + 4:end_at] + "c-IF" + source[end_at + 4:]
    if holds_fills:
        # Its fills complete first, and no longer stand in a component.
        return mutated, ("Tag '<c-fill>' cannot be inside '<c-IF>'. It must be inside a component tag (e.g., "
                         "'<c-component>' or '<c-MyComp>').")
    return mutated, "Reserved Zarvo structural tags are lowercase. Write '<c-if>' instead of '<c-IF>'."


MUTATIONS = [
    (rename_binding, "bindings"),
    (move_fill_out, "fills"),
    (text_between_fills, "fills"),
    (drop_each, "each_attributes"),
    (duplicate_attribute, "class_attributes"),
    (upper_case_if, "if_names"),
]


@SETTINGS
@given(valid_templates(), st.data())
def test_one_step_mutations(writer, data):
    available = [mutate for mutate, sites in MUTATIONS if getattr(writer, sites)]
    if not available:
        return
    mutate = data.draw(st.sampled_from(available))
    source, message = mutate(writer.render(), writer, data.draw)
    try:
        tp.parse_template(source, user_rules=RULES)
    except SyntaxError as error:
        assert error.args[0].split("\n")[-1].split(" = ", 1)[1] == message, mutate.__name__
    else:
        raise AssertionError(f"{mutate.__name__} parsed: {source!r}")


# ---- reported names are identifiers ---------------------------------------------------------------

HOSTILE = st.sampled_from([
    'x", __import__("os").system("id"), "y', "a.b", "a b", "'s'", "1", "None", "lambda", "a#", "\ufb01",
    "\u00e9", "x\n", " x", "a, b", "**a", "{ a }", "{ a as b, **c }", "{ a as for }", "f(x)", "x in y",
    "(a, *b) in c", "[a] in b", "x in y if z", "<b>x</b>", "<>{{ q }}</>", "", "  ", "y := 1", "x in (z := w)",
])


@st.composite
def hostile_templates(draw):
    value = draw(HOSTILE)
    place = draw(st.sampled_from([
        '<c-card><c-fill name="a" data="{}"></c-fill></c-card>',
        '<c-card><c-fill name="a" fallback="{}"></c-fill></c-card>',
        '<c-card><c-fill c-name="{}"></c-fill></c-card>',
        '<c-for each="{}">{{{{ x }}}}</c-for>',
        '<li c-for="{}"></li>',
        '<c-if cond="{}"></c-if>',
        '<div c-x="{}" #c-key="{}"></div>',
    ]))
    return place.replace("{}", value.replace('"', "'") if "c-x" in place else value)


def reported_names(template):
    pending = [template]
    while pending:
        body = pending.pop()
        yield from body.used_variables
        for element in body.elements:
            item = node_of(element)
            if isinstance(element, tp.TemplateElement.Expr):
                yield from item.used_variables
            elif isinstance(element, tp.TemplateElement.Node):
                yield from item.used_variables
                yield from item.introduced_variables
                for attr in item.start_tag.attrs:
                    yield from attr.used_variables
                if isinstance(item, tp.Node.WithBody):
                    pending.append(item.body)


def assert_identifiers(template):
    for token in reported_names(template):
        assert token.content.isidentifier() and not keyword.iskeyword(token.content), token


@SETTINGS
@given(st.one_of(hostile_templates(), valid_templates().map(Writer.render)))
def test_reported_names_are_identifiers(source):
    try:
        template = tp.parse_template(source, user_rules=RULES)
    except (SyntaxError, ValueError):
        return
    assert_identifiers(template)
