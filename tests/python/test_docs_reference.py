"""The documentation as a reference: every call signature that README.md and
docs/ show for a package function, class or method names its parameters as
the object does, and every public name of the package is mentioned.

A signature is an inline code span of the form `name(a, b, c=…)` outside the
fenced examples (those run in test_docs_examples.py), in prose or in a table,
whose arguments are all plain names (optionally with a default, or starred).
Its name, with or without a module or class before it, is looked up among the
package's public functions, classes and methods; a span naming none of them
(a peer's API, the generated `generate_template()`) is not checked. The
object's own parameters come from its `__text_signature__` through `inspect`,
or, where it has none, from its typing stub.
"""

from __future__ import annotations

import ast
import importlib
import inspect
import re
from pathlib import Path
from typing import Callable, Iterator, NamedTuple

import pytest

import zarvo_core
from zarvo_core import _native

ROOT = Path(__file__).resolve().parents[2]
PAGES = [ROOT / "README.md", *sorted((ROOT / "docs").glob("*.md"))]
STUBS = Path(zarvo_core.__file__).parent
SUBMODULES = ["html_transform", "i18n", "safe_eval", "template_formatter", "template_parser"]
FENCE = re.compile(r"^ *(```+|~~~+)")
SPAN = re.compile(r"(?<!`)`([^`]+)`(?!`)")
CALL = re.compile(r"^(?P<qualifier>(?:\w+\.)*)(?P<name>\w+)\((?P<arguments>.*)\)$", re.S)


def public_modules() -> dict[str, object]:
    """Each public submodule by its name; the pure-Python ones too."""
    modules: dict[str, object] = {name: getattr(_native, name) for name in SUBMODULES}
    for path in sorted(Path(zarvo_core.__file__).parent.glob("[a-z]*.py")):
        modules[path.stem] = importlib.import_module(f"zarvo_core.{path.stem}")
    return modules


class Span(NamedTuple):
    page: str
    line: int
    text: str


def prose_spans() -> Iterator[Span]:
    """The inline code spans of every page outside its fenced blocks, with
    line breaks inside a span read as blanks."""
    for path in PAGES:
        lines, fenced = [], False
        for line in path.read_text(encoding="utf-8").split("\n"):
            if FENCE.match(line):
                fenced = not fenced
                lines.append("")
            else:
                lines.append("" if fenced else line)
        prose = "\n".join(lines)
        for match in SPAN.finditer(prose):
            yield Span(path.name, prose.count("\n", 0, match.start()) + 1, " ".join(match.group(1).split()))


def public_callables() -> dict[str, list[tuple[str, Callable[..., object]]]]:
    """Every public function, class and method by its bare name, each with
    its qualified name."""
    found: dict[str, list[tuple[str, Callable[..., object]]]] = {}
    for module_name, module in public_modules().items():
        for name in getattr(module, "__all__", []):
            item = getattr(module, name)
            if not callable(item):
                continue
            found.setdefault(name, []).append((f"{module_name}.{name}", item))
            if inspect.isclass(item):
                for attribute, value in vars(item).items():
                    if not attribute.startswith("_") and callable(value) and not inspect.isclass(value):
                        found.setdefault(attribute, []).append((f"{module_name}.{name}.{attribute}", value))
    return found


def stub_parameters(qualified: str) -> list[inspect.Parameter] | None:
    """The parameters that the typing stub gives a native object without a
    text signature."""
    module_name, *path = qualified.split(".")
    stub = STUBS / "_native" / f"{module_name}.pyi"
    if not stub.exists():
        return None
    scope: list[ast.stmt] = ast.parse(stub.read_text(encoding="utf-8")).body
    for step, part in enumerate(path):
        last = step == len(path) - 1
        for node in scope:
            if isinstance(node, ast.ClassDef) and node.name == part:
                if last:
                    scope = node.body
                    part = "__new__"
                    node = next((n for n in scope if isinstance(n, ast.FunctionDef) and n.name in
                                 ("__new__", "__init__")), None)
                    if node is None:
                        return None
                else:
                    scope = node.body
                    break
            if isinstance(node, ast.FunctionDef) and node.name == part and last:
                arguments = node.args
                kinds = [(a, inspect.Parameter.POSITIONAL_OR_KEYWORD) for a in arguments.posonlyargs + arguments.args]
                parameters = [inspect.Parameter(a.arg, kind) for a, kind in kinds]
                if arguments.vararg:
                    parameters.append(inspect.Parameter(arguments.vararg.arg, inspect.Parameter.VAR_POSITIONAL))
                parameters += [inspect.Parameter(a.arg, inspect.Parameter.KEYWORD_ONLY) for a in arguments.kwonlyargs]
                if arguments.kwarg:
                    parameters.append(inspect.Parameter(arguments.kwarg.arg, inspect.Parameter.VAR_KEYWORD))
                return [p for p in parameters if p.name not in ("self", "cls")]
        else:
            if not last:
                return None
    return None


def actual_parameters(qualified: str, item: Callable[..., object]) -> list[inspect.Parameter] | None:
    try:
        parameters = list(inspect.signature(item).parameters.values())
    except (TypeError, ValueError):
        return stub_parameters(qualified)
    if parameters and parameters[0].name in ("self", "cls") and not inspect.isclass(item):
        parameters = parameters[1:]
    return parameters


class Documented(NamedTuple):
    name: str
    kind: str    # "positional", "keyword", "star" or "double star"


