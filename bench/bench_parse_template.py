"""`parse_template` against Jinja2's `Environment.parse` on the same page of
40 cards (title, a conditional list built by a loop, an else branch, a
formatted price and a comment per card), each written in its own syntax:
`template_cards.zarvo.html` and `template_cards.jinja.html`.

Also reported: the share of the parse spent in the expression rewriter (the
`safe_eval` binding timed on the same expression texts; it also writes the
rewritten source, so the share is an upper bound), and the parse time of the
page repeated to 100 KB and to 1 MB, whose ratio shows the parse is linear.
The same holds for validation: 10,000 and 100,000 sibling elements (plain
elements and control-flow chains), and a component with 1,000 and 10,000
fills (each with a data binding, some inside control flow).

The ratio's goal (at least 100x) is checked on its own line; a ratio short
of it is measured again, both sides, before it is marked.

Every parse (ours and Jinja2's) is timed from the call to its result: the
result is dropped after the clock stops, so freeing one tree is not counted
as part of the next parse. The time to free a tree is reported on its own
for the scaling pairs (a large tree is freed from memory that is no longer
in cache, so that step does not scale like the parse).
"""

from __future__ import annotations

import time
from pathlib import Path

import bounds
from run import best_time, ensure

from zarvo_core._native import safe_eval as safe_eval_module
from zarvo_core._native import template_parser as tp

HERE = Path(__file__).resolve().parent
PARSE_GOAL = 100  # times Jinja2's parse of the same page


def expression_texts(template) -> list[str]:
    """The texts the parse hands to the rewriter: every `{{ }}` value and
    every expression-valued attribute."""
    texts = []
    pending = [template]
    while pending:
        body = pending.pop()
        for element in body.elements:
            item = element[0]
            if isinstance(element, tp.TemplateElement.Expr):
                texts.append(item.value.content)
            elif isinstance(element, tp.TemplateElement.Node):
                for attr in item.start_tag.attrs:
                    if attr.kind in (tp.HtmlAttrKind.Expression, tp.HtmlAttrKind.Meta) and attr.inner_value:
                        texts.append(attr.inner_value.content)
                if isinstance(item, tp.Node.WithBody):
                    pending.append(item.body)
    return texts


def best_call_time(function, repeat: int = 5, number: int = 1) -> float:
    """The best of `repeat` runs of `number` calls, in seconds per call,
    counting each call up to its return: the result is dropped after the
    clock stops."""
    best = float("inf")
    clock = time.perf_counter
    for _ in range(repeat):
        total = 0.0
        for _ in range(number):
            start = clock()
            result = function()
            total += clock() - start
            del result
        best = min(best, total / number)
    return best


def best_free_time(function, repeat: int = 5) -> float:
    """The best time to drop the result of `function`, in seconds."""
    best = float("inf")
    for _ in range(repeat):
        result = function()
        start = time.perf_counter()
        del result
        best = min(best, time.perf_counter() - start)
    return best


def run(report) -> None:
    ensure("Jinja2")
    import jinja2

    ours_text = (HERE / "template_cards.zarvo.html").read_text()
    jinja_text = (HERE / "template_cards.jinja.html").read_text()
    environment = jinja2.Environment()
    parse = tp.parse_template

    def timings() -> tuple[float, float]:
        return (best_call_time(lambda: parse(ours_text), repeat=7, number=200),
                best_call_time(lambda: environment.parse(jinja_text), repeat=7, number=20))

    ours, peer = timings()
    report(f"parse_template, {len(ours_text.encode()) / 1000:.1f} KB page of 40 cards", ours,
           "jinja2 Environment.parse", peer, len(ours_text.encode()))
    goal = bounds.check(peer / ours, lambda: (lambda t: t[1] / t[0])(timings()), at_least=PARSE_GOAL)
    bounds.line(f"  beside Jinja2's parse: {goal.value:.1f}x (goal at least {PARSE_GOAL}x)", goal)

    expressions = expression_texts(parse(ours_text))
    safe_eval = safe_eval_module.safe_eval

    def rewrite_all():
        for text in expressions:
            safe_eval(text)

    rewriter = best_time(rewrite_all, repeat=7, number=200)
    print(f"  rewriter: {len(expressions)} expressions, {rewriter * 1e3:.3f} ms "
          f"({rewriter / len(expressions) * 1e6:.2f} us each), at most {rewriter / ours:.0%} of the parse")

    for label, copies in (("100 KB", 10), ("1 MB", 100)):
        big = ours_text * copies
        seconds = best_call_time(lambda: parse(big), repeat=5 if copies == 10 else 3)
        report(f"parse_template, {label} ({copies} pages)", seconds, bytes_processed=len(big.encode()))
        if copies == 10:
            hundred_kb = seconds
    print(f"  1 MB / 100 KB time: {seconds / hundred_kb:.2f}x (linear is 10x)")

    siblings = '<p class="a" c-title="t">x</p>\n<div c-if="a">y</div><div c-else>z</div>\n'  # three elements
    fills = ('<c-fill name="s{0}" data="{{ id as row }}">{{{{ row }}}}</c-fill>\n'
             '<c-if cond="f"><c-fill name="t{0}">x</c-fill></c-if><c-else><c-fill name="t{0}">y</c-fill></c-else>\n')
    for label, make, small in (
            ("sibling elements", lambda n: siblings * (n // 3), 10_000),
            ("fills of one component", lambda n: "<c-card>" + "".join(fills.format(k) for k in range(n // 3)) +
             "</c-card>", 1_000)):
        texts = [make(small), make(small * 10)]

        def parse_seconds(index: int) -> float:
            return best_call_time(lambda: parse(texts[index]), repeat=(9, 5)[index])

        timings = []
        frees = []
        for index, (count, repeat) in enumerate(((small, 9), (small * 10, 5))):
            timings.append(parse_seconds(index))
            frees.append(best_free_time(lambda: parse(texts[index]), repeat=repeat))
            report(f"parse_template, {count:,} {label}", timings[-1], bytes_processed=len(texts[index].encode()))
        growth = bounds.check(timings[1] / timings[0], lambda: parse_seconds(1) / parse_seconds(0), at_most=11)
        bounds.line(f"  x10 {label}: {growth.value:.2f}x time (at most 11x); freeing the tree "
                    f"{frees[0] * 1e3:.3f} -> {frees[1] * 1e3:.3f} ms, with it "
                    f"{(timings[1] + frees[1]) / (timings[0] + frees[0]):.2f}x", growth)
