"""The embedded-format protocol: `prepare_embedded_format`, the plan class,
`finish_embedded_format` and `python_expression_provider`."""

import hashlib
import re

import pytest
from embedded_providers import reindent, reply

from zarvo_core import template_formatter

TemplateFormatError = template_formatter.TemplateFormatError
Plan = template_formatter._EmbeddedFormatPlan
prepare = template_formatter.prepare_embedded_format
finish = template_formatter.finish_embedded_format
format_template = template_formatter.format_template

SUPPRESSED = ("zarvo.format.embedded-suppressed", "embedded body is protected by a formatter directive")
OTHER = ("zarvo.format.embedded-language-unsupported", "embedded body has an alternate or dynamic language")
INTERPOLATION = (
    "zarvo.format.embedded-interpolation-unsupported",
    "embedded body contains Zarvo interpolation or comment syntax without a context-safe placeholder adapter",
)
MULTILINE = (
    "zarvo.format.embedded-language-unsupported",
    "embedded body contains a multiline whitespace-sensitive token that cannot be reindented safely",
)
SENTINEL = (
    "zarvo.format.embedded-language-unsupported",
    "embedded body starts with a position-sensitive language sentinel that cannot be reframed safely",
)


def plan_id(text):
    return "sha256:" + hashlib.sha256(b"zarvo-embedded-format-plan-v1\x00" + text.encode()).hexdigest()


def unchanged(plan):
    return [("unchanged", plan.id, request[0], None, None, None) for request in plan.requests]


def identity(plan, provider="p"):
    return [("formatted", plan.id, request[0], request[4], provider, None) for request in plan.requests]


def refusal(call):
    with pytest.raises(TemplateFormatError) as caught:
        call()
    error = caught.value
    assert str(error) == error.message
    return error.code, error.message, error.range, error.diagnostic


# ---- prepare ---------------------------------------------------------------


def test_plan_without_bodies():
    source = "<div>  <p>a</p></div>"
    plan = prepare(source)
    assert plan.formatted_source == format_template(source)
    assert plan.id == plan_id(plan.formatted_source)
    assert len(plan.id) == 71
    assert plan.requests == [] and plan.notices == []


def test_plans_are_bound_to_the_formatted_text():
    first, second = prepare("<div><script>a()</script></div>"), prepare(source="<div><script>a()</script></div>")
    assert (first.id, first.formatted_source, first.requests, first.notices) == (
        second.id,
        second.formatted_source,
        second.requests,
        second.notices,
    )
    # Another source with the same formatted text gives the same id.
    assert prepare(first.formatted_source).id == first.id


@pytest.mark.parametrize(
    ("source", "request_ids", "notices"),
    [
        ("<script></script><style>a { b: c }</style>", ["style-body-1"], []),
        ("<script>\n  \n\t</script><script>a()</script>", ["script-body-1"], []),
        ("<div>{# fmt: off #}<style>a { b: {{ x }} }</style></div>", [], [(*SUPPRESSED, "style-body-0", "css")]),
        ('<script type="text/x-template">a</script>', [], [(*OTHER, "script-body-0", None)]),
        ('<script type="{{ t }}">a</script>', [], [(*OTHER, "script-body-0", None)]),
        ("<script>a({{ x }})</script>", [], [(*INTERPOLATION, "script-body-0", "javascript")]),
        ("<script>a() {# note #}</script>", [], [(*INTERPOLATION, "script-body-0", "javascript")]),
        ("<script>t = `a\nb`</script>", [], [(*MULTILINE, "script-body-0", "javascript")]),
        ("<style>@CHARSET 'x';</style>", [], [(*SENTINEL, "style-body-0", "css")]),
        ("<script>#!/usr/bin/env node\na()</script>", [], [(*SENTINEL, "script-body-0", "javascript")]),
        ("<script>\ufeffa()</script>", [], [(*SENTINEL, "script-body-0", "javascript")]),
        (
            '<script type="module">a()</script><style>p {}</style><style type="text/less">p {}</style>',
            ["script-body-0", "style-body-1"],
            [(*OTHER, "style-body-2", None)],
        ),
    ],
)
def test_region_decisions(source, request_ids, notices):
    plan = prepare(source)
    assert [request[0] for request in plan.requests] == request_ids
    assert plan.notices == notices


def test_request_fields():
    plan = prepare("<div><div><script>\n    a();\n      b();\n</script></div></div>")
    text = plan.formatted_source
    [request] = plan.requests
    region_id, language, context, source, body, (start, end), indent, newline = request
    assert (region_id, language, context, newline) == ("script-body-0", "javascript", "script-body", "\n")
    assert text.encode()[start:end].decode() == source
    assert body == "a();\n  b();"
    assert indent == 6  # the start tag stands at column 4
    assert text[: text.index("<script")].split("\n")[-1] == "    "


