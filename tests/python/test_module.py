"""The module spine: submodules, `__all__`, constants, exception types, init."""

import subprocess
import sys
import textwrap
import types

import pytest

import zarvo_core
from zarvo_core import _native

SUBMODULES = ["html_transform", "i18n", "safe_eval", "template_formatter", "template_parser"]

# The full, ordered `__all__` of each submodule; a name that is not built yet
# is simply absent, but those present keep this order.
FULL_ALL = {
    "html_transform": ["transform_html", "mark_html"],
    "i18n": ["canonicalize_locale", "locale_direction", "request_locale", "TextCatalog", "CatalogCompiler", "CompiledCatalog",
             "I18nCompileError"],
    "safe_eval": ["safe_eval"],
    "template_formatter": ["format_template", "python_expression_provider", "prepare_embedded_format",
                           "finish_embedded_format", "_EmbeddedFormatPlan", "TemplateFormatError"],
    "template_parser": ["parse_template", "compile_template", "analyze_browser_source",
                        "analyze_component_scope_writes", "analyze_component_source", "diagnostic_of", "ParseDiagnostic", "Token",
                        "Comment", "HtmlAttrKind", "FillDataField", "FillDataPattern", "HtmlAttr", "HtmlStartTag",
                        "HtmlEndTag", "Expr", "Text", "Node", "TemplateElement", "StaticNamedSlot", "Template",
                        "TagRules", "HTML_VOID_ELEMENTS", "RESERVED_TAG_NAMES", "ZARVO_DIRECTIVE_NAMES",
                        "STRUCTURAL_TAG_ATTRIBUTE_NAMES"],
}


def test_parent_module_lists_the_five_submodules():
    assert _native.__all__ == SUBMODULES
    for name in SUBMODULES:
        submodule = getattr(_native, name)
        assert isinstance(submodule, types.ModuleType)
        assert submodule.__name__ == name
        assert getattr(zarvo_core, name) is submodule
        # The package enters each submodule under both dotted names.
        assert sys.modules[f"zarvo_core._native.{name}"] is submodule
        assert sys.modules[f"zarvo_core.{name}"] is submodule


def test_dotted_imports_work_as_a_first_import():
    script = textwrap.dedent("""
        import sys
        from zarvo_core._native.safe_eval import safe_eval
        from zarvo_core.template_parser import parse_template
        from zarvo_core.i18n import CatalogCompiler
        import zarvo_core.template_parser
        import zarvo_core._native
        assert zarvo_core.template_parser is zarvo_core._native.template_parser
        assert parse_template is zarvo_core._native.template_parser.parse_template
        assert CatalogCompiler is zarvo_core._native.i18n.CatalogCompiler
        assert safe_eval("x") == "variable(context, source, (0, 1), 'x')"
    """)
    ran = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60)
    assert ran.returncode == 0, ran.stderr


@pytest.mark.parametrize("name", SUBMODULES)
def test_submodule_all_is_an_ordered_subsequence(name):
    submodule = getattr(_native, name)
    present = [item for item in FULL_ALL[name] if hasattr(submodule, item)]
    # `__all__` comes into being with the first member added.
    listed = getattr(submodule, "__all__", [])
    assert listed == present
    for item in listed:
        assert hasattr(submodule, item)


def test_all_ends_as_specified():
    assert _native.template_parser.__all__[-4:] == [
        "HTML_VOID_ELEMENTS", "RESERVED_TAG_NAMES", "ZARVO_DIRECTIVE_NAMES", "STRUCTURAL_TAG_ATTRIBUTE_NAMES"]
    assert _native.i18n.__all__[-1] == "I18nCompileError"
    assert _native.template_formatter.__all__[-1] == "TemplateFormatError"


