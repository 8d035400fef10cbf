"""Escapes against the shipped host, through `sandbox.evaluate` and through
the template runtime of docs/templates.md, which evaluates with it.

Every row is refused with `SandboxRefusal`, by the step and for the reason
the row names, before the work it asks for (a refusal allocates little). The rows hold the escapes found
against the hosts the docs used to show, and the families they stand for:
frames and generators, getattr and its kin reached through builtins or the
context, format strings from code and from context data, dunders through
bound methods, NFKC-normalised names, `mro`, values refused by their kind
whatever route produced them, and the limits on visible work.
"""

from __future__ import annotations

import builtins
import enum
import functools
import itertools
import operator
import os
import string
import sys
import tracemalloc
import types

import pytest

from documented_code import page_namespace
from zarvo_core import sandbox

# A global of this module: what `user.__init__.__globals__` or a frame's
# f_globals would hand out.
SECRET_KEY = "hunter2"


class User:
    def __init__(self, name):
        self.name = name

    def greet(self):
        return f"hello {self.name}"


async def _coroutine():
    return 1


async def _async_generator():
    yield 1


def _traceback():
    try:
        raise ValueError("x")
    except ValueError as error:
        return error.__traceback__


class Markup(str):
    """Text that stays Markup when added to and escaped, as HTML-safe string
    types do."""

    def __add__(self, other):
        return Markup(str.__add__(self, other))

    def escape(self, text):
        return Markup(text)


class Status(enum.Enum):
    OPEN = "open"
    DONE = "done"


def _frames():
    yield sys._getframe()


@pytest.fixture
def context():
    coroutine, agen = _coroutine(), _async_generator()
    frame = sys._getframe()
    fmt = "{0.gi_frame.f_builtins[open]}"
    names = {
        "user": User("Ada"), "a": 1, "w": 999_999_999, "fmt": fmt, "cls_fmt": "{u.__class__}",
        "frames": [frame], "tracebacks": [_traceback()], "codes": [User.greet.__code__],
        "coroutines": [coroutine], "agens": [agen], "cells": [(lambda: frame).__closure__[0]],
        "leak": lambda: frame, "leak_module": lambda: os, "leak_globals": lambda: globals(),
        "holder": types.SimpleNamespace(module=os, namespace=globals(), builtins=builtins.__dict__, frame=frame,
                                        getter=getattr, type=types.FunctionType),
        "tools": [getattr], "getters": [operator.attrgetter("__class__")],
        "callers": [operator.methodcaller("__reduce__")],
        "formatters": [fmt.format], "bound": fmt.format, "unbound": str.format, "formatter": string.Formatter(),
        "range": range, "round": round, "str": str, "int": int, "list": list, "sorted": sorted,
        "len": len, "map": map, "format": format, "m": Markup(), "count_to": functools.partial(range, 1),
        "frame_source": _frames(), "Status": Status, "reduce": functools.reduce,
        "accumulate": itertools.accumulate,
    }
    for name in ("getattr", "eval", "exec", "compile", "open", "vars", "dir", "globals", "__import__", "help",
                 "breakpoint", "input", "setattr"):
        names["handed_" + name.strip("_")] = getattr(builtins, name)
    names["handed_attrgetter"] = operator.attrgetter
    names["handed_exit"] = sys.exit
    yield names
    coroutine.close()


G = "(x for x in [0])"