def test_a_body_is_indented_from_where_its_tag_is_printed():
    # In a template nested in an attribute value, whose levels count from
    # the line its attribute stands on once its host is broken.
    plan = prepare('<p>Hello <c-card c-label="<div><script>\nstart();\n</script></div>"></c-card></p>')
    [request] = plan.requests
    text = plan.formatted_source
    column = len(text[: text.index("<script")].split("\n")[-1])
    assert request[6] == column + 2
    composed, _, _ = finish(plan, [reply(plan.id, request)])
    assert composed.count("\n" + " " * (column + 2) + "start();\n" + " " * column + "</script>") == 1, composed


def test_request_newline_follows_the_text():
    [request] = prepare("<div>\r\n<script>a()</script></div>").requests
    assert request[7] == "\r\n"
    [request] = prepare("<script>a()</script>").requests
    assert request[7] == "\n"


def test_attributes_are_read_only_and_fresh():
    plan = prepare("<script>a()</script><style>@charset 'x';</style>")
    requests = plan.requests
    requests.append(None)
    requests[0] = None
    assert plan.requests is not plan.requests
    assert plan.requests[0][0] == "script-body-0" and len(plan.requests) == 1
    assert plan.notices is not plan.notices
    for name in ("id", "formatted_source", "requests", "notices"):
        with pytest.raises(AttributeError):
            setattr(plan, name, None)
    with pytest.raises(TypeError):
        Plan()
    assert Plan.__doc__ == "Opaque source-bound handle used to finish an embedded-formatting pass."


def test_prepare_refusals():
    assert refusal(lambda: prepare("<div>"))[0] == "zarvo.format.syntax"
    with pytest.raises(TypeError, match="^argument 'source': "):
        prepare(b"<p></p>")


def test_python_expression_provider():
    identity_text = template_formatter.python_expression_provider()
    assert re.fullmatch(r"vesk@\d+\.\d+\.\d+\+[0-9a-f]{10}", identity_text)
    assert template_formatter.python_expression_provider() == identity_text
    assert template_formatter.python_expression_provider.__doc__ == (
        "Return the pinned identity of the built-in Python expression formatter."
    )


def test_module_surface():
    assert template_formatter.__all__ == [
        "format_template",
        "python_expression_provider",
        "prepare_embedded_format",
        "finish_embedded_format",
        "_EmbeddedFormatPlan",
        "TemplateFormatError",
    ]
    assert prepare.__text_signature__ == "(source)"
    assert finish.__text_signature__ == "(plan, results)"


# ---- finish ----------------------------------------------------------------

TWO = "<div>\n  <script>a()</script>\n  <style>p { color: red }</style>\n</div>"


def test_finish_without_requests():
    plan = prepare('<script type="text/x-template">a</script>')
    assert finish(plan, []) == (plan.formatted_source, plan.notices, [])


def test_finish_unchanged_and_identity():
    plan = prepare(TWO)
    assert finish(plan, unchanged(plan)) == (plan.formatted_source, [], [])
    composed, notices, identities = finish(plan, identity(plan))
    assert notices == [] and identities == ["p"]
    assert composed == "<div>\n  <script>\n    a()\n  </script>\n  <style>\n    p { color: red }\n  </style>\n</div>"
    # A plan may be finished again, with the same or other replies.
    assert finish(plan, identity(plan)) == (composed, notices, identities)
    assert finish(plan, unchanged(plan))[0] == plan.formatted_source


def test_finish_notices_identities_and_empty_output():
    plan = prepare(TWO + '<script type="x">y</script>')
    script, style = plan.requests
    composed, notices, identities = finish(
        plan,
        [
            ("unavailable", plan.id, style[0], None, None, "no css here"),
            ("formatted", plan.id, script[0], "", "b", None),
        ],
    )
    assert notices == [
        (*OTHER, "script-body-2", None),
        ("zarvo.format.provider-unavailable", "no css here", "style-body-1", "css"),
    ]
    assert identities == ["b"]
    assert "<script></script>" in composed


