"""Every error the package raises pickles and comes back equal, with its
fields: one of each kind round-tripped, and errors raised in a
`ProcessPoolExecutor` worker read back in the parent.

An exception and a `ParseDiagnostic` compare by identity, so "equal" here is
the same class, the same `args` and `str`, and the same attributes, a
diagnostic among them compared by its eight fields.
"""

from __future__ import annotations

import json
import multiprocessing
import pickle
from collections.abc import Callable
from concurrent.futures import ProcessPoolExecutor

import pytest

from zarvo_core import _native, html_transform, i18n, safe_eval, sandbox, template_formatter, template_parser

DIAGNOSTIC_FIELDS = ("code", "message", "start_index", "end_index", "start_line", "start_column", "end_line",
                     "end_column")


def fields(value: object) -> object:
    """What an attribute value is compared by."""
    if isinstance(value, template_parser.ParseDiagnostic):
        return ("ParseDiagnostic", *(getattr(value, name) for name in DIAGNOSTIC_FIELDS))
    return value


def state(error: BaseException) -> tuple[object, ...]:
    return (type(error), error.args, str(error),
            {name: fields(value) for name, value in sorted(vars(error).items())})


def raised(call: Callable[[], object]) -> BaseException:
    try:
        call()
    except BaseException as error:  # noqa: BLE001 - every kind is wanted here
        return error
    raise AssertionError("the call raised nothing")


def compile_request(source: str) -> str:
    return json.dumps({"schema_version": 1, "active_locales": ["en"],
                       "packages": [{"name": "app", "source_locale": "en"}],
                       "catalogs": [{"path": "app/en.ftl", "package": "app", "layer": "base", "precedence": 0,
                                     "locale": "en", "source": source}]})


def isolated_failure() -> BaseException:
    with sandbox.IsolatedSandbox(workers=1) as isolated:
        return raised(lambda: isolated.evaluate("len(x)", {"x": 1}))


ERRORS: dict[str, Callable[[], BaseException]] = {
    "parse_template SyntaxError with a diagnostic": lambda: raised(
        lambda: template_parser.parse_template("<div>\n  <span>\n</div>")),
    "a diagnostic without positions": lambda: _with_diagnostic(ValueError("Parse error: x"), _native._parse_diagnostic(
        "zarvo.parse.value", "Parse error: x", None, None, None, None, None, None)),
    "parse_template language ValueError": lambda: raised(lambda: template_parser.parse_template("x", lang="cobol")),
    "compile_template SyntaxError": lambda: raised(lambda: template_parser.compile_template(
        template_parser.parse_template('<c-element is="br">x</c-element>'))),
    "compile_template ValueError": lambda: raised(lambda: template_parser.compile_template(
        template_parser.parse_template("<p>x</p>", lang="js"), lang="js")),
    "TemplateFormatError with a diagnostic": lambda: raised(lambda: template_formatter.format_template("<div>")),
    "TemplateFormatError without a position": lambda: raised(
        lambda: template_formatter.format_template('<div class="a" {# fmt: skip #}></div>')),
    "transform_html ValueError": lambda: raised(lambda: html_transform.transform_html("<!x>", [], [])),
    "safe_eval SyntaxError": lambda: raised(lambda: safe_eval.safe_eval("a +")),
    "I18nCompileError": lambda: raised(
        lambda: i18n.CatalogCompiler().compile(compile_request("hello = Hello { $name\n"))),
    "TextCatalog ValueError": lambda: raised(lambda: i18n.TextCatalog("en", "hello = {", "app/en.ftl")),
    "argument TypeError": lambda: raised(lambda: template_parser.parse_template(1)),  # type: ignore[arg-type]
    "OverflowError with a note": lambda: raised(lambda: template_parser.Token("a", 0, 1, (2**64, 1))),
    "UnicodeEncodeError": lambda: raised(lambda: safe_eval.safe_eval("\ud800")),
    "InternalError": lambda: _native.InternalError("invariant broken"),
    "SandboxRefusal": lambda: raised(lambda: sandbox.evaluate("user.__class__", {"user": 1})),
    "WorkerFailure": lambda: sandbox.WorkerFailure("time", "no answer within 1 s", "f()"),
    "an isolated evaluation's error": isolated_failure,
}


