"""Typed use of every public name built so far.

Checked with `mypy --strict` against the installed package and its stubs:
`assert_type` fails the check when a stub's type differs from the one written
here, also when it is `Any`. The file is also run against the installed
module, so the calls must work and their results must have the shapes the
stubs promise; the `describe_` functions take objects that only a failing
parse or format makes, and are checked only.
"""

from collections.abc import Mapping
from types import CodeType, MappingProxyType
from typing import Any

from typing_extensions import assert_type

import zarvo_core
import zarvo_core.sandbox
import zarvo_core.template_parser
from zarvo_core import html_transform, i18n, safe_eval, sandbox, template_formatter, template_parser
from zarvo_core._native import InternalError
from zarvo_core._native.safe_eval import safe_eval as native_safe_eval
from zarvo_core.i18n import CatalogCompiler
from zarvo_core.template_parser import parse_template

mark_html = html_transform.mark_html
transform_html = html_transform.transform_html
I18nCompileError = i18n.I18nCompileError
TemplateFormatError = template_formatter.TemplateFormatError
ParseDiagnostic = template_parser.ParseDiagnostic


def use_html_transform() -> None:
    marked = mark_html("<div><template c-render-id='c2'></template></div>", ("data-cid-c1",), "c-render-id")
    assert_type(marked, tuple[list[str], list[tuple[str, str, list[str]]]])
    segments, placeholders = marked
    for placeholder_id, placeholder_html, added in placeholders:
        segments.append(placeholder_id + placeholder_html + "".join(added))
    assert segments[0] == '<div data-cid-c1="">'

    attributes: tuple[str, ...] = ("data-v",)
    transformed = html_transform.transform_html(
        html="<div data-id='1'></div>",
        root_attributes=[],
        all_attributes=attributes,
        check_end_names=True,
        track_added_attributes_for_tags_with_this_attribute="data-id",
    )
    assert_type(transformed, tuple[str, dict[str, list[str]]])
    html, tracked = transformed
    assert html.startswith("<div") and tracked["1"] == ["data-v"]
    assert transform_html("<p></p>", [], [], track_added_attributes_for_tags_with_this_attribute=None)[1] == {}


def use_safe_eval() -> None:
    rewritten = safe_eval.safe_eval(source="x")
    assert_type(rewritten, str)
    assert rewritten.startswith("variable(")


def use_sandbox() -> None:
    assert_type(sandbox.evaluate("a + 1", {"a": 1}), Any)
    policy = sandbox.Policy(builtins=sandbox.SAFE_BUILTINS, types=sandbox.DEFAULT_TYPES | {bytearray},
                            max_width=80, max_range=1000)
    host = sandbox.Sandbox(policy, cache_size=16)
    assert_type(host.policy, sandbox.Policy)
    assert_type(host.policy.max_width, int)
    assert_type(host.policy.builtins, Mapping[str, object])
    assert_type(host.compile("len(a)"), CodeType)
    names = host.globals_for("len(a)", {"a": [1]})
    assert_type(names, dict[str, object])
    assert eval(host.compile("len(a)"), names) == 1  # noqa: S307
    scope = names["context"]
    assert isinstance(scope, sandbox.Scope) and scope.assigned == {}
    assert_type(sandbox.REFUSED_CALLABLES, tuple[object, ...])
    try:
        host.evaluate("'x'.center(100)", {})
    except sandbox.SandboxRefusal as refusal:
        assert_type(refusal.span, tuple[int, int])
        assert_type(refusal.step, str)
        denied: PermissionError = refusal
        assert refusal.reason.startswith("width 100") and denied.args == (str(refusal),)
    else:
        raise AssertionError("a width past the limit is evaluated")
    with sandbox.IsolatedSandbox(policy, workers=1, time_limit=2.5, memory_limit=256 * 2**20, reply_limit=2**20,
                                 preload=["json"], interpreter=None, max_evaluations=1) as isolated:
        assert_type(isolated, sandbox.IsolatedSandbox)
        assert_type(isolated.interpreter, str)
        assert_type(isolated.evaluate("len(a)", {"a": [1]}), Any)
        assert_type(isolated.time_limit, float)
        assert_type(isolated.memory_limit, int)
        assert_type(isolated.reply_limit, int)
        assert_type(isolated.preload, tuple[str, ...])
        assert_type(isolated.max_evaluations, int | None)
        try:
            isolated.evaluate("(x for x in a)", {"a": [1]})
        except sandbox.WorkerFailure as failure:
            assert_type(failure.cause, str)
            crashed: RuntimeError = failure
            assert failure.cause == "result" and crashed.args == (str(failure),)
        else:
            raise AssertionError("a generator crossed")
    assert isolated.closed


