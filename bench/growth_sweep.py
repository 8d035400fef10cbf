"""Growth sweep: every public entry point of zarvo_core on families of inputs
grown n, 2n, 4n and 8n, with the ratio of each doubling.

Usage: python bench/growth_sweep.py [--instructions] [--python OTHER] [--jobs N] [TEXT ...]

The families are in growth_families.py. A linear family costs about 2x per
doubling; a family past 2.5x on any doubling is marked, and the run ends
with the list of marked lines. TEXT keeps only the families whose group,
name or entry holds it.

By default the figure is CPU time: each size's best of three timings (calls
under 20 ms are timed in batches), a doubling past the bound measured twice
more (the best ratio standing, as in bounds.py). A call past 5 s stops its
family there: the sizes after it are not measured, and the line is marked.
CPU time swings with the load of a shared machine; `--instructions` counts
instead the instructions of each call under callgrind (one interpreter per
family, every size in it, each call inside the bracket of
tests/python/counted_bracket.py so that callgrind collects that call alone,
start-up and input building aside, with no symbol of the interpreter or the
extension needed), at
smaller sizes (the family's `counted_n`) since callgrind runs some fifty
times slower, N families at a time (`--jobs`, default 3). The count is the
same on every run.

`--python OTHER` runs the sweep under this interpreter and under OTHER (such
as the previous release's and a branch's venv), each group of families
under both in turn, the order swapped each group, and prints their ratios
side by side. Each build measures whatever `zarvo_core` its interpreter
imports.

A line reads: group, family, entry, the figure at 8n (ms or millions of
instructions), then the ratio of each doubling. "refused" means the entry
refused the input (at every size, or from the size named): the figures are
then the refusal's cost. "out xR" shows the growth of the output on the last
doubling where the output itself grows faster than the input.
"""

from __future__ import annotations

import argparse
import json
import os
import pickle
import re
import shutil
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parent / "tests" / "python"))

import bounds  # noqa: E402
from counted_bracket import CALLGRIND_OPTIONS  # noqa: E402

BOUND = 2.5
SLOW_CALL = 5.0  # seconds: a family stops past it
BATCH = 0.02  # seconds: shorter calls are timed in batches
COUNT_TIMEOUT = 900  # seconds: hang guard of one family under callgrind
SIZE_NAMES = ("n", "2n", "4n", "8n")
REFUSALS = (ValueError, SyntaxError, pickle.UnpicklingError)


# -- measuring, in a child interpreter ---------------------------------------

def outcome(call) -> tuple[str, int | None]:
    """Calls `call`: whether the entry answered or refused, and the length of
    its text output when it gives one."""
    try:
        result = call()
    except REFUSALS:
        return "refused", None
    if isinstance(result, tuple) and result and isinstance(result[0], str):
        result = result[0]
    if not isinstance(result, str):
        result = getattr(result, "formatted_source", None)
    return "ok", len(result) if isinstance(result, str) else None


def quiet(call):
    def run() -> None:
        try:
            call()
        except REFUSALS:
            pass
    return run


def cpu_seconds(call) -> float:
    """The best of three CPU timings of `call`, in batches when it is short."""
    start = time.process_time()
    call()
    once = time.process_time() - start
    if once > 0.5:
        return once
    number = max(1, int(BATCH / max(once, 1e-7)))
    best = once
    for _ in range(3):
        start = time.process_time()
        for _ in range(number):
            call()
        best = min(best, (time.process_time() - start) / number)
    return best


def measure_family(family) -> dict:
    sizes = [family.n << k for k in range(4)]
    calls, results, values = [], [], []
    for size in sizes:
        call = family.make(size)
        results.append(outcome(call))  # also the warm-up
        calls.append(quiet(call))
        values.append(cpu_seconds(calls[-1]))
        if values[-1] > SLOW_CALL:
            break
    ratios = []
    for k in range(1, len(values)):
        ratio = values[k] / values[k - 1]
        if ratio > BOUND and values[k] < 1.0:
            ratio = bounds.check(ratio, lambda k=k: cpu_seconds(calls[k]) / cpu_seconds(calls[k - 1]),
                                 at_most=BOUND).value
        ratios.append(ratio)
    return {"sizes": sizes, "values": values, "ratios": ratios, "results": results}