# A body put on lines of its own shortens the lines its element starts and
# ends: what stands around it is laid out for the text as it then stands,
# and the plan finishes even with the bodies sent back as they were.
@pytest.mark.parametrize("source", [
    "<p>" + "a" * 80 + "<style>b</style>{{ c }}</p>",
    "<p>" + "a" * 74 + "<script>f()</script>{{ c }}</p>",
    "<div>\n  <p>" + "a" * 60 + "<script>f()</script>{{ user.name }} and {{ x }}</p>\n</div>",
])
def test_a_plan_finishes_where_its_bodies_move(source):
    plan = prepare(source)
    [request] = plan.requests
    composed, _, identities = finish(plan, identity(plan))
    assert identities == ["p"]
    assert format_template(composed) == composed
    assert f"\n{' ' * request[6]}{request[4]}\n" in composed
    again = prepare(composed)
    assert finish(again, identity(again))[0] == composed


# Bodies put back move what follows them on their end tag's line, and that
# may move the layout once more (a tag that no longer fits breaks, and the
# bodies after it stand elsewhere): the page is laid out until it stands.
@pytest.mark.parametrize("source, body", [
    ('<div><i c="a"><style>b</style></i></div>' + "x" * 56 + "<div><p></p></div>", None),
    ("<span>" + "<script>a()</script><b class=x>y</b>" * 3 + "</span>", "a();\nb();"),
    ("<span>" + "<script>a()</script><b class=x>y</b>" * 40 + "</span>", "a();\nb();"),
    ("<div>" + ('<i c="a"><style>b</style></i>' + "x" * 30) * 30 + "<div><p></p></div></div>", None),
    ("<p>" + "hello world <script>a()</script>" * 12 + "{{ user.name }}</p>", "a();\nb();"),
    ("<span>" + "{{ x }}<style>b</style>yy " * 40 + "</span>", None),
    ("<div>\n<p>hello</p>\n<script>a()</script><b class=x>y</b>\n<div><script>\nf(1)\n</script></div>\n</div>",
     "a();\nb();"),
])
@pytest.mark.parametrize("newline", ["\n", "\r\n", "\r"])
def test_a_plan_finishes_however_often_its_layout_moves(source, body, newline):
    source = source.replace("\n", newline).replace("<span>", "<span>" + newline, 1).replace("<div>", "<div>" + newline, 1)
    plan = prepare(source)
    replies = [("formatted", plan.id, r[0], r[4] if body is None else body, "p", None) for r in plan.requests]
    composed, _, identities = finish(plan, replies)
    assert identities == ["p"]
    assert format_template(composed) == composed
    again = prepare(composed)
    assert [r[4] for r in again.requests] == [r[4] if body is None else body for r in plan.requests]
    for _, _, _, held, text, _, indent, nl in again.requests:  # two spaces deeper than the element
        assert held == nl + nl.join(" " * indent + line for line in text.split("\n")) + nl + " " * (indent - 2)
    assert finish(again, identity(again))[0] == composed


# A start tag on the line an earlier body's end tag begins: finish writes
# that end tag at the earlier body's indentation less two, so the later body
# indents from there, and its request says so from the start. A body left
# as it was leaves its end tag where it stood.
@pytest.mark.parametrize("source, composed", [
    (' <i c="a"></i><script>\nf(1)\n</script><script>a()</script>',
     ' <i c="a"></i><script>\n   f(1)\n </script><script>\n   a()\n </script>'),
    (' <i c="a"></i><script>\nf(1)\n</script><style>b</style><script>a()</script>',
     ' <i c="a"></i><script>\n   f(1)\n </script><style>\n   b\n </style><script>\n   a()\n </script>'),
    (' <i c="a"></i><script>\nf(1)\n</script><script>{{ x }}</script><script>a()</script>',
     ' <i c="a"></i><script>\n   f(1)\n </script><script>{{ x }}</script><script>\n   a()\n </script>'),
])
@pytest.mark.parametrize("newline", ["\n", "\r\n", "\r"])
def test_bodies_chained_on_one_line_finish_at_one_indentation(source, composed, newline):
    plan = prepare(source.replace("\n", newline))
    assert {r[6] for r in plan.requests} == {3}
    assert finish(plan, identity(plan))[0] == composed.replace("\n", newline)
    composed = composed.replace("\n", newline)
    assert format_template(composed) == composed
    again = prepare(composed)
    assert [(r[3], r[6]) for r in again.requests] == [(f"{newline}   {r[4]}{newline} ", 3) for r in plan.requests]
    assert finish(again, identity(again))[0] == composed
    # The first body sent back as it was: the next ones indent from the line
    # its end tag begins in the page as it stands.
    kept = finish(plan, unchanged(plan)[:1] + identity(plan)[1:])[0]
    assert kept.startswith(f' <i c="a"></i><script>{newline}f(1){newline}</script><')
    assert kept.endswith(f"<script>{newline}  a(){newline}</script>")