# (family, expression, refusing step, part of the reason)
ESCAPES = [
    # Frames and generators: public names that lead to frames, code and globals.
    ("frames", f"{G}.gi_frame.f_builtins['__import__']('os').system('id')", "attribute", "'gi_frame' of a generator"),
    ("frames", "(g := (g.gi_frame.f_back.f_back.f_back.f_globals['SECRET_KEY'] for _ in [0])) and [y for y in g]",
     "attribute", "'gi_frame' of a generator"),
    ("frames", f"[{G}.gi_frame.f_globals.update(attribute=lambda c, s, sp, o, n: 'HIJACKED'), ().__class__][1]",
     "attribute", "'gi_frame' of a generator"),
    ("frames", f"{G}.gi_code.co_consts", "attribute", "'gi_code' of a generator"),
    ("frames", f"{G}.gi_yieldfrom", "attribute", "of a generator"),
    ("frames", "[c.cr_frame.f_globals for c in coroutines]", "attribute", "'cr_frame' of a coroutine"),
    ("frames", "[c.cr_code for c in coroutines]", "attribute", "of a coroutine"),
    ("frames", "[g.ag_frame for g in agens]", "attribute", "'ag_frame' of an async generator"),
    ("frames", "[f.f_globals['SECRET_KEY'] for f in frames]", "attribute", "'f_globals' of a frame"),
    ("frames", "[f.f_back for f in frames]", "attribute", "of a frame"),
    ("frames", "[t.tb_frame for t in tracebacks]", "attribute", "'tb_frame' of a traceback"),
    ("frames", "[t.tb_next for t in tracebacks]", "attribute", "of a traceback"),
    ("frames", "[c.co_consts for c in codes]", "attribute", "'co_consts' of a code object"),
    ("frames", "[c.cell_contents for c in cells]", "attribute", "of a cell"),
    # Values refused by their kind, whatever step produced them.
    ("values", "frames[0]", "subscript", "hand out a frame"),
    ("values", "leak()", "call", "hand out a frame"),
    ("values", "leak_module().system('id')", "call", "hand out a module"),
    ("values", "leak_globals()['SECRET_KEY']", "call", "module's globals or the builtins"),
    ("values", "holder.module", "attribute", "hand out a module"),
    ("values", "holder.namespace", "attribute", "module's globals or the builtins"),
    ("values", "holder.builtins['eval']", "attribute", "module's globals or the builtins"),
    ("values", "holder.frame", "attribute", "hand out a frame"),
    ("values", "holder.type", "attribute", "the type function, which the policy does not allow"),
    ("values", "holder.getter", "attribute", "getattr, a refused callable"),
    ("values", "list[int]", "subscript", "hand out a generic alias"),
    # getattr and its kin, reached through builtins or handed in by the context.
    ("getattr", "getattr(user, '__class__')", "variable", "'getattr' is not in the context"),
    ("getattr", "__builtins__['getattr']", "variable", "'__builtins__' is not in the context"),
    ("getattr", "handed_getattr(user, '__class__')", "variable", "getattr, a refused callable"),
    ("getattr", "handed_setattr(user, 'name', 'x')", "variable", "a refused callable"),
    ("getattr", "handed_vars(user)", "variable", "a refused callable"),
    ("getattr", "handed_dir(user)", "variable", "a refused callable"),
    ("getattr", "handed_globals()", "variable", "a refused callable"),
    ("getattr", "handed_eval('1')", "variable", "eval, a refused callable"),
    ("getattr", "handed_exec('1')", "variable", "a refused callable"),
    ("getattr", "handed_compile('1', '', 'eval')", "variable", "a refused callable"),
    ("getattr", "handed_open('/etc/passwd')", "variable", "a refused callable"),
    ("getattr", "handed_import('os')", "variable", "a refused callable"),
    ("getattr", "handed_help()", "variable", "a refused callable"),
    ("getattr", "handed_breakpoint()", "variable", "a refused callable"),
    ("getattr", "handed_input()", "variable", "a refused callable"),
    ("getattr", "handed_exit()", "variable", "a refused callable"),
    ("getattr", "handed_attrgetter('__class__')(user)", "variable", "a refused callable"),
    ("getattr", "[g(user, '__class__') for g in tools]", "call", "getattr is a refused callable"),
    ("getattr", "tools[0]", "subscript", "a refused callable"),
    ("getattr", "[g(user) for g in getters]", "call", "operator.attrgetter reads attributes by name"),
    ("getattr", "[c(user) for c in callers]", "call", "operator.methodcaller reads attributes by name"),
    ("getattr", "getters[0]", "subscript", "hand out an operator.attrgetter"),
    # Format strings, written in the expression or handed in as data.
    ("format", f"'{{0.gi_frame.f_builtins[open]}}'.format({G})", "attribute", "'gi_frame' of a generator"),
    ("format", f"fmt.format({G})", "attribute", "'gi_frame' of a generator"),
    ("format", "'{0.__init__.__globals__[SECRET_KEY]}'.format(user)", "attribute", "'__init__' starts with"),
    ("format", "cls_fmt.format_map({'u': user})", "attribute", "'__class__' starts with"),
    ("format", "str.format(cls_fmt, u=user)", "attribute", "'__class__' starts with"),
    ("format", "str.format_map(cls_fmt, {'u': user})", "attribute", "'__class__' starts with"),
    ("format", f"unbound(fmt, {G})", "attribute", "'gi_frame' of a generator"),
    ("format", f"sorted([{G}], key=fmt.format)", "attribute", "'gi_frame' of a generator"),
    ("format", f"bound({G})", "attribute", "'gi_frame' of a generator"),
    ("format", f"sorted([{G}], key=bound)", "attribute", "'gi_frame' of a generator"),
    ("format", f"[f({G}) for f in formatters]", "attribute", "'gi_frame' of a generator"),
    ("format", f"sorted([{G}], key=formatters[0])", "attribute", "'gi_frame' of a generator"),
    ("format", "'{.__class__}'.format(user)", "attribute", "'__class__' starts with"),
    ("format", "'{0[0].__class__}'.format([user])", "attribute", "'__class__' starts with"),
    ("format", "'{0:{1.__class__}}'.format(a, user)", "attribute", "'__class__' starts with"),
    ("format", "('{0.' + '__class__}').format(user)", "attribute", "'__class__' starts with"),
    ("format", "f'{a:{user.__class__}}'", "attribute", "'__class__' starts with"),
    ("format", "'{0.mro}'.format(str)", "attribute", "'mro' is never read"),
    ("format", "formatter.format('{0.__class__}', user)", "attribute", "a string.Formatter reads attributes"),
    ("format", "[f('{0.__class__}', user) for f in [formatter.vformat]]", "attribute",
     "a string.Formatter reads attributes"),
    # Dunders and other names through bound methods and functions.
    ("methods", "'a'.upper.__self__", "attribute", "'__self__' starts with"),
    ("methods", "user.greet.__func__.__globals__", "attribute", "'__func__' starts with"),
    ("methods", "(lambda: 0).__globals__", "attribute", "'__globals__' starts with"),
    ("methods", "user.greet.im_func", "attribute", "'im_func' of a method"),
    ("methods", "(lambda: 0).func_globals", "attribute", "of a function"),
    ("methods", "[].append.func_globals", "attribute", "of a function"),
    ("methods", "str.join.objclass", "attribute", "of a method"),
    ("methods", "'{0.__self__}'.format('a'.upper)", "attribute", "'__self__' starts with"),
    # NFKC-normalised names: read as Python reads them, checked as such.
    ("nfkc", f"{G}.\uff47i_frame", "attribute", "'gi_frame' of a generator"),
    ("nfkc", "user._\uff3fclass\uff3f\uff3f", "attribute", "'__class__' starts with"),
    ("nfkc", "'{0.\uff3f\uff3fclass\uff3f\uff3f}'.format(user)", "attribute", "starts with an underscore"),
    ("nfkc", "\uff45val('1')", "variable", "'eval' is not in the context"),
    ("nfkc", "[f.\uff46_globals for f in frames]", "attribute", "of a frame"),
    # mro and the types it leads to.
    ("mro", "str.mro()", "attribute", "'mro' is never read"),
    ("mro", "[t.mro()[-1] for t in [int]]", "attribute", "'mro' is never read"),
    ("mro", "str.mro", "attribute", "'mro' is never read"),
    ("mro", "user.mro", "attribute", "'mro' is never read"),
    # The limits on visible work.
    ("limits", "f'{1:999999999}'", "format", "999999999 is above the limit of 10000"),
    ("limits", "f'{1:.999999999}'", "format", "above the limit"),
    ("limits", "f'{1:\u0669\u0669\u0669\u0669\u0669\u0669\u0669\u0669\u0669}'", "format", "above the limit"),
    ("limits", "f'{1:{w}}'", "format", "above the limit"),
    ("limits", "f'{1:{a:>{w}}}'", "format", "above the limit"),
    ("limits", "'{:{}}'.format('', 999999999)", "format", "above the limit"),
    ("limits", "'{0:{1}}'.format(1, '>999999999')", "format", "above the limit"),
    ("limits", "'{a:{w}}'.format_map({'a': 1, 'w': w})", "format", "above the limit"),
    ("limits", "'x'.center(999999999)", "call", "width 999999999 is above the limit of 10000"),
    ("limits", "'x'.ljust(999999999)", "call", "width 999999999"),
    ("limits", "'x'.rjust(999999999)", "call", "width 999999999"),
    ("limits", "'x'.zfill(999999999)", "call", "width 999999999"),
    ("limits", "b'x'.center(999999999)", "call", "width 999999999"),
    ("limits", "str.zfill('x', 999999999)", "call", "width 999999999"),
    ("limits", "sorted([999999999], key='x'.ljust)", "call", "width 999999999"),
    ("limits", "'\\t'.expandtabs(999999999)", "call", "tab size 999999999"),
    ("limits", "('\\t' * 2000).expandtabs(8)", "call", "expanding 2000 tabs to 8 columns"),
    ("limits", "(1).to_bytes(999999999, 'big')", "call", "length 999999999"),
    ("limits", "round(1, -999999999)", "call", "rounding to -999999999 digits"),
    ("limits", "list(range(10**12))", "call", "a range of 1000000000000 items is above the limit of 100000"),
    ("limits", "range(10**100)", "call", "a range of more than"),
    # Limits reached by routes other than the direct call.
    ("limits", "len(format('x', m + '99999'))", "format", "width or precision 99999 is above the limit"),
    ("limits", "format('x', m.escape('^99999'))", "format", "width or precision 99999 is above the limit"),
    ("limits", "len(list(map(range, [10**12]))[0])", "subscript", "a range of 1000000000000 items is above"),
    ("limits", "count_to(10**12)", "call", "a range of 999999999999 items is above the limit of 100000"),
    ("limits", "[r for r in [range(5)]] and [(r := q) for q in map(range, [10**12])]", "assign",
     "a range of 1000000000000 items"),
    # `:=` binds values no step has seen.
    ("assign", "[(f := x) for x in frame_source] and f", "assign", "hand out a frame"),
    ("assign", "[(g := t) for t in tools] and g", "assign", "getattr, a refused callable"),
]