def documented_parameters(arguments: str) -> list[Documented] | None:
    """The parameters a span shows, or None when the span is a call with
    values rather than a signature."""
    try:
        call = ast.parse(f"f({arguments.replace('…', '...')})", mode="eval").body
    except SyntaxError:
        return None
    assert isinstance(call, ast.Call)
    shown: list[tuple[int, Documented]] = []
    for argument in call.args:
        if isinstance(argument, ast.Starred) and isinstance(argument.value, ast.Name):
            shown.append((argument.col_offset, Documented(argument.value.id, "star")))
        elif isinstance(argument, ast.Name):
            shown.append((argument.col_offset, Documented(argument.id, "positional")))
        else:
            return None
    for keyword in call.keywords:
        if keyword.arg is None:
            if not isinstance(keyword.value, ast.Name):
                return None
            shown.append((keyword.value.col_offset, Documented(keyword.value.id, "double star")))
        else:
            shown.append((keyword.value.col_offset, Documented(keyword.arg, "keyword")))
    return [parameter for _, parameter in sorted(shown)]


def agrees(shown: list[Documented], actual: list[inspect.Parameter]) -> bool:
    """Positional names stand where the object has them; keyword names exist
    and keep the object's order; starred ones match its variadic ones."""
    position = -1
    for index, parameter in enumerate(shown):
        if parameter.kind == "star":
            target = [i for i, p in enumerate(actual) if p.kind == p.VAR_POSITIONAL]
        elif parameter.kind == "double star":
            target = [i for i, p in enumerate(actual) if p.kind == p.VAR_KEYWORD]
        else:
            target = [i for i, p in enumerate(actual) if p.name == parameter.name and
                      p.kind not in (p.VAR_POSITIONAL, p.VAR_KEYWORD)]
        if not target or target[0] <= position:
            return False
        if parameter.kind == "positional" and target[0] != index:
            return False
        position = target[0]
    return True


def documented_signatures() -> list[tuple[Span, str, list[Documented]]]:
    found = []
    for span in prose_spans():
        match = CALL.match(span.text)
        if not match:
            continue
        shown = documented_parameters(match["arguments"])
        if shown is not None:
            found.append((span, match["name"], shown))
    return found


def test_documented_signatures_are_true():
    callables = public_callables()
    checked, wrong = 0, []
    for span, name, shown in documented_signatures():
        candidates = callables.get(name)
        if not candidates:
            continue
        qualifier = CALL.match(span.text)["qualifier"].rstrip(".").split(".")[-1]
        if qualifier:
            # `Environment.compile(…)` is a peer's; `i18n.TextCatalog(…)` and
            # `catalog.format(…)`-style spans on our own objects are checked.
            narrowed = [c for c in candidates if qualifier in c[0].split(".")[:-1]]
            if not narrowed:
                continue
            candidates = narrowed or candidates
        actual = {qualified: actual_parameters(qualified, item) for qualified, item in candidates}
        checked += 1
        if not any(parameters is not None and agrees(shown, parameters) for parameters in actual.values()):
            described = "; ".join(f"{q}({', '.join(str(p) for p in ps or [])})" for q, ps in actual.items())
            wrong.append(f"{span.page}:{span.line}: `{span.text}` but {described}")
    assert checked >= 10, "the signature search found almost nothing: is the span pattern broken?"
    assert not wrong, "\n".join(wrong)


def test_a_wrong_signature_is_caught():
    # The check itself, on the mistake it was written for.
    shown = documented_parameters("html, root_attributes, placeholder_attribute")
    assert shown is not None
    from zarvo_core import html_transform
    assert not agrees(shown, actual_parameters("html_transform.mark_html", html_transform.mark_html) or [])
    assert agrees(documented_parameters("html, root_attributes, placeholder_attr") or [],
                  actual_parameters("html_transform.mark_html", html_transform.mark_html) or [])


def all_spans_text() -> str:
    return "\n".join(span.text for span in prose_spans()) + "\n" + "\n".join(
        block for path in PAGES for block in re.findall(r"```python[^\n]*\n(.*?)```", path.read_text(encoding="utf-8"),
                                                        re.S))


def public_names() -> Iterator[tuple[str, str, str]]:
    """(qualified name, bare name, what it is) for each name of a submodule's
    `__all__` and each public member of its classes."""
    for module_name, module in public_modules().items():
        for name in getattr(module, "__all__", []):
            item = getattr(module, name)
            yield f"{module_name}.{name}", name, "name"
            if inspect.isclass(item) and not issubclass(item, BaseException):
                for attribute, value in vars(item).items():
                    if attribute.startswith("_"):
                        continue
                    kind = "method" if callable(value) and not inspect.isclass(value) else "member"
                    yield f"{module_name}.{name}.{attribute}", attribute, kind


def test_every_public_name_is_documented():
    spans = [span.text for span in prose_spans()]
    code = all_spans_text()
    missing = []
    for qualified, name, kind in public_names():
        word = re.compile(rf"(?<![\w$]){re.escape(name)}(?!\w)")
        if kind == "method":
            ok = any(re.search(rf"(?<![\w$]){re.escape(name)}\(", span) for span in spans)
        else:
            ok = any(word.search(span) for span in spans) or bool(word.search(code))
        if not ok:
            missing.append(f"{qualified} ({'no signature `' + name + '(…)`' if kind == 'method' else 'never named'})")
    assert not missing, "not documented in README.md or docs/:\n" + "\n".join(missing)