def child_measure(group: str, texts: list[str]) -> None:
    from growth_families import FAMILIES
    for family in selected(FAMILIES, texts):
        if family.group == group:
            print(json.dumps({"key": family.key, **measure_family(family)}), flush=True)


def child_count(key: str) -> None:
    """Runs one family's sizes for callgrind, each call alone inside the
    counted bracket, whose exits callgrind dumps."""
    from counted_bracket import counted_call
    from growth_families import FAMILIES
    family = next(f for f in FAMILIES if f.key == key)
    sizes = [family.counted_n << k for k in range(4)]
    outcome(family.make(sizes[0]))  # warm-up: lazily built tables, imports
    calls = [family.make(size) for size in sizes]
    results = [counted_call(lambda call=call: outcome(call)) for call in calls]
    print(json.dumps({"key": key, "sizes": sizes, "results": results}), flush=True)


# -- driving, in the parent ----------------------------------------------------

def selected(families, texts: list[str]):
    return [f for f in families if not texts or any(text.lower() in f.key.lower() for text in texts)]


def real_executable(python: str) -> str:
    return subprocess.run([python, "-c", "import sys; print(sys.executable)"], capture_output=True, text=True,
                          check=True).stdout.strip()


def run_group(python: str, group: str, texts: list[str]) -> dict[str, dict]:
    done = subprocess.run([python, __file__, "--child-measure", group, *texts], capture_output=True, text=True)
    if done.returncode != 0:
        raise SystemExit(f"{python}: group {group!r} failed:\n{done.stderr}")
    return {entry["key"]: entry for entry in map(json.loads, done.stdout.splitlines())}


def count_family(python: str, key: str) -> dict:
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, "callgrind.out")
        try:
            done = subprocess.run(["valgrind", "--tool=callgrind", *CALLGRIND_OPTIONS,
                                   f"--callgrind-out-file={out}", python, __file__, "--child-count", key],
                                  capture_output=True, text=True, timeout=COUNT_TIMEOUT)
        except subprocess.TimeoutExpired:
            return {"key": key, "values": [], "ratios": [], "results": [], "stopped": f"past {COUNT_TIMEOUT} s"}
        if done.returncode != 0:
            raise SystemExit(f"{python}: {key} failed under callgrind:\n{done.stderr[-3000:]}")
        entry = json.loads(done.stdout.splitlines()[-1])
        dumps = sorted((int(path.rsplit(".", 1)[1]), path) for path in
                       (os.path.join(scratch, name) for name in os.listdir(scratch)) if re.search(r"\.\d+$", path))
        values = []
        for _, path in dumps[-len(entry["sizes"]):]:
            with open(path, encoding="utf-8", errors="replace") as dump:
                values.append(int(next(line.split()[1] for line in dump if line.startswith("totals:"))))
    if len(values) != len(entry["sizes"]) or min(values) == 0:
        raise SystemExit(f"{python}: callgrind counted {len(values)} bracketed calls of {key} for "
                         f"{len(entry['sizes'])} sizes")
    entry["values"] = values
    entry["ratios"] = [values[k] / values[k - 1] for k in range(1, len(values))]
    return entry


def size_word(index: int) -> str:
    return SIZE_NAMES[index]