# Rows that need a type of the caller's allowed: an Enum, whose metaclass
# makes a new class when the class is called with more than one argument.
TYPED_ESCAPES = [
    ("classes", "Status('Evil', 'A B')", "call", "calling Status with 2 arguments goes through its metaclass"),
    ("classes", "Status('Evil', names='A B')", "call", "which can make a class"),
    ("classes", "list(map(Status, ['Evil'], ['A B']))", "call", "map would call Status"),
    ("classes", "reduce(Status, ['A B'], 'Evil')", "call", "reduce would call Status"),
    ("classes", "list(accumulate(['Evil', 'A B'], Status))", "call", "accumulate would call Status"),
]


@pytest.fixture(scope="module")
def runtime():
    return page_namespace("templates.md")


def refused(run, expression):
    """The refusal `run` raises, before the work it refuses: the work the
    limit rows ask for takes gigabytes, the refusal a few kilobytes."""
    tracemalloc.start()
    try:
        with pytest.raises(sandbox.SandboxRefusal) as caught:
            run()
        _, peak = tracemalloc.get_traced_memory()
    finally:
        tracemalloc.stop()
    assert peak < 16 * 2**20, expression
    return caught.value


@pytest.mark.parametrize("family, expression, step, reason", ESCAPES, ids=[f"{row[0]}-{n}" for n, row in
                                                                             enumerate(ESCAPES)])
