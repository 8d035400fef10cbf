"""Misuses that the stubs must make mypy refuse.

Each line that must be refused ends with a comment: `# E:`, mypy's error code
in brackets, and part of mypy's message for that line. No other line may be
refused.
"""

from zarvo_core import html_transform, i18n, safe_eval, sandbox, template_formatter, template_parser


def misuse(diagnostic: template_parser.ParseDiagnostic, error: template_formatter.TemplateFormatError,
           compile_error: i18n.I18nCompileError) -> None:
    html_transform.mark_html(1, [], "x")  # E: [arg-type] Argument 1 to "mark_html" has incompatible type "int"; expected "str"
    html_transform.mark_html("", [b"data-x"], "x")  # E: [list-item] List item 0 has incompatible type "bytes"; expected "str"
    html_transform.transform_html("", [], [], True)  # E: [call-arg] Too many positional arguments for "transform_html"
    html_transform.mark_html("", "data-x", "x")  # E: [arg-type] Argument 2 to "mark_html" has incompatible type "str"
    template_parser.TagRules(allowed_slots="ab")  # E: [arg-type] Argument "allowed_slots" to "TagRules" has incompatible type "str"
    template_parser.TagRules(allowed_attrs=["ab"])  # E: [list-item] List item 0 has incompatible type "str"
    rewritten: bytes = safe_eval.safe_eval("x")  # E: [assignment] expression has type "str", variable has type "bytes"
    sandbox.evaluate("x", context={})  # E: [call-arg] Unexpected keyword argument "context" for "evaluate"
    sandbox.Policy(sandbox.SAFE_BUILTINS)  # E: [call-arg] Too many positional arguments for "Policy"
    sandbox.Sandbox().policy = sandbox.Policy()  # E: [misc] Property "policy" defined in "Sandbox" is read-only
    sandbox.Policy().max_range = 1  # E: [misc] Property "max_range" defined in "Policy" is read-only
    sandbox.IsolatedSandbox(sandbox.Policy(), 2)  # E: [call-arg] Too many positional arguments for "IsolatedSandbox"
    sandbox.IsolatedSandbox(time_limit="1")  # E: [arg-type] Argument "time_limit" to "IsolatedSandbox" has incompatible type "str"; expected "float"
    sandbox.IsolatedSandbox(max_evaluations=1.5)  # E: [arg-type] Argument "max_evaluations" to "IsolatedSandbox" has incompatible type "float"; expected "int | None"
    template_parser.HTML_VOID_ELEMENTS.add("x")  # E: [attr-defined] "frozenset[str]" has no attribute "add"
    template_parser.STRUCTURAL_TAG_ATTRIBUTE_NAMES["c-if"] = frozenset()  # E: [index] Unsupported target for indexed assignment
    diagnostic.code = "other"  # E: [misc] Property "code" defined in "ParseDiagnostic" is read-only
    diagnostic.start_line + 1  # E: [operator] Unsupported operand types for + ("None" and "int")
    error.range[0]  # E: [index] Value of type "tuple[int, int] | None" is not indexable
    error.diagnostic.code  # E: [union-attr] Item "None" of "ParseDiagnostic | None" has no attribute "code"
    compile_error.message  # E: [attr-defined] "I18nCompileError" has no attribute "message"
    template_parser.diagnostic_of("x")  # E: [arg-type] Argument 1 to "diagnostic_of" has incompatible type "str"; expected "BaseException"
    template_parser.parse_template("x").elements[0]._0.start_tag  # E: [union-attr] Item "Expr" of "WithBody | SelfClosing | Expr | Text" has no attribute "start_tag"


def misuse_catalog(catalog: i18n.CompiledCatalog) -> None:
    catalog.format_map("en", "count", '{"n":["int","2"]}')  # E: [arg-type] Argument 3 to "format_map" of "CompiledCatalog" has incompatible type "str"
    catalog.format_map("en", "count", {"n": ("int", 2)})  # E: [dict-item] Dict entry 0 has incompatible type
