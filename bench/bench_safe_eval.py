"""`safe_eval` against the usual ways of evaluating untrusted expressions:
simpleeval (parsing, which it does before walking the tree at every
evaluation) and RestrictedPython (`compile_restricted_eval`, its rewrite and
compile step), on the same typical template expressions in the same run."""

from __future__ import annotations

from run import best_time, ensure

from zarvo_core._native import safe_eval as safe_eval_module

EXPRESSIONS = [
    "user.name",
    "items[0].price * quantity",
    "format_date(order.created, 'short')",
    "[item.title for item in items if item.visible]",
    "'active' if user.is_active else 'inactive'",
    "total + tax - discount",
    "user.get('email', '')",
    "not loop.last",
    "f'{user.first} {user.last}'",
    "values[1:3]",
    "{'id': row.id, 'label': row.label.upper()}",
    "sum(line.amount for line in invoice.lines)",
]


def run(report) -> None:
    ensure("simpleeval", "RestrictedPython")
    from RestrictedPython import compile_restricted_eval
    from simpleeval import SimpleEval

    safe_eval = safe_eval_module.safe_eval
    count = len(EXPRESSIONS)

    def ours():
        for expression in EXPRESSIONS:
            safe_eval(expression)

    def simpleeval_parse():
        for expression in EXPRESSIONS:
            SimpleEval.parse(expression)

    def restricted():
        for expression in EXPRESSIONS:
            compile_restricted_eval(expression)

    ours_time = best_time(ours, repeat=7, number=2000) / count
    simple_time = best_time(simpleeval_parse, repeat=5, number=300) / count
    restricted_time = best_time(restricted, repeat=5, number=100) / count
    print(f"  safe_eval: {ours_time * 1e6:.2f} us per typical expression ({count} expressions)")
    report("safe_eval, per expression", ours_time, "simpleeval parse", simple_time)
    report("safe_eval, per expression", ours_time, "RestrictedPython compile_restricted_eval", restricted_time)

    long_call = "f(" + ",".join(["a"] * 100_000) + ")"
    long_time = best_time(lambda: safe_eval(long_call), repeat=3)
    print(f"  100,000-argument f(a,a,...): {long_time * 1e3:.1f} ms "
          f"({long_time / 100_000 * 1e9:.0f} ns per argument)")