def test_identities_are_a_sorted_set():
    plan = prepare("<script>a()</script><script>b()</script><script>c()</script>")
    replies = [("formatted", plan.id, r[0], r[4], who, None) for r, who in zip(plan.requests, ["b", "a", "a"])]
    assert finish(plan, replies)[2] == ["a", "b"]
    replies = [("formatted", plan.id, r[0], r[4], who, None) for r, who in zip(plan.requests, ["\u00e9", "z", "zz"])]
    assert finish(plan, replies)[2] == ["z", "zz", "\u00e9"]


def reply_checks():
    # (replies built from the plan's id and its two region ids, message)
    return [
        (lambda i, a, b: [("error", i, a, "x", None, "m")], "an error embedded result cannot carry formatted output"),
        (lambda i, a, b: [("error", i, a, None, None, None)], "an error embedded result requires a message"),
        (lambda i, a, b: [("formatted", i, a, "x", None, "m")], "a formatted embedded result cannot carry an error message"),
        (lambda i, a, b: [("formatted", i, a, None, "p", None)], "a formatted embedded result requires text"),
        (lambda i, a, b: [("unchanged", i, a, None, "p", None)], "an unchanged embedded result cannot carry output fields"),
        (lambda i, a, b: [("unavailable", i, a, None, "p", "m")], "an unavailable embedded result cannot carry formatted output"),
        (lambda i, a, b: [("unavailable", i, a, None, None, None)], "an unavailable embedded result requires a message"),
        (lambda i, a, b: [("Formatted", i, a, "x", None, None)], "unknown embedded result status Formatted"),
        # Statuses are checked over all replies before the count.
        (lambda i, a, b: [("unchanged", "other", a, None, None, None)] * 3 + [("bad", i, a, None, None, None)],
         "unknown embedded result status bad"),
        (lambda i, a, b: [("unchanged", "other", a, None, None, None)], "embedded result count 1 does not match request count 2"),
        (lambda i, a, b: [("unchanged", i, a, None, None, None)] * 3, "embedded result count 3 does not match request count 2"),
        (lambda i, a, b: [("unchanged", i, "nowhere", None, None, None), ("unchanged", "other", a, None, None, None)],
         "unknown embedded region ID nowhere"),
        (lambda i, a, b: [("unchanged", i, b, None, None, None), ("unchanged", "other", a, None, None, None)],
         "embedded result belongs to a different plan"),
        (lambda i, a, b: [("unchanged", i, b, None, None, None), ("unchanged", i, b, None, None, None)],
         "duplicate embedded result for style-body-1"),
    ]


@pytest.mark.parametrize(("build", "message"), reply_checks())
def test_reply_checks(build, message):
    plan = prepare(TWO)
    replies = build(plan.id, *(request[0] for request in plan.requests))
    assert refusal(lambda: finish(plan, replies)) == ("zarvo.format.provider-invalid", message, None, None)


def test_requests_are_handled_in_plan_order():
    plan = prepare(TWO)
    script, style = plan.requests
    replies = [
        ("error", plan.id, style[0], None, None, "boom"),
        ("formatted", plan.id, script[0], "x = '</SCRIPT>'", None, None),
    ]
    assert refusal(lambda: finish(plan, replies)) == (
        "zarvo.format.provider-invalid",
        "provider output for script-body-0 contains forbidden delimiter </script",
        script[5],
        None,
    )
    replies[1] = ("unchanged", plan.id, script[0], None, None, None)
    assert refusal(lambda: finish(plan, replies)) == (
        "zarvo.format.provider-invalid",
        "provider failed for style-body-1: boom",
        style[5],
        None,
    )


BREAK_OUT = [
    ("script", "a('</script>')", "contains forbidden delimiter </script"),
    ("script", "a('</SCRIPT >')", "contains forbidden delimiter </script"),
    ("script", "a('</scripts')", "contains forbidden delimiter </script"),
    ("style", "p { content: '</Style' }", "contains forbidden delimiter </style"),
    ("script", "a({{ x }})", "contains forbidden Zarvo delimiter {{"),
    ("script", "a({# x)", "contains forbidden Zarvo delimiter {#"),
    ("style", "p { a: '{#' } /* {{ */", "contains forbidden Zarvo delimiter {{"),
    ("script", "t = `a\nb`", "contains language bytes that cannot be reframed safely"),
    ("script", "s = 'a\\\nb'", "contains language bytes that cannot be reframed safely"),
    ("script", "/* a\n b */", "contains language bytes that cannot be reframed safely"),
    ("style", "/* a\n b */", "contains language bytes that cannot be reframed safely"),
    ("script", "#!/bin/node\na()", "contains language bytes that cannot be reframed safely"),
    ("script", "\ufeffa()", "contains language bytes that cannot be reframed safely"),
    ("style", "\n  @ChArSeT 'x';", "contains language bytes that cannot be reframed safely"),
    ("script", "a = 1; // <!--<script>", "contains forbidden delimiter <script"),
    ("script", "x = '<!--'; y = '<script ';", "contains forbidden delimiter <script"),
]