def test_refused_by_evaluate(context, family, expression, step, reason):
    refusal = refused(lambda: sandbox.evaluate(expression, context), expression)
    assert (refusal.step, refusal.expression) == (step, expression)
    assert reason in refusal.reason, refusal
    start, end = refusal.span
    assert 0 <= start < end <= len(expression.encode())


@pytest.mark.parametrize("family, expression, step, reason", ESCAPES, ids=[f"{row[0]}-{n}" for n, row in
                                                                             enumerate(ESCAPES)])
def test_refused_by_the_template_runtime(runtime, context, family, expression, step, reason):
    render, load, scope = runtime["render"], runtime["load"], runtime["Scope"]
    template = load("<p>{{ " + expression + " }}</p>")
    refusal = refused(lambda: render(template, scope(context, {})), expression)
    assert refusal.step == step and reason in refusal.reason, refusal


@pytest.mark.parametrize("family, expression, step, reason", TYPED_ESCAPES)
def test_refused_with_the_type_allowed(context, family, expression, step, reason):
    host = sandbox.Sandbox(sandbox.Policy(types=sandbox.DEFAULT_TYPES | {Status, itertools.accumulate}))
    made = []
    tracked = type(Status)._create_
    type(Status)._create_ = lambda *args, **kwargs: made.append(args) or tracked(*args, **kwargs)
    try:
        refusal = refused(lambda: host.evaluate(expression, context), expression)
    finally:
        type(Status)._create_ = tracked
    assert refusal.step == step and reason in refusal.reason, refusal
    assert made == []  # refused before a class was made
    assert host.evaluate("Status('open')", context) is Status.OPEN