def use_constants() -> None:
    assert_type(template_parser.HTML_VOID_ELEMENTS, frozenset[str])
    assert_type(template_parser.RESERVED_TAG_NAMES, frozenset[str])
    assert_type(template_parser.ZARVO_DIRECTIVE_NAMES, frozenset[str])
    structural = template_parser.STRUCTURAL_TAG_ATTRIBUTE_NAMES
    assert_type(structural, MappingProxyType[str, frozenset[str]])
    assert "each" in structural["c-for"] and "br" in template_parser.HTML_VOID_ELEMENTS
    assert {"c-if", "c-raw"} <= template_parser.RESERVED_TAG_NAMES | template_parser.ZARVO_DIRECTIVE_NAMES


def use_parse_template() -> None:
    rules = {"my-tag": template_parser.TagRules(allowed_attrs=[["id"]])}
    parsed = template_parser.parse_template('<my-tag id="a">{{ name }}</my-tag>', lang="python", user_rules=rules)
    assert_type(parsed, template_parser.Template)
    assert [token.content for token in parsed.used_variables] == ["name"]
    try:
        template_parser.parse_template("<div>", None, None)
    except SyntaxError as error:
        diagnostic = template_parser.diagnostic_of(error)
        assert_type(diagnostic, ParseDiagnostic | None)
        assert diagnostic is not None and describe_diagnostic(diagnostic).startswith("zarvo.parse.syntax at 1:")
    else:
        raise AssertionError("an unclosed tag parses")


def use_tree_payloads() -> None:
    """An element's payload, and a node's variant, read with their types."""
    elements = template_parser.parse_template("<p>{{ x }}</p>").elements
    paragraph = elements[0]._0
    assert_type(paragraph, template_parser.Node.WithBody | template_parser.Node.SelfClosing | template_parser.Expr
                | template_parser.Text)
    match elements[0]:
        case template_parser.TemplateElement.Node(node):
            assert_type(node, template_parser.Node.WithBody | template_parser.Node.SelfClosing)
            assert node.name == "p" and node.introduced_variables == []
            if isinstance(node, template_parser.Node.WithBody):
                assert [type(element._0).__name__ for element in node.body.elements] == ["Expr"]
        case template_parser.TemplateElement.Expr() | template_parser.TemplateElement.Text():
            raise AssertionError("a <p> parses as a node")
    assert_type(zarvo_core.__version__, str)


def use_compile_template() -> None:
    parsed = template_parser.parse_template("Hello {{ name }}!")
    source = template_parser.compile_template(parsed)
    assert_type(source, str)
    assert source.startswith("def generate_template():\n")
    assert template_parser.compile_template(template=parsed, lang=None) == source
    try:
        template_parser.compile_template(parsed, "go")
    except ValueError as error:
        assert str(error).startswith("Compile error: ")
    else:
        raise AssertionError("Go source was generated")


def use_browser_analysis() -> None:
    ok, references = template_parser.analyze_browser_source("count + item.price", "expression")
    assert ok and [name for name, _, _ in references] == ["count", "item"]
    analysed, free, facts, writes = template_parser.analyze_component_source(
        "$component(({ scope }) => { scope.total = 1 })")
    assert analysed and free == [] and facts[0][4] == [(28, 33)]
    text = "$component(({ scope }) => { scope.total = 1 })"
    assert writes == template_parser.analyze_component_scope_writes(input=text)
    assert_type(writes, list[tuple[str, int, int, int, int]])