@pytest.mark.parametrize(("element", "output", "message"), BREAK_OUT)
def test_break_out_outputs_are_refused(element, output, message):
    plan = prepare(f"<div><{element}>a</{element}></div>")
    [request] = plan.requests
    replies = [("formatted", plan.id, request[0], output, None, None)]
    assert refusal(lambda: finish(plan, replies)) == (
        "zarvo.format.provider-invalid",
        f"provider output for {request[0]} {message}",
        request[5],
        None,
    )


@pytest.mark.parametrize(
    ("source", "output"),
    [
        ("<script>a</script>", "a = 1; // <!--<script>-->"),
        ("<style>a</style>", "p { content: '</script' }"),
        ("<script>a = 1; // <!--<script>\n</script>", "a = 1; // <!--<script>"),
    ],
)
def test_safe_outputs_are_accepted(source, output):
    plan = prepare(source)
    [request] = plan.requests
    composed = finish(plan, [("formatted", plan.id, request[0], output, None, None)])[0]
    assert output in composed


ARGUMENT_ERRORS = [
    ("not a plan", [], TypeError, "argument 'plan': 'str' object cannot be cast as '_EmbeddedFormatPlan'"),
    (None, "abc", TypeError, "argument 'results': Can't extract `str` to `Vec`"),
    (None, 5, TypeError, "argument 'results': 'int' object cannot be cast as 'Sequence'"),
    (None, [["unchanged"] * 6], TypeError, "argument 'results': 'list' object cannot be cast as 'tuple'"),
    (None, [("unchanged",) * 5], ValueError, "expected tuple of length 6, but got tuple of length 5"),
    (None, [("unchanged", "i", "r", 1, None, None)], TypeError, "argument 'results': 'int' object cannot be cast as 'str'"),
    # Conversion comes before any status is tested.
    (None, [("bogus", "i", "r", None, None, None), ("unchanged", "i", "r", None, None, b"m")], TypeError,
     "argument 'results': 'bytes' object cannot be cast as 'str'"),
]


@pytest.mark.parametrize(("plan", "results", "error", "text"), ARGUMENT_ERRORS)
def test_argument_errors(plan, results, error, text):
    real = prepare("<script>a</script>")
    with pytest.raises(error) as caught:
        finish(real if plan is None else plan, results)
    assert type(caught.value) is error and str(caught.value) == text


def test_tiny_provider_round_trip():
    source = "<div>\n<script>\nif (a) {\nb();\n}\n</script>\n<style>\np {\ncolor: red;\n}\n</style>\n</div>"
    plan = prepare(source)
    composed, notices, identities = finish(plan, [reply(plan.id, request) for request in plan.requests])
    assert "    if (a) {\n      b();\n    }\n" in composed
    assert "    p {\n      color: red;\n    }\n" in composed
    assert reindent("a {\nb\n}") == "a {\n  b\n}"
    again = prepare(composed)
    assert again.formatted_source == composed and again.notices == notices
    assert finish(again, [reply(again.id, request) for request in again.requests])[0] == composed


@pytest.mark.parametrize("newline", ["\n", "\r\n"])
@pytest.mark.parametrize("indentation", ["\t", "\t\t", " \t", "\t  ", "   "])
@pytest.mark.parametrize("element", ["script", "style"])
def test_a_body_keeps_its_lines_indentation_characters(newline, indentation, element):
    # The body begins each line with its start tag's line's indentation as
    # written and two spaces; the end tag stands at that indentation; the
    # result is what the formatter leaves as it is.
    source = f"<span>{newline}{indentation}<{element}>{newline}a();{newline}</{element}></span>"
    plan = template_formatter.prepare_embedded_format(source)
    reply = ("formatted", plan.id, plan.requests[0][0], "a();\nb();", "p@1", None)
    finished = template_formatter.finish_embedded_format(plan, [reply])[0]
    n = newline
    assert finished == (f"<span>{n}{indentation}<{element}>{n}{indentation}  a();{n}{indentation}  b();{n}"
                        f"{indentation}</{element}></span>")
    assert template_formatter.format_template(finished) == finished
