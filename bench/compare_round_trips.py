"""Times the isolated round trips of two builds, their processes alternating.

Usage: python bench/compare_round_trips.py --base PYTHON --ours PYTHON [--rounds N]

Each PYTHON runs this file as a child (`--child`) that times, in a pool of
2 workers with the safe builtins, a small evaluation (a three-name context,
a two-word reply), a reply of 5,000 ints and a reply of 100 small dicts
made in the worker: the best of five blocks of calls, and the host's CPU
time per call in the best block. The builds take turns, N rounds (default
10), the order swapped each round, so that a busy moment of the shared
machine falls on both alike; the best of the rounds stands. Prints both
figures and ours/base for each shape.

Then a lone caller's median round trip of the small evaluation, one call
at a time with its own clock: in the pool above, whose workers serve on,
and, for a build that has `max_evaluations`, in a pool of workers that
serve one evaluation each (`max_evaluations=1`, every call a fresh worker:
the server forks them ahead). The lowest median of five blocks of 300
calls, the best of the rounds.
"""

from __future__ import annotations

import argparse
import inspect
import json
import resource
import statistics
import subprocess
import sys
import time

SHAPES = {
    "small": ("title.upper().split()", {"title": "urgent work", "tags": ["a"], "n": 3}, 1000),
    "5,000 ints": ("list(range(n))", {"n": 5000}, 100),
    "100 dicts": ("[{'a': i, 'b': 'x'} for i in range(n)]", {"n": 100}, 100),
}


def child() -> None:
    from zarvo_core import sandbox

    figures = {}
    with sandbox.IsolatedSandbox(sandbox.Policy(builtins=sandbox.SAFE_BUILTINS), workers=2) as pool:
        for name, (expression, context, number) in SHAPES.items():
            for _ in range(number):
                pool.evaluate(expression, context)
            best = (float("inf"), float("inf"))
            for _ in range(5):
                before = resource.getrusage(resource.RUSAGE_SELF)
                start = time.perf_counter()
                for _ in range(number):
                    pool.evaluate(expression, context)
                wall = (time.perf_counter() - start) / number
                after = resource.getrusage(resource.RUSAGE_SELF)
                cpu = (after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime) / number
                best = min(best, (wall, cpu))
            figures[name] = best
    pools = {"reused": {}}
    if "max_evaluations" in inspect.signature(sandbox.IsolatedSandbox).parameters:
        pools["one evaluation each"] = {"max_evaluations": 1}
    expression, context, _ = SHAPES["small"]
    for label, settings in pools.items():
        with sandbox.IsolatedSandbox(sandbox.Policy(builtins=sandbox.SAFE_BUILTINS), workers=2, **settings) as pool:
            for _ in range(100):
                pool.evaluate(expression, context)
            medians = []
            for _ in range(5):
                times = []
                for _ in range(300):
                    start = time.perf_counter()
                    pool.evaluate(expression, context)
                    times.append(time.perf_counter() - start)
                medians.append(statistics.median(times))
            figures[f"median, {label}"] = (min(medians), statistics.median(medians))
    print(json.dumps(figures))


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--base")
    parser.add_argument("--ours")
    parser.add_argument("--rounds", type=int, default=10)
    parser.add_argument("--child", action="store_true", help=argparse.SUPPRESS)
    options = parser.parse_args()
    if options.child:
        child()
        return 0
    builds = {"base": options.base, "ours": options.ours}
    best: dict[str, dict[str, tuple[float, float]]] = {"base": {}, "ours": {}}
    typical: dict[str, dict[str, list[float]]] = {"base": {}, "ours": {}}
    for round_ in range(options.rounds):
        for build in (["base", "ours"] if round_ % 2 == 0 else ["ours", "base"]):
            ran = subprocess.run([builds[build], __file__, "--child"], capture_output=True, text=True, check=False)
            if ran.returncode != 0:
                sys.exit(f"the {build} build's run failed:\n{ran.stderr}")
            for name, (wall, cpu) in json.loads(ran.stdout).items():
                best[build][name] = min(best[build].get(name, (float("inf"), float("inf"))), (wall, cpu))
                typical[build].setdefault(name, []).append(cpu)  # for a median: that of the round's blocks
    print(f"== round trips, best of {options.rounds} alternating rounds")
    print(f"{'shape':<12} {'base us':>9} {'ours us':>9} {'ours/base':>10} | host CPU {'base':>7} {'ours':>7} {'ours/base':>10}")
    for name in SHAPES:
        (base_wall, base_cpu), (wall, cpu) = best["base"][name], best["ours"][name]
        print(f"{name:<12} {base_wall * 1e6:9.1f} {wall * 1e6:9.1f} {wall / base_wall:9.2f}x | "
              f"{base_cpu * 1e6:16.1f} {cpu * 1e6:7.1f} {cpu / base_cpu:9.2f}x")
    print(f"== a lone caller's median round trip, small context: the best and the median of {options.rounds} rounds")
    print(f"{'pool':<35} {'base best':>10} {'median':>8} {'ours best':>10} {'median':>8}  (us)")
    for label in ("reused", "one evaluation each"):
        name = f"median, {label}"
        shown = []
        for build in ("base", "ours"):
            if name in best[build]:
                shown += [f"{best[build][name][0] * 1e6:10.1f}", f"{statistics.median(typical[build][name]) * 1e6:8.1f}"]
            else:
                shown += [f"{'-':>10}", f"{'-':>8}"]
        print(f"{label + (' (max_evaluations=1)' if label != 'reused' else ''):<35} {' '.join(shown)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
