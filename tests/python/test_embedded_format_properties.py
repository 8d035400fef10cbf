"""Round trips of the embedded-format protocol over generated templates with
script and style bodies at several columns, with tabs, CRLF and CR, blank
lines, type variants, fmt: off, template syntax, multi-line tokens and
position sentinels."""

from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st
from embedded_providers import reply

from zarvo_core import template_formatter

prepare = template_formatter.prepare_embedded_format
finish = template_formatter.finish_embedded_format

JS_LINES = [
    "let a = 1;",
    "if (a) {",
    "}",
    "  call(a, 'x');",
    "\tconst t = `a${b}c`;",
    "x = a / b;",
    "// note",
    "/* one line */",
    # Multi-line tokens come whole: a token left open at the end of a body
    # would take in the line break that composing puts before the end tag.
    "const t = `first\nsecond`;",
    "s = 'go \\\non';",
    "/* open\nclose */",
    "return /re/g.test(s);",
    "obj.#p++;",
    "",
    "   ",
]
CSS_LINES = [
    "p { color: red }",
    ".a {",
    "  margin: 0;",
    "}",
    "\t/* c */",
    "a::after { content: 'x' }",
    "/* open\nclose */",
    "",
]
STARTS = ["", "", "", "\ufeff", "#!/usr/bin/env node", "@charset 'utf-8';", "@CHARSET 'x';"]
SCRIPT_TYPES = ["", ' type="module"', ' type="text/javascript"', ' type="text/x-template"', ' type=""']
STYLE_TYPES = ["", ' type="text/css"', ' type="text/less"']


@st.composite
def bodies(draw, lines, extras):
    picked = draw(st.lists(st.sampled_from(lines), min_size=0, max_size=6))
    indent = draw(st.sampled_from(["", "  ", "    ", "\t", " \t"]))
    start = draw(st.sampled_from(STARTS))
    text = [start + (picked[0] if picked else "")] + [indent + line for line in picked[1:]]
    if draw(st.booleans()):
        text.insert(draw(st.integers(0, len(text))), draw(st.sampled_from(extras)))
    return text


@st.composite
def templates(draw):
    newline = draw(st.sampled_from(["\n", "\r\n", "\r"]))
    parts = []
    for _ in range(draw(st.integers(1, 4))):
        script = draw(st.booleans())
        body = draw(bodies(JS_LINES if script else CSS_LINES, ["{{ x }}", "{# note #}", "a = 1;"]))
        lead = draw(st.sampled_from(["", newline, newline + newline]))
        inner = lead + newline.join(body) + draw(st.sampled_from(["", newline, newline + "  "]))
        name = "script" if script else "style"
        kind = draw(st.sampled_from(SCRIPT_TYPES if script else STYLE_TYPES))
        element = f"<{name}{kind}>{inner}</{name}>"
        if draw(st.integers(0, 5)) == 0:
            element = "{# fmt: off #}" + element + "{# fmt: on #}"
        for _ in range(draw(st.integers(0, 3))):
            element = f"<div>{newline}{element}{newline}</div>"
        parts.append(element)
    return newline.join(parts)


def answer_all(plan, make):
    return [make(plan.id, request) for request in plan.requests]


@settings(max_examples=60, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(templates())
def test_round_trips(source):
    plan = prepare(source)
    unchanged = answer_all(plan, lambda i, r: ("unchanged", i, r[0], None, None, None))
    assert finish(plan, unchanged) == (plan.formatted_source, plan.notices, [])

    composed, notices, _ = finish(plan, answer_all(plan, lambda i, r: ("formatted", i, r[0], r[4], None, None)))
    again = prepare(composed)
    assert again.formatted_source == composed
    assert [r[4] for r in again.requests] == [r[4] for r in plan.requests]
    assert again.notices == notices
    identity_again = answer_all(again, lambda i, r: ("formatted", i, r[0], r[4], None, None))
    assert finish(again, identity_again)[0] == composed

    tidy, _, identities = finish(plan, answer_all(plan, reply))
    assert identities == (["tiny@1"] if plan.requests else [])
    tidy_plan = prepare(tidy)
    assert tidy_plan.formatted_source == tidy
    assert finish(tidy_plan, answer_all(tidy_plan, reply))[0] == tidy


INLINE_PIECES = [
    "<div>", "</div>", "<span>", "</span>", '<i c="a">', "</i>", "<b class=x>y</b>", "<script>a()</script>",
    "<style>b</style>", "x" * 20, "x" * 56, "{{ user.name }}", " ", "<p></p>", "<br>", "hello world ",
    "<script>\nf(1)\n</script>", "\n", "<div>\n<script>a()</script>\n</div>",
]


# Pages whose bodies stand inline on long lines: put on lines of their own,
# they move what follows them, and the layout with them.
@settings(max_examples=150, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(st.lists(st.sampled_from(INLINE_PIECES), min_size=2, max_size=14).map("".join), st.booleans(),
       st.sampled_from(["\n", "\r\n", "\r"]))
def test_own_text_replies_finish_as_the_page_lays_out(source, two_lines, newline):
    source = source.replace("\n", newline)
    try:
        template_formatter.format_template(source)
    except template_formatter.TemplateFormatError:
        return
    plan = prepare(source)
    replies = answer_all(plan, lambda i, r: ("formatted", i, r[0], "a();\nb();" if two_lines else r[4], None, None))
    composed = finish(plan, replies)[0]
    assert template_formatter.format_template(composed) == composed
    again = prepare(composed)
    assert [r[4] for r in again.requests] == ["a();\nb();" if two_lines else r[4] for r in plan.requests]
    for _, _, _, held, text, _, indent, nl in again.requests:  # two spaces deeper than the element
        assert held == nl + nl.join(" " * indent + line for line in text.split("\n")) + nl + " " * (indent - 2)
