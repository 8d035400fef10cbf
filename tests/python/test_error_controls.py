"""No error sends a control character of its input to a terminal or a log:
every entry point that quotes input writes C0, DEL and C1 controls as the
catalog side's quoted texts do (`\\0`, `\\t`, `\\r`, `\\n`, `\\u{1b}`), in
its message, its arguments, a SyntaxError's `text` (which keeps its tabs, as
a frame's source line does) and its diagnostic."""

from __future__ import annotations

import json
import pickle

import pytest

from i18n_projects import catalog, request
from zarvo_core import html_transform, i18n, safe_eval, sandbox, template_formatter, template_parser

ESC = "\x1b[2J"
SHOWN_ESC = "\\u{1b}[2J"


def raw_controls(text: str, *, tabs: bool = False) -> list[str]:
    """The control characters of `text` an error may not hold as they are."""
    return [c for c in text if (ord(c) < 0x20 or 0x7F <= ord(c) <= 0x9F) and not (tabs and c == "\t")]


def compiled(source: str) -> str:
    return template_parser.compile_template(template_parser.parse_template(source))


def embedded_plan() -> template_formatter.EmbeddedFormatPlan:
    return template_formatter.prepare_embedded_format("<span>\n<script>\na();\n</script></span>")


def finished_with(**changes: str) -> object:
    plan = embedded_plan()
    result = {"status": "formatted", "plan": plan.id, "region": plan.requests[0][0], "text": "a();",
              "provider": "p@1"}
    result.update(changes)
    return template_formatter.finish_embedded_format(plan, [(*result.values(), None)])


CASES = {
    # entry point, what it is given: (the call, a text its error must show)
    "parse_template, a tag name": (lambda: template_parser.parse_template(f"<p{ESC}\x9b>x</p>"),
                                   f"'</p{SHOWN_ESC}\\u{{9b}}>'"),
    "parse_template, an expression": (lambda: template_parser.parse_template(f"<p>{{{{ a{ESC}b }}}}</p>"),
                                      "token \\u{1b} at"),
    "parse_template, a quoted expression": (
        lambda: template_parser.parse_template("<p c-title=\"{{ '\x7f\x00\t' }}\"></p>"), "'\\u{7f}\\0\\t'"),
    "parse_template, a loop clause": (
        lambda: template_parser.parse_template(f"<c-for each=\"[(x := 1) for x in '{ESC}']\">y</c-for>"),
        f"'{SHOWN_ESC}'"),
    "compile_template, a component name": (lambda: compiled(f'<c-component is="a b{ESC}"></c-component>'),
                                           f'"a b{SHOWN_ESC}"'),
    "compile_template, an element name": (lambda: compiled(f'<c-element is="a\x85">x</c-element>'), '"a\\u{85}"'),
    "safe_eval, a parse error": (lambda: safe_eval.safe_eval(f"a{ESC}\x1b[31mb"), "token \\u{1b} at"),
    "safe_eval, a quoted range": (lambda: safe_eval.safe_eval(f"'a{ESC}\r\n"), f"''a{SHOWN_ESC}'"),
    "safe_eval, a located refusal": (lambda: safe_eval.safe_eval(f"(yield '{ESC}\t\x9b')"), "Yield at byte range"),
    "safe_eval, a comment alone": (lambda: safe_eval.safe_eval(f"# {ESC}\t\r\n"), f"'# {SHOWN_ESC}\\t\\r\\n'"),
    "sandbox, a rewriter refusal": (lambda: sandbox.Sandbox().evaluate(f"x + '{ESC}' +", {"x": 1}), "byte range"),
    "SandboxRefusal": (lambda: (_ for _ in ()).throw(sandbox.SandboxRefusal(f"step{ESC}", (0, 1), "\x85why")),
                       f"step{SHOWN_ESC} refused at 0..1: \\u{{85}}why"),
    "format_template": (lambda: template_formatter.format_template(f"<p\x00>{{{{ a{ESC} }}}}</p>"), "<p\\0>"),
    "finish_embedded_format, a region": (lambda: finished_with(region=f"r{ESC}"), f"ID r{SHOWN_ESC}"),
    "finish_embedded_format, a status": (lambda: finished_with(status=f"ok{ESC}"), f"status ok{SHOWN_ESC}"),
    "transform_html": (lambda: html_transform.transform_html(f"</a{ESC}>", ["r"], ["v"]), f"`</a{SHOWN_ESC}>`"),
    "transform_html, end names checked": (
        lambda: html_transform.transform_html(f"<a>x</a\x9f>", ["r"], ["v"], check_end_names=True), "`</a\\u{9f}>`"),
    "analyze_browser_source": (lambda: template_parser.analyze_browser_source("x", f"m{ESC}"), f'"m{SHOWN_ESC}"'),
    "i18n, a request's key": (lambda: i18n.CatalogCompiler().compile('{"schema_version": 1, "\\u001b": 1}'),
                              "field `\\u{1b}`"),
    "i18n, a locale": (lambda: i18n.canonicalize_locale(f"en-{ESC}"), f'"en-{SHOWN_ESC}"'),
    "i18n, a package": (lambda: i18n.CatalogCompiler().compile(request([catalog("app/en.ftl", "m = a",
                                                                                package=f"p{ESC}")])),
                        f'"p{SHOWN_ESC}"'),
    "TextCatalog, its origin": (lambda: i18n.TextCatalog("en", "m = {", f"o{ESC}\n"), f"in o{SHOWN_ESC}\\n:"),
}