def describe(entry: dict, counted: bool) -> tuple[str, bounds.Figure]:
    values, ratios, results = entry["values"], entry["ratios"], entry["results"]
    if entry.get("stopped"):
        return f"{'':>9} stopped: {entry['stopped']}", bounds.Figure(float("inf"), True)
    last = (f"{values[-1] / 1e6:8.1f}M" if counted else f"{values[-1] * 1e3:8.1f}ms") if values else ""
    shown = " ".join(f"x{ratio:5.2f}" for ratio in ratios) + "       " * (3 - len(ratios))
    notes = []
    if len(values) < 4:
        notes.append(f"stopped: {values[-1]:.1f} s at {size_word(len(values) - 1)}")
    refused = [k for k, (state, _) in enumerate(results) if state == "refused"]
    if refused:
        notes.append("refused" if len(refused) == len(results) else f"refused from {size_word(refused[0])}")
    lengths = [length for _, length in results]
    if len(lengths) >= 2 and lengths[-2] and lengths[-1] and lengths[-1] / lengths[-2] > BOUND:
        notes.append(f"out x{lengths[-1] / lengths[-2]:.2f}")
    # A doubling across which the entry went from answering to refusing
    # compares two different paths: shown, but held to no bound.
    bounded = [ratio for k, ratio in enumerate(ratios) if results[k][0] == results[k + 1][0]]
    worst = max(bounded, default=0.0)
    past = worst > BOUND or len(values) < 4
    text = f"{last} {shown}" + (f" ({', '.join(notes)})" if notes else "")
    return text, bounds.Figure(worst, past)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--instructions", action="store_true", help="count instructions under callgrind")
    parser.add_argument("--python", help="a second interpreter, whose build is measured beside this one")
    parser.add_argument("--jobs", type=int, default=3, help="callgrind runs at a time (with --instructions)")
    parser.add_argument("--child-measure", help=argparse.SUPPRESS)
    parser.add_argument("--child-count", help=argparse.SUPPRESS)
    parser.add_argument("texts", nargs="*", help="keep the families whose group, name or entry holds one of these")
    options = parser.parse_args()
    if options.child_measure:
        child_measure(options.child_measure, options.texts)
        return 0
    if options.child_count:
        child_count(options.child_count)
        return 0
    if options.instructions and not shutil.which("valgrind"):
        raise SystemExit("--instructions needs valgrind (callgrind)")

    builds = {"this": real_executable(sys.executable)}
    if options.python:
        builds["other"] = real_executable(options.python)
    from growth_families import FAMILIES, GROUPS
    families = selected(FAMILIES, options.texts)
    figure = "instructions (callgrind)" if options.instructions else "CPU time"
    print(f"== growth sweep: {len(families)} families, {figure} at n, 2n, 4n, 8n; ratio per doubling "
          f"(bound {BOUND}x)")
    for label, python in builds.items():
        print(f"== {label}: {python}")
    header = f"{'group':<13} {'family':<60} {'entry':<30}"
    for label in builds:
        header += f" | {label + ' at 8n':>10}  {'x2n':>6} {'x4n':>6} {'x8n':>6}"
    print(header)

    def print_line(family, entries: dict[str, dict]) -> None:
        text = f"{family.group:<13} {family.name:<60} {family.entry:<30}"
        figures = []
        for label in builds:
            shown, figure_ = describe(entries[label], options.instructions)
            text += f" | {shown}"
            figures.append(figure_)
        bounds.line(text, *figures)

    start = time.monotonic()
    if options.instructions:
        jobs = [(label, python, family) for family in families for label, python in builds.items()]
        with ThreadPoolExecutor(max_workers=max(1, options.jobs)) as pool:
            counted = pool.map(lambda job: count_family(job[1], job[2].key), jobs)
            pending: dict[str, dict] = {}
            for (label, _, family), entry in zip(jobs, counted):
                pending[label] = entry
                if len(pending) == len(builds):
                    print_line(family, pending)
                    pending = {}
    else:
        for index, group in enumerate(GROUPS):
            in_group = [family for family in families if family.group == group]
            if not in_group:
                continue
            order = list(builds.items())
            if index % 2:
                order.reverse()
            measured = {label: run_group(python, group, options.texts) for label, python in order}
            for family in in_group:
                print_line(family, {label: measured[label][family.key] for label in builds})
    print(f"== {time.monotonic() - start:.0f} s; lines past {BOUND}x per doubling (or stopped): "
          f"{len(bounds.flagged_lines())}")
    for line in bounds.flagged_lines():
        print(f"  {line}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
