"""A reference host for `safe_eval`: the eleven names, bound in eval's globals
beside the real builtins, with every sandbox call logged.

Its policy is a small, typical one: variables come only from the context
dict; attributes that start with "_" or that reach frames, code or string
formatting are refused; calls, subscripts and slices are performed as asked.
Nothing here is part of the package: it shows that every access a rewritten
expression makes passes through the host.
"""

from __future__ import annotations

import ast
import builtins
import symtable

from zarvo_core._native import safe_eval as safe_eval_module

SANDBOX_FUNCTIONS = ("variable", "call", "attribute", "subscript", "slice", "assign", "format", "template",
                     "interpolation")
HOST_NAMES = frozenset(SANDBOX_FUNCTIONS + ("context", "source"))

BLOCKED_ATTRIBUTES = frozenset({
    "format", "format_map", "mro", "gi_frame", "gi_code", "gi_yieldfrom", "cr_frame", "cr_code", "cr_await",
    "ag_frame", "ag_code", "ag_await", "f_globals", "f_locals", "f_builtins", "f_back", "f_code", "tb_frame",
    "tb_next",
})


class Refused(Exception):
    """The host's own refusal."""


def _convert(value, conversion):
    if conversion == "r":
        return repr(value)
    if conversion == "s":
        return str(value)
    if conversion == "a":
        return ascii(value)
    return value


class RecordingHost:
    def __init__(self, variables=None):
        self.variables = dict(variables or {})
        self.log: list[tuple] = []

    # -- the sandbox functions; the first three parameters are positional-only

    def variable(self, context, source, span, name, /):
        self.log.append(("variable", span, name))
        if name not in context:
            raise Refused(f"no variable {name!r}")
        return context[name]

    def call(self, context, source, span, function, /, *args, **kwargs):
        self.log.append(("call", span, getattr(function, "__name__", type(function).__name__)))
        return function(*args, **kwargs)

    def attribute(self, context, source, span, obj, name, /):
        self.log.append(("attribute", span, name))
        if name.startswith("_") or name in BLOCKED_ATTRIBUTES:
            raise Refused(f"attribute {name!r}")
        return getattr(obj, name)

    def subscript(self, context, source, span, obj, key, /):
        self.log.append(("subscript", span, key))
        return obj[key]

    def slice(self, context, source, span, lower, upper, step, /):
        self.log.append(("slice", span))
        return builtins.slice(lower, upper, step)

    def assign(self, context, source, span, name, value, /):
        self.log.append(("assign", span, name))
        context[name] = value
        return value

    def format(self, context, source, span, template, /, *fields):
        self.log.append(("format", span, template))
        parts = []
        for value, conversion, spec in fields:
            if isinstance(spec, tuple):
                spec = spec[0].format(*spec[1:])
            parts.append(builtins.format(_convert(value, conversion), spec))
        return template.format(*parts)

    def template(self, context, source, span, /, *args):
        self.log.append(("template", span))
        return ("template", args)

    def interpolation(self, context, source, span, value, expression, conversion, spec, /):
        self.log.append(("interpolation", span))
        return ("interpolation", value, expression, conversion, spec)

    # -- evaluation

    def globals_for(self, source):
        names = {name: getattr(self, name) for name in SANDBOX_FUNCTIONS}
        # The real builtins stay reachable by plain Python lookup: the point
        # is that no rewritten expression ever looks a name up on its own.
        names.update(__builtins__=builtins, context=self.variables, source=source)
        return names

    def evaluate(self, text):
        code = safe_eval_module.safe_eval(text)
        return eval(code, self.globals_for(text))  # noqa: S307 - the subject under test


class _ComprehensionsAsGenerators(ast.NodeTransformer):
    def visit_ListComp(self, node):
        self.generic_visit(node)
        return ast.copy_location(ast.GeneratorExp(node.elt, node.generators), node)

    visit_SetComp = visit_ListComp

    def visit_DictComp(self, node):
        self.generic_visit(node)
        pair = ast.Tuple([node.key, node.value], ast.Load())
        return ast.copy_location(ast.GeneratorExp(pair, node.generators), node)


def assert_confined(code: str) -> None:
    """The rewritten source compiles; it reads no global but the eleven host
    names and binds none of them; it has no attribute or subscript of its own
    and calls nothing but the nine sandbox functions."""
    compile(code, "<safe>", "eval")
    tree = ast.parse(code, mode="eval")
    for node in ast.walk(tree):
        assert not isinstance(node, (ast.Attribute, ast.Subscript)), code
        if isinstance(node, ast.Call):
            assert isinstance(node.func, ast.Name) and node.func.id in SANDBOX_FUNCTIONS, code
    # symtable is read with every list, set and dict comprehension written as
    # the generator expression of the same scope: from 3.12 on, symtable
    # inlines those comprehensions into the enclosing table, where their own
    # variables look global and a name both bound inside and read outside
    # loses its binding. Generator expressions keep their own table on every
    # version, and scope their names exactly as comprehensions do.
    as_generators = ast.unparse(_ComprehensionsAsGenerators().visit(tree))
    tables = [symtable.symtable(as_generators, "<safe>", "eval")]
    while tables:
        table = tables.pop()
        top = table.get_type() == "module"
        for symbol in table.get_symbols():
            name = symbol.get_name()
            if symbol.is_parameter() or symbol.is_assigned() or symbol.is_imported():
                assert name not in HOST_NAMES, (code, name)
            if symbol.is_referenced() and (symbol.is_global() or top):
                assert name in HOST_NAMES, (code, name)
        tables.extend(table.get_children())