def describe_diagnostic(diagnostic: ParseDiagnostic) -> str:
    assert_type(diagnostic.code, str)
    assert_type(diagnostic.message, str)
    positions = (diagnostic.start_index, diagnostic.end_index, diagnostic.start_line,
                 diagnostic.start_column, diagnostic.end_line, diagnostic.end_column)
    assert_type(positions, tuple[int | None, int | None, int | None, int | None, int | None, int | None])
    if diagnostic.start_line is None or diagnostic.start_column is None:
        return f"{diagnostic.code}: {diagnostic.message}"
    return f"{diagnostic.code} at {diagnostic.start_line}:{diagnostic.start_column + 1}"


def describe_format_error(error: TemplateFormatError) -> str:
    assert_type(error.code, str)
    assert_type(error.message, str)
    assert_type(error.range, tuple[int, int] | None)
    assert_type(error.diagnostic, template_parser.ParseDiagnostic | None)
    if error.diagnostic is not None:
        return describe_diagnostic(error.diagnostic)
    return error.message if error.range is None else f"{error.message} at bytes {error.range[0]}..{error.range[1]}"


def use_format_template() -> None:
    formatted = template_formatter.format_template(source="<div><p>x</p></div>")
    assert_type(formatted, str)
    try:
        template_formatter.format_template("<div>")
    except TemplateFormatError as error:
        assert describe_format_error(error)


def use_catalog_compiler() -> None:
    compiler = i18n.CatalogCompiler()
    analysis = compiler.analyze_source(path="app/en.ftl", source="hello = Hi { -brand }\n-brand = Zarvo\n")
    assert_type(analysis, str)
    assert '"token":"-brand"' in analysis
    try:
        compiler.analyze_source("app/en.ftl", "hello = Hi\nhello = again\n")
    except I18nCompileError as error:
        assert describe_compile_error(error).startswith("I18N_DUPLICATE_MESSAGE")
    request = '{"schema_version":1,"active_locales":["en"],"packages":[],"catalogs":[]}'
    catalog = compiler.compile(request_json=request)
    assert_type(catalog, i18n.CompiledCatalog)
    assert len(catalog.revision) == 64
    assert_type(compiler.compile_link_unit(request), str)
    compiler.clear()


def use_text_catalog() -> None:
    catalog = i18n.TextCatalog("en", "hello = Hello\n    .title = Hi\n", origin="app.ftl")
    assert_type(catalog.format("hello"), str)
    assert_type(catalog.format("hello", attribute="title"), str)
    assert_type(catalog.entries(), list[tuple[str, bool, list[str]]])
    assert_type(catalog.origin, str)
    assert_type(i18n.canonicalize_locale("iw-il"), str)
    assert_type(i18n.locale_direction(value="ar"), str | None)
    assert_type(i18n.request_locale("zh-TW, en;q=0.5", ("en", "zh-Hant"), default="en"), str)


