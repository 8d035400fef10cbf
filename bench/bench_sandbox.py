"""`sandbox.evaluate` on the template expressions of the card page
(template_cards.zarvo.html) against the usual ways of evaluating untrusted
expressions, in the same run: `simpleeval.simple_eval` (parses and walks on
every call) and RestrictedPython (`compile_restricted_eval`, then `eval`
with its guards). Each figure is the time of one evaluation, averaged over
the page's distinct expressions.

Ours runs warm (the code of each expression cached, as a runtime that
renders a page more than once has it) and, labelled, cold (rewrite and
compile at every call). RestrictedPython's own warm form, its compiled code
kept and only `eval` run, is printed beside it, labelled.
"""

from __future__ import annotations

import re
from dataclasses import dataclass
from pathlib import Path

import bounds
from run import best_time, ensure

from zarvo_core import sandbox

PAGE = Path(__file__).resolve().parent / "template_cards.zarvo.html"


@dataclass
class Tag:
    label: str


@dataclass
class Card:
    title: str
    tags: list
    price: float


def page_expressions(text: str) -> list[str]:
    """The distinct Python expressions of the page: `{{ }}` bodies, `cond`
    and `c-if` values, and the iterable of each `c-for`."""
    found = [body.strip() for body in re.findall(r"\{\{(.*?)\}\}", text)]
    found += re.findall(r'(?:cond|c-if)="([^"]*)"', text)
    found += re.findall(r'each="\w+ in ([^"]*)"', text)
    return list(dict.fromkeys(found))


def run(report) -> None:
    ensure("simpleeval", "RestrictedPython")
    from RestrictedPython import compile_restricted_eval, safe_builtins
    from RestrictedPython.Eval import default_guarded_getitem
    from RestrictedPython.Guards import safer_getattr
    from simpleeval import simple_eval

    expressions = page_expressions(PAGE.read_text(encoding="utf-8"))
    cards = [Card(f"Card {n}", [Tag("urgent"), Tag("home")] if n % 3 else [], n * 1.25) for n in range(40)]
    context = {"cards": cards, "tag": Tag("urgent")}
    guarded = {"__builtins__": safe_builtins, "_getattr_": safer_getattr, "_getitem_": default_guarded_getitem}
    for expression in expressions:
        expected = eval(expression, dict(context))  # noqa: S307
        restricted = eval(compile_restricted_eval(expression).code, {**guarded, **context})  # noqa: S307
        assert sandbox.evaluate(expression, context) == simple_eval(expression, names=context) == restricted \
            == expected, expression
    count = len(expressions)
    cold_host = sandbox.Sandbox(cache_size=0)

    def ours():
        for expression in expressions:
            sandbox.evaluate(expression, context)

    def ours_cold():
        for expression in expressions:
            cold_host.evaluate(expression, context)

    def simpleeval_eval():
        for expression in expressions:
            simple_eval(expression, names=context)

    def restricted_eval():
        for expression in expressions:
            eval(compile_restricted_eval(expression).code, {**guarded, **context})  # noqa: S307

    compiled = [compile_restricted_eval(expression).code for expression in expressions]

    def restricted_warm():
        for code in compiled:
            eval(code, {**guarded, **context})  # noqa: S307

    def measure():
        return (best_time(ours, repeat=7, number=300) / count,
                best_time(simpleeval_eval, repeat=5, number=30) / count)

    ours_time, simple_time = measure()
    cold_time = best_time(ours_cold, repeat=5, number=30) / count
    restricted_time = best_time(restricted_eval, repeat=5, number=10) / count
    restricted_warm_time = best_time(restricted_warm, repeat=7, number=300) / count
    print(f"  sandbox.evaluate: {ours_time * 1e6:.2f} us per card-page expression, warm "
          f"({count} expressions), {cold_time * 1e6:.1f} us cold")
    report("sandbox.evaluate, warm, per evaluation", ours_time, "simpleeval simple_eval", simple_time)
    report("sandbox.evaluate, warm, per evaluation", ours_time, "RestrictedPython compile + eval", restricted_time)
    report("sandbox.evaluate, warm, per evaluation", ours_time, "RestrictedPython eval, code kept",
           restricted_warm_time)
    report("sandbox.evaluate, cold (rewrite + compile)", cold_time, "simpleeval simple_eval", simple_time)

    def remeasure():
        warm, peer = measure()
        return peer / warm

    ratio = bounds.check(simple_time / ours_time, remeasure, at_least=5)
    bounds.line(f"  warm evaluate against simpleeval: {ratio.value:.1f}x (goal: at least 5x)", ratio)