def test_constant_sets():
    parser = _native.template_parser
    assert parser.HTML_VOID_ELEMENTS == frozenset(
        "area base br col embed hr img input link meta param source track wbr".split())
    assert parser.RESERVED_TAG_NAMES == frozenset(
        ["c-if", "c-elif", "c-else", "c-for", "c-empty", "c-raw", "c-fill", "c-slot"])
    directives = parser.ZARVO_DIRECTIVE_NAMES
    assert directives == frozenset(["c-if", "c-elif", "c-else", "c-for", "c-empty", "c-bind", "#c-key",
                                    "#c-ignore", "$c-props", "c-$c-props"])
    assert {"c-raw", "c-fill", "c-slot"}.isdisjoint(directives)
    for constant in (parser.HTML_VOID_ELEMENTS, parser.RESERVED_TAG_NAMES, directives):
        assert type(constant) is frozenset


def test_structural_mapping_is_read_only_and_ordered():
    mapping = _native.template_parser.STRUCTURAL_TAG_ATTRIBUTE_NAMES
    assert type(mapping) is types.MappingProxyType
    assert list(mapping) == ["c-if", "c-elif", "c-else", "c-for", "c-empty", "c-raw", "c-fill", "c-slot"]
    assert mapping["c-if"] == frozenset({"cond"})
    assert mapping["c-else"] == frozenset()
    assert mapping["c-for"] == frozenset({"each"})
    assert mapping["c-fill"] == frozenset({"name", "c-name", "data", "fallback", "c-bind"})
    assert mapping["c-slot"] == frozenset({"name", "c-name", "required", "c-required", "c-bind", "c-if", "c-elif",
                                           "c-else", "c-for", "c-empty"})
    assert all(type(value) is frozenset for value in mapping.values())
    with pytest.raises(TypeError):
        mapping["c-if"] = frozenset()  # type: ignore[index]


@pytest.mark.parametrize(
    "submodule, name, module_name",
    [("template_formatter", "TemplateFormatError", "zarvo_core.template_formatter"),
     ("i18n", "I18nCompileError", "zarvo_core.i18n")],
)
def test_exception_types(submodule, name, module_name):
    error_type = getattr(getattr(_native, submodule), name)
    assert error_type.__mro__ == (error_type, ValueError, Exception, BaseException, object)
    assert error_type.__name__ == name
    assert error_type.__module__ == module_name
    assert error_type.__doc__ is None
    raised = error_type("a message")
    assert str(raised) == "a message" and raised.args == ("a message",)


def test_internal_error_is_a_runtime_error_outside_all():
    assert issubclass(_native.InternalError, RuntimeError)
    for name in SUBMODULES:
        assert "InternalError" not in getattr(getattr(_native, name), "__all__", [])
    assert "InternalError" not in _native.__all__


def test_reimport_gives_the_identical_module():
    first = _native
    parser = first.template_parser
    del sys.modules["zarvo_core._native"]
    import zarvo_core._native as again

    assert again is first
    assert again.template_parser is parser


def test_second_interpreter_is_refused():
    script = textwrap.dedent(
        """
        import zarvo_core._native
        try:
            # 3.13 renamed the module; its run_string returns the failure
            # (a namespace whose `formatted` is "Type: message").
            import _interpreters as interpreters
        except ImportError:
            # 3.10 to 3.12: run_string raises RunFailedError("<class 'Type'>: message").
            import _xxsubinterpreters as interpreters
        interpreter = interpreters.create()
        try:
            failure = interpreters.run_string(interpreter, "import zarvo_core._native")
            failure = failure.formatted if failure is not None else ""
        except getattr(interpreters, "RunFailedError", ()) as raised:
            failure = str(raised)
        assert "ImportError" in failure, failure
        assert "subinterpreters" in failure, failure
        print("refused")
        """
    )
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, check=False)
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "refused"


def test_parse_diagnostic_class_surface():
    diagnostic_type = _native.template_parser.ParseDiagnostic
    assert diagnostic_type.__module__ == "builtins"
    assert diagnostic_type.__qualname__ == "ParseDiagnostic"
    assert diagnostic_type.__doc__.startswith("Machine-readable details for one template parse failure.")
    with pytest.raises(TypeError):
        diagnostic_type()
    with pytest.raises(TypeError):
        type("Sub", (diagnostic_type,), {})