@pytest.mark.parametrize("name", CASES)
def test_an_error_shows_no_control_character_of_its_input(name):
    call, shown = CASES[name]
    with pytest.raises(Exception) as raised:
        call()
    error = raised.value
    assert shown in str(error), (name, str(error))
    # The message, as its first argument, its `message` and its diagnostic's:
    # a frame's lines keep the tabs of their source line; any other message
    # is one line.
    diagnostic = getattr(error, "diagnostic", None)
    messages = [str(error.args[0]), getattr(error, "message", ""), getattr(diagnostic, "message", "")]
    for message in messages:
        frame = message.startswith("Parse error:  -->")
        assert not raw_controls(message.replace("\n", "") if frame else message, tabs=frame), (name, message)
    # A SyntaxError's location: its `text` keeps tabs, as a frame does.
    location = error.args[1] if isinstance(error, SyntaxError) and len(error.args) > 1 else ()
    assert not any(raw_controls(str(part), tabs=True) for part in location), (name, location)
    assert not raw_controls(getattr(error, "text", None) or "", tabs=True), (name, error.text)
    if hasattr(error, "diagnostic_json"):
        assert not raw_controls(error.diagnostic_json), name
        assert not raw_controls(json.loads(error.diagnostic_json)["message"]), name
    # The escaped form is what crosses a pickle (and a worker process).
    assert str(pickle.loads(pickle.dumps(error))) == str(error), name


def test_a_located_line_keeps_its_tabs_and_its_columns():
    with pytest.raises(SyntaxError) as raised:
        safe_eval.safe_eval("\t(yield '\x1b')")
    error = raised.value
    assert error.text == "\t(yield '\\u{1b}')"
    # The columns count the characters as written, as the diagnostic's do.
    assert (error.lineno, error.offset, error.end_offset) == (1, 3, 12)


def test_the_sandbox_places_cpythons_refusal_with_its_line_escaped():
    # The rewriter accepts it; CPython refuses the rewritten code, and the
    # sandbox places CPython's refusal of the expression itself.
    expression = "'\x1b\t' + len([*a for a in rows])"
    with pytest.raises(SyntaxError) as raised:
        sandbox.Sandbox().evaluate(expression, {})
    error = raised.value
    assert error.filename == "<sandbox>" and error.text == "'\\u{1b}\t' + len([*a for a in rows])"
    with pytest.raises(SyntaxError) as cpython:
        compile(expression, "<sandbox>", "eval")
    assert (error.msg, error.offset, error.end_offset) == (cpython.value.msg, cpython.value.offset,
                                                           cpython.value.end_offset)
