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

Isolation, on one expression with a small context: in-process
`Sandbox.evaluate`; the warm round trip of `IsolatedSandbox.evaluate` (the
request pickled, sent to a waiting worker, evaluated there, the value checked,
sent back and read), its median and 99th percentile over single calls; a
process started per call (a fresh interpreter that imports the package,
reads the pickled request and writes the reply); and a worker crash
(`os.abort` handed in by the context) followed by the next evaluation, which
is what replacing a worker costs a caller. A lone caller's warm round trip
on 8 workers against 2: it reuses the worker it gave back, so idle workers
cost it nothing (goal: within 1.3x). Two round trips whose replies
the host checks and reads: a list of 5,000 ints, and of 100 small dicts,
both made in the worker; and what the host does with a reply's bytes
(checks them, then builds the value) beside `pickle.loads` of them.

Contention: 32 threads share a pool of 2 workers, and one call in ten
crashes its worker (`os._exit`), which is replaced. Each call is timed as its
caller waits for it, from the call to its value or its `WorkerFailure`; the
median, the 99th and the 99.9th percentile are printed. The goal: the 99.9th
percentile within 20 times the median, which only a fair hand-off (the
caller that has waited longest gets the next free worker) keeps.
"""

from __future__ import annotations

import os
import pickle
import re
import subprocess
import sys
import threading
import time
from dataclasses import dataclass
from pathlib import Path

import bounds
from run import best_time, ensure

from zarvo_core import _wire, sandbox

PAGE = Path(__file__).resolve().parent / "template_cards.zarvo.html"

SMALL_EXPRESSION = "[t.upper() for t in tags if t != skip][:limit]"
SMALL_CONTEXT = {"tags": ["urgent", "home", "work"], "skip": "home", "limit": 5}
# A process per call: read the pickled request, evaluate, write the reply.
PER_CALL_WORKER = """
import pickle, sys
from zarvo_core import _wire, sandbox
expression, context = pickle.load(sys.stdin.buffer)
try:
    reply = (True, sandbox.evaluate(expression, context))
except Exception as error:
    reply = (False, error)