def _with_diagnostic(error: BaseException, diagnostic: object) -> BaseException:
    error.diagnostic = diagnostic  # type: ignore[attr-defined]
    return error


@pytest.mark.parametrize("kind", ERRORS)
def test_each_kind_of_error_round_trips(kind):
    error = ERRORS[kind]()
    for protocol in (0, pickle.HIGHEST_PROTOCOL):
        again = pickle.loads(pickle.dumps(error, protocol))
        assert state(again) == state(error)


def test_the_errors_carry_what_they_are_compared_by():
    """The table's errors are the ones meant: each carries its fields."""
    parsed = ERRORS["parse_template SyntaxError with a diagnostic"]()
    assert template_parser.diagnostic_of(parsed).start_line == 3
    formatted = ERRORS["TemplateFormatError with a diagnostic"]()
    assert (formatted.code, formatted.range, formatted.diagnostic.code) == (
        "zarvo.format.syntax", (0, 5), "zarvo.parse.syntax")
    assert ERRORS["I18nCompileError"]().code
    assert ERRORS["OverflowError with a note"]().__notes__ == ["argument 'line_col'"]
    assert ERRORS["SandboxRefusal"]().step == "attribute"


def test_a_diagnostic_round_trips_alone_and_copies():
    diagnostic = template_parser.diagnostic_of(ERRORS["parse_template SyntaxError with a diagnostic"]())
    again = pickle.loads(pickle.dumps(diagnostic))
    assert type(again) is template_parser.ParseDiagnostic
    assert fields(again) == fields(diagnostic) and repr(again) == repr(diagnostic)
    assert again is not diagnostic and again != diagnostic  # compared by identity, as ever


@pytest.mark.parametrize("arguments, message", [
    ((1, "m", None, None, None, None, None, None), "argument 'code': 'int' object cannot be cast as 'str'"),
    (("c", "m", "0", None, None, None, None, None), "argument 'start_index': 'str' object cannot be interpreted as "
                                                    "an integer"),
    (("c", "m"), "_parse_diagnostic() missing 6 required positional arguments: 'start_index', 'end_index', "
                 "'start_line', 'start_column', 'end_line', and 'end_column'"),
])
def test_the_rebuild_function_refuses_what_no_diagnostic_holds(arguments, message):
    with pytest.raises(TypeError) as refused:
        _native._parse_diagnostic(*arguments)
    assert str(refused.value) == message
    with pytest.raises(OverflowError) as negative:
        _native._parse_diagnostic("c", "m", None, None, None, None, None, -1)
    assert negative.value.__notes__ == ["argument 'end_column'"]


def test_diagnostic_of_reads_only_a_parse_diagnostic():
    assert template_parser.diagnostic_of(ValueError("x")) is None
    assert template_parser.diagnostic_of(_with_diagnostic(SyntaxError("x"), "not one")) is None
    assert template_parser.diagnostic_of(ERRORS["TemplateFormatError without a position"]()) is None
    with pytest.raises(TypeError, match=r"^argument 'error': 'str' object cannot be cast as 'BaseException'$"):
        template_parser.diagnostic_of("x")  # type: ignore[arg-type]


def parse_in_worker(source: str) -> str:
    template_parser.parse_template(source)
    return template_formatter.format_template(source)


def test_errors_raised_in_a_process_pool_worker_come_back():
    sources = ["<div>\n  <span>\n</div>", '<div class="a" {# fmt: skip #}></div>']
    expected = [raised(lambda: parse_in_worker(source)) for source in sources]
    with ProcessPoolExecutor(max_workers=1, mp_context=multiprocessing.get_context("spawn")) as pool:
        futures = [pool.submit(parse_in_worker, source) for source in sources]
        got = [raised(future.result) for future in futures]
    assert [type(error) for error in got] == [SyntaxError, template_formatter.TemplateFormatError]
    assert [state(error) for error in got] == [state(error) for error in expected]
