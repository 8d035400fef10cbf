"""`help()` has something to say about every public callable: each function,
class and method of every submodule (the native ones and the pure-Python
ones) has a docstring that is more than its text signature.

Three kinds are left out on purpose: the two exception classes, made with no
docstring of their own as plain `ValueError` subclasses; the variant classes
of `Node` and `TemplateElement`, whose docstring is their constructor's text
signature alone; and the read-only attributes of the native classes.
"""

from __future__ import annotations

import importlib
import inspect
from pathlib import Path
from typing import Iterator

import pytest

import zarvo_core
from zarvo_core import _native
from zarvo_core.i18n import I18nCompileError
from zarvo_core.template_formatter import TemplateFormatError

BARE_EXCEPTIONS = {TemplateFormatError, I18nCompileError}


def submodules() -> Iterator[tuple[str, object]]:
    for name in _native.__all__:
        yield name, getattr(_native, name)
    for path in sorted(Path(zarvo_core.__file__).parent.glob("[a-z]*.py")):
        yield path.stem, importlib.import_module(f"zarvo_core.{path.stem}")


def public_callables() -> Iterator[tuple[str, object]]:
    """(qualified name, object) for every public function, class and method;
    a variant class is walked like its base."""
    for module_name, module in submodules():
        for name in module.__all__:
            item = getattr(module, name)
            if not callable(item):
                continue
            yield f"{module_name}.{name}", item
            classes = [(f"{module_name}.{name}", item)] if inspect.isclass(item) else []
            while classes:
                qualified, cls = classes.pop()
                for attribute, value in vars(cls).items():
                    if attribute.startswith("_"):
                        continue
                    if inspect.isclass(value) and issubclass(value, cls):
                        classes.append((f"{qualified}.{attribute}", value))
                        yield f"{qualified}.{attribute}", value
                    elif isinstance(value, (staticmethod, classmethod)):
                        yield f"{qualified}.{attribute}", value.__func__
                    elif inspect.isroutine(value):
                        yield f"{qualified}.{attribute}", value


CALLABLES = sorted(public_callables(), key=lambda pair: pair[0])


def test_the_walk_reaches_every_kind():
    names = {name for name, _ in CALLABLES}
    assert {"i18n.CompiledCatalog.format_number", "i18n.CatalogCompiler.compile", "i18n.TextCatalog.entries",
            "template_parser.parse_template", "template_parser.Node.WithBody", "sandbox.Sandbox.variable",
            "sandbox.evaluate", "template_formatter._EmbeddedFormatPlan"} <= names


@pytest.mark.parametrize("name, item", CALLABLES, ids=[name for name, _ in CALLABLES])
def test_every_public_callable_has_a_docstring(name, item):
    if item in BARE_EXCEPTIONS:
        assert item.__doc__ is None
    elif inspect.isclass(item) and item.__base__ in (_native.template_parser.Node,
                                                     _native.template_parser.TemplateElement):
        assert item.__text_signature__ and not item.__doc__
    else:
        assert (item.__doc__ or "").strip(), f"{name} has no docstring"


@pytest.mark.parametrize("cls", [zarvo_core.i18n.CompiledCatalog, zarvo_core.i18n.CatalogCompiler,
                                 zarvo_core.i18n.TextCatalog])
def test_catalog_methods_keep_their_text_signature_before_the_description(cls):
    for name, method in vars(cls).items():
        if inspect.isroutine(method) and not name.startswith("_"):
            assert method.__text_signature__.startswith("($self"), name


@pytest.mark.parametrize("name", _native.__all__)
def test_every_submodule_says_what_it_does(name):
    module = getattr(_native, name)
    first_line = (module.__doc__ or "").partition("\n")[0]
    assert first_line.endswith("."), f"{name}: {module.__doc__!r}"
    assert importlib.import_module(f"zarvo_core.{name}").__doc__ == module.__doc__


def failing_compile_of_c_element() -> None:
    tp = _native.template_parser
    tp.compile_template(tp.parse_template('<c-element is="1bad"></c-element>'))


def failing_parse_of_unknown_language() -> None:
    _native.template_parser.parse_template("x", lang="cobol")


def failing_parse_of_bad_syntax() -> None:
    _native.template_parser.parse_template("<c-if>")


@pytest.mark.parametrize("function, failing_call, exception, has_diagnostic", [
    (_native.template_parser.compile_template, failing_compile_of_c_element, SyntaxError, False),
    (_native.template_parser.parse_template, failing_parse_of_unknown_language, ValueError, False),
    (_native.template_parser.parse_template, failing_parse_of_bad_syntax, SyntaxError, True),
])
def test_a_docstring_names_what_its_call_raises(function, failing_call, exception, has_diagnostic):
    """The exception a call raises is one its docstring names, and a docstring
    that speaks of the `diagnostic` attribute says which exceptions carry it."""
    with pytest.raises(exception) as raised:
        failing_call()
    assert type(raised.value) is exception
    doc = function.__doc__
    raises_section = doc[doc.index("Raises:"):]
    assert f"{exception.__name__}:" in raises_section
    assert hasattr(raised.value, "diagnostic") == has_diagnostic
    if "diagnostic" in doc and not has_diagnostic and exception is ValueError:
        assert "unknown\nlanguage has none" in doc


def test_tag_rules_takes_the_defaults_its_signature_shows():
    TagRules = _native.template_parser.TagRules
    parameters = inspect.signature(TagRules).parameters
    defaults = {name: parameter.default for name, parameter in parameters.items()}
    assert defaults == {"allowed_attrs": None, "required_attrs": ..., "allowed_slots": None,
                        "required_slots": ..., "slot_data_fields": ...}
    assert repr(TagRules(**defaults)) == repr(TagRules())
    assert repr(TagRules(None, ..., ["a"], ..., ...)) == repr(TagRules(allowed_slots=["a"]))