def describe_compiled_catalog(catalog: i18n.CompiledCatalog) -> str:
    assert_type(catalog.schema_version, int)
    assert_type(catalog.format_number("en", "plain", "1.5"), str)
    assert_type(catalog.parse_number_json("en", "plain", input="1,234.5"), str)
    assert_type(catalog.format_percent("en", "share", "0.125"), str)
    assert_type(catalog.parse_percent_json(locale="en", profile="share", input="12.5%"), str)
    assert_type(catalog.format_currency("en", "money", "2.345", currency="EUR"), str)
    assert_type(catalog.format_relative_time("en", "days", "-1", "day"), str)
    assert_type(catalog.format_list("en", "and", ("a", "b")), str)
    assert_type(catalog.format_unit("en", "short", "5", unit="meter"), str)
    assert_type(catalog.browser_parser_artifact_json("en"), str)
    assert_type(catalog.browser_artifact_json(locale="en", request_json="{}"), str)
    assert_type(catalog.format("en", "hello"), str)
    assert_type(catalog.format_map("en", "count", {"n": ("int", "2")}), str)
    assert_type(catalog.format_map("en", "count", {"n": ["int", "2"]}, attribute=None), str)
    assert_type(catalog.format_map(locale="en", message_id="count", args={"n": {"type": "int", "value": "2"}}), str)
    assert_type(catalog.resolve_json("en", "count", '{"n":["int","2"]}', attribute=None), str)
    assert_type(catalog.resolve_rich_json("en", "terms", "{}", '["link"]'), str)
    assert_type(catalog.format_date("en", "short", 2024, 2, 29), str)
    assert_type(catalog.parse_date_json("en", "short", "2/29/24"), str)
    assert_type(catalog.parse_date_segments_json("en", "boxes", year="2024", month="Feb", day="29"), str)
    assert_type(catalog.format_time("en", "short", 13, 5, 0, 0), str)
    assert_type(catalog.parse_time_json("en", "short", "1:05 PM"), str)
    assert_type(catalog.parse_time_segments_json("en", "boxes", "1", "05", None, "PM"), str)
    assert_type(catalog.format_datetime("en", "zoned", 2024, 7, 10, 9, 30, 0, 0, "Europe/Berlin", 7200, 1720596600), str)
    assert_type(catalog.parse_datetime_json("en", "text", "7/10/24, 9:30 AM"), str)
    assert_type(catalog.parse_datetime_segments_json("en", "boxes", "2024", "7", "10", "9", "30", "0", None), str)
    return catalog.revision + catalog.formats_revision + catalog.artifact_json()


def use_embedded_format() -> None:
    identity = template_formatter.python_expression_provider()
    assert_type(identity, str)
    plan = template_formatter.prepare_embedded_format(source="<script>a( 1 )</script>")
    assert_type(plan, template_formatter._EmbeddedFormatPlan)
    assert_type(plan.id, str)
    assert_type(plan.formatted_source, str)
    replies: list[tuple[str, str, str, str | None, str | None, str | None]] = []
    for region_id, language, _context, _source, text, (start, end), indent, newline in plan.requests:
        assert start <= end and indent >= 2 and newline and language
        replies.append(("formatted", plan.id, region_id, text, identity, None))
    for code, message, notice_region, notice_language in plan.notices:
        assert code and message and (notice_region or notice_language or True)
    composed, notices, identities = template_formatter.finish_embedded_format(plan, results=replies)
    assert_type(composed, str)
    assert_type(notices, list[tuple[str, str, str | None, str | None]])
    assert_type(identities, list[str])


def describe_compile_error(error: i18n.I18nCompileError) -> str:
    assert_type(error.code, str)
    assert_type(error.diagnostic_json, str)
    return error.code + error.diagnostic_json


def use_dotted_imports() -> None:
    # Each submodule imports by its dotted names, as the same module object.
    assert zarvo_core.template_parser is template_parser
    assert zarvo_core.sandbox is sandbox
    assert_type(parse_template("{{ x }}"), template_parser.Template)
    assert_type(CatalogCompiler(), i18n.CatalogCompiler)
    assert_type(native_safe_eval("x"), str)
    assert native_safe_eval("x") == safe_eval.safe_eval("x")


def use_exceptions() -> None:
    # Callers catch these by their bases.
    format_error: ValueError = TemplateFormatError("format")
    compile_error: ValueError = I18nCompileError("compile")
    internal_error: RuntimeError = InternalError("invariant")
    for error in (format_error, compile_error, internal_error):
        try:
            raise error
        except (ValueError, RuntimeError) as caught:
            assert caught.args == (str(error),)


if __name__ == "__main__":
    use_html_transform()
    use_safe_eval()
    use_sandbox()
    use_parse_template()
    use_tree_payloads()
    use_compile_template()
    use_browser_analysis()
    use_constants()
    use_exceptions()
    use_dotted_imports()
    use_format_template()
    use_catalog_compiler()
    use_text_catalog()
    use_embedded_format()