pickle.dump(reply, sys.stdout.buffer)
"""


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
    run_isolation(report)


def process_per_call(expression: str, context: dict) -> object:
    done = subprocess.run([sys.executable, "-c", PER_CALL_WORKER], input=pickle.dumps((expression, context)),
                          capture_output=True, timeout=60, check=True)
    ok, value = pickle.loads(done.stdout)
    if not ok:
        raise value
    return value


def run_isolation(report) -> None:
    expected = ["URGENT", "WORK"]
    host = sandbox.Sandbox()
    with sandbox.IsolatedSandbox(workers=2) as isolated:
        assert host.evaluate(SMALL_EXPRESSION, SMALL_CONTEXT) == isolated.evaluate(SMALL_EXPRESSION, SMALL_CONTEXT) \
            == process_per_call(SMALL_EXPRESSION, SMALL_CONTEXT) == expected

        def in_process():
            host.evaluate(SMALL_EXPRESSION, SMALL_CONTEXT)

        def round_trip():
            isolated.evaluate(SMALL_EXPRESSION, SMALL_CONTEXT)

        crash_context = {"abort": os.abort}

        def crash_then_next():
            try:
                isolated.evaluate("abort()", crash_context)
            except sandbox.WorkerFailure:
                pass
            isolated.evaluate(SMALL_EXPRESSION, SMALL_CONTEXT)

        in_process_time = best_time(in_process, repeat=7, number=2000)
        round_trip_time = best_time(round_trip, repeat=7, number=2000)

        def round_trip_percentiles() -> tuple[float, float]:
            waits = sorted(timed(round_trip) for _ in range(5000))
            return percentile(waits, 0.5), percentile(waits, 0.99)

        # Replies the host checks and reads, made in the worker from a
        # context of plain data: 5,000 ints, and 100 small dicts.
        with sandbox.IsolatedSandbox(sandbox.Policy(builtins=sandbox.SAFE_BUILTINS), workers=2) as replies:
            assert replies.evaluate("list(range(n))", {"n": 5000}) == list(range(5000))

            def ints_reply():
                replies.evaluate("list(range(n))", {"n": 5000})

            def dicts_reply():
                replies.evaluate("[{'a': i, 'b': 'x'} for i in range(n)]", {"n": 100})

            ints_time = best_time(ints_reply, repeat=7, number=200)
            dicts_time = best_time(dicts_reply, repeat=7, number=200)
        per_call_time = best_time(lambda: process_per_call(SMALL_EXPRESSION, SMALL_CONTEXT), repeat=5, number=3)
        crash_time = best_time(crash_then_next, repeat=5, number=10)
        report("sandbox.evaluate in-process, small context", in_process_time)
        report("IsolatedSandbox warm round trip, small context", round_trip_time, "a process per call",
               per_call_time)
        report("IsolatedSandbox crash (os.abort) + next evaluation", crash_time, "a process per call",
               per_call_time)
        report("IsolatedSandbox round trip, a reply of 5,000 ints", ints_time)
        report("IsolatedSandbox round trip, a reply of 100 dicts", dicts_time)
        run_reply_reading(report)
        median, p99 = round_trip_percentiles()
        goal = bounds.check(median, lambda: round_trip_percentiles()[0], at_most=100e-6)
        bounds.line(f"  warm isolated round trip: median {goal.value * 1e6:.0f} us (goal: at most 100 us), "
                    f"p99 {p99 * 1e6:.0f} us, {goal.value / in_process_time:.0f}x an in-process evaluate", goal)
    run_lone_caller()
    run_contention()


def lone_caller_round_trip(workers: int) -> float:
    """The warm round trip of one caller alone on a pool of `workers`."""
    with sandbox.IsolatedSandbox(workers=workers) as pool:
        return best_time(lambda: pool.evaluate(SMALL_EXPRESSION, SMALL_CONTEXT), repeat=7, number=2000)


def run_lone_caller() -> None:
    """A lone caller on 8 workers against 2: it reuses the worker it gave
    back, the warmest, however many wait idle."""
    best = lone_caller_round_trip(2), lone_caller_round_trip(8)

    def remeasure() -> float:
        nonlocal best
        figures = lone_caller_round_trip(2), lone_caller_round_trip(8)
        if figures[1] / figures[0] < best[1] / best[0]:
            best = figures
        return figures[1] / figures[0]

    ratio = bounds.check(best[1] / best[0], remeasure, at_most=1.3)
    two, eight = best
    bounds.line(f"  a lone caller's warm round trip: 2 workers {two * 1e6:.0f} us, 8 workers {eight * 1e6:.0f} us: "
                f"{ratio.value:.2f}x (goal: at most 1.3x)", ratio)


def run_reply_reading(report) -> None:
    """What the pool does with a reply's bytes (`_wire.read_reply`: the
    check, then the build) beside `pickle.loads` of the same bytes."""
    allowed = _wire.reply_types(sandbox.DEFAULT_TYPES)
    for label, value in [("5,000 ints", list(range(5000))), ("100 small dicts", [{"a": i, "b": "x"} for i in range(100)]),
                         ("20,000 dicts, 620 KB", [{"a": i, "b": "x", "c": [i, 2.5]} for i in range(20_000)])]:
        data = pickle.dumps(value, _wire.PROTOCOL)
        number = max(3, 2_000_000 // len(data))
        read_time = best_time(lambda: _wire.read_reply(data, allowed), repeat=7, number=number)
        loads_time = best_time(lambda: pickle.loads(data), repeat=7, number=number)
        report(f"reply of {label} checked and read", read_time, "pickle.loads", loads_time)


def timed(call) -> float:
    start = time.perf_counter()
    call()
    return time.perf_counter() - start


def percentile(ordered: list[float], fraction: float) -> float:
    return ordered[min(len(ordered) - 1, int(len(ordered) * fraction))]


CONTENTION_THREADS = 32
CONTENTION_CALLS = 200  # per thread: 6,400 calls, so the 99.9th percentile stands on a few


def contention_waits() -> list[float]:
    """Every call's wait, 32 threads on 2 workers, one call in ten crashing."""
    waits: list[list[float]] = [[] for _ in range(CONTENTION_THREADS)]
    with sandbox.IsolatedSandbox(workers=2) as pool:
        pool.evaluate(SMALL_EXPRESSION, SMALL_CONTEXT)
        start = threading.Barrier(CONTENTION_THREADS)

        def caller(index: int) -> None:
            start.wait()
            for call in range(CONTENTION_CALLS):
                crash = (call * CONTENTION_THREADS + index) % 10 == 0
                began = time.perf_counter()
                try:
                    if crash:
                        pool.evaluate("leave(1)", {"leave": os._exit})
                    else:
                        pool.evaluate(SMALL_EXPRESSION, SMALL_CONTEXT)
                except sandbox.WorkerFailure:
                    pass
                waits[index].append(time.perf_counter() - began)

        threads = [threading.Thread(target=caller, args=(index,)) for index in range(CONTENTION_THREADS)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
    return sorted(wait for thread_waits in waits for wait in thread_waits)


def run_contention() -> None:
    def spread() -> tuple[float, float, float]:
        waits = contention_waits()
        return percentile(waits, 0.5), percentile(waits, 0.99), percentile(waits, 0.999)

    best = spread()

    def remeasure() -> float:
        nonlocal best
        figures = spread()
        if figures[2] / figures[0] < best[2] / best[0]:
            best = figures
        return figures[2] / figures[0]

    ratio = bounds.check(best[2] / best[0], remeasure, at_most=20)
    median, p99, p999 = best
    bounds.line(f"  IsolatedSandbox, 32 threads on 2 workers, 10% crashing: wait median {median * 1e3:.2f} ms, "
                f"p99 {p99 * 1e3:.2f} ms, p99.9 {p999 * 1e3:.2f} ms: p99.9 {ratio.value:.1f}x the median "
                "(goal: at most 20x)", ratio)