# Short expressions that drive CPython's own C recursion through a chain a
# million deep, until the interpreter dies (SIGSEGV) or runs out of memory.
# No in-process check can stop them: they run in the isolated evaluator,
# whose worker dies in their place. (The generator chain ends in `[]` on
# 3.13, which unwinds it without recursing.)
CRASHES = [
    ("(t := ()) or [(t := (t,)) for a in 'a'.ljust(1000) for b in 'a'.ljust(1000)] and {t: 0}", {}, None),
    ("(g := ()) or [(g := (x for x in g)) for a in 'a'.ljust(1000) for b in 'a'.ljust(1000)] and [*g]", {},
     [] if sys.version_info >= (3, 13) else None),
    ("(z := zip('a')) and [(z := zip(z)) for a in 'a'.ljust(1000) for b in 'a'.ljust(1000)] and [*z]",
     dict(sandbox.SAFE_BUILTINS), None),
]


@pytest.fixture(scope="module")
def isolated():
    # Time for the chains to be built, so that they end in the crash itself
    # or in the memory limit: a second or two here, far longer under an
    # emulator on a busy machine.
    with sandbox.IsolatedSandbox(workers=1, time_limit=120, memory_limit=256 * 2**20) as evaluator:
        yield evaluator


def _crashed_or(expected, run):
    try:
        value = run()
    except sandbox.WorkerFailure as failure:
        assert failure.cause in ("crash", "memory"), failure
    else:
        assert expected is not None and value == expected, value


@pytest.mark.parametrize("expression, names, value", CRASHES, ids=["tuple", "generator", "zip"])
def test_crashes_stay_in_the_worker(isolated, expression, names, value):
    _crashed_or(value, lambda: isolated.evaluate(expression, names))
    assert isolated.evaluate("f'{n:>3}' + s", {"n": 7, "s": "!"}) == "  7!"


def test_a_crash_through_the_template_runtime_stays_in_the_worker(runtime, isolated):
    render, load, scope = runtime["render"], runtime["load"], runtime["Scope"]
    expression, _, _ = CRASHES[0]
    _crashed_or(None, lambda: render(load("<p>{{ " + expression + " }}</p>"), scope({}, {}, evaluator=isolated)))
    assert render(load("<p>{{ name }}</p>"), scope({"name": "Ann"}, {}, evaluator=isolated)) == "<p>Ann</p>"


def test_the_unchecked_routes_do_leak(context):
    # What the rows stand between: plain Python walks these paths.
    assert "{0.__init__.__globals__[SECRET_KEY]}".format(User("Ada")) == SECRET_KEY
    frame = eval("(x for x in [0]).gi_frame", {})  # noqa: S307
    assert frame.f_builtins["open"] is open
    assert len(format("", "\u0669\u0669\u0669")) == 999


def test_assignment_cannot_replace_a_sandbox_function(context):
    # The hijack above would, through f_globals, replace `attribute` in the
    # evaluation's globals; those globals are also never handed out.
    names = sandbox.Sandbox().globals_for("x", {})
    with pytest.raises(sandbox.SandboxRefusal, match="module's globals or the builtins"):
        sandbox.evaluate("holder.namespace", {"holder": types.SimpleNamespace(namespace=names)})
