"""The evaluations a second of pools whose workers serve one evaluation each
beside pools whose workers serve on, in two builds, their processes
alternating.

Usage: python bench/compare_fresh_workers.py --base PYTHON --ours PYTHON [--rounds N]

Each PYTHON runs this file as a child (`--child`) that measures, with the
safe builtins and a small evaluation, for `max_evaluations` 1 (every call a
fresh worker, forked ahead by the server) and None (warm workers), the
evaluations a second that 32 threads get from 2 workers and from 8, each
thread calling in a loop for a fixed count (the best of three runs), timed
from the first call to the last answer. A lone caller's median round trip,
in both kinds of pool, is `compare_round_trips.py`'s.

The builds take turns, N rounds (default 3), the order swapped each round;
the best figure of the rounds stands. The machine's load average is printed
with the figures, as they depend on the cores that are free.
"""

from __future__ import annotations

import argparse
import json
import os
import subprocess
import sys
import threading
import time

EXPRESSION = "[t.upper() for t in tags if t != skip][:limit]"
CONTEXT = {"tags": ["urgent", "home", "work"], "skip": "home", "limit": 5}
CALLERS = 32
CALLS_EACH = 60


def throughput(pool) -> float:
    best = 0.0
    for _ in range(3):
        start = threading.Barrier(CALLERS + 1)

        def caller() -> None:
            start.wait()
            for _ in range(CALLS_EACH):
                pool.evaluate(EXPRESSION, CONTEXT)

        threads = [threading.Thread(target=caller) for _ in range(CALLERS)]
        for thread in threads:
            thread.start()
        start.wait()
        began = time.perf_counter()
        for thread in threads:
            thread.join()
        best = max(best, CALLERS * CALLS_EACH / (time.perf_counter() - began))
    return best


def child() -> None:
    from zarvo_core import sandbox

    policy = sandbox.Policy(builtins=sandbox.SAFE_BUILTINS)
    figures = {}
    for max_evaluations in (1, None):
        for workers in (2, 8):
            with sandbox.IsolatedSandbox(policy, workers=workers, max_evaluations=max_evaluations) as pool:
                for _ in range(20):
                    pool.evaluate(EXPRESSION, CONTEXT)
                figures[f"{workers} workers {max_evaluations}"] = throughput(pool)
    print(json.dumps(figures))


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--base")
    parser.add_argument("--ours")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--child", action="store_true")
    arguments = parser.parse_args()
    if arguments.child:
        child()
        return 0
    builds = {"base": arguments.base, "ours": arguments.ours}
    best: dict[str, dict[str, float]] = {"base": {}, "ours": {}}
    for round_number in range(arguments.rounds):
        order = ["base", "ours"] if round_number % 2 == 0 else ["ours", "base"]
        for name in order:
            ran = subprocess.run([builds[name], __file__, "--child"], capture_output=True, text=True, check=False,
                                 cwd="/")
            if ran.returncode != 0:
                print(f"the {name} build's run failed:\n{ran.stderr}")
                return 1
            for key, value in json.loads(ran.stdout).items():
                best[name][key] = max(best[name].get(key, 0.0), value)
    print(f"load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores")
    for key in best["ours"]:
        base, ours = best["base"][key], best["ours"][key]
        workers, _, max_evaluations = key.split()
        print(f"  {CALLERS} callers on {workers} workers, max_evaluations={max_evaluations}: base {base:.0f}/s, "
              f"ours {ours:.0f}/s: {ours / base:.2f}x")
    return 0


if __name__ == "__main__":
    sys.exit(main())
