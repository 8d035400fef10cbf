"""Times the portable wheel's module beside the system build's, line by line.

Usage: python bench/compare_builds.py --system PYTHON --portable PYTHON [--rounds N] [bench_x ...]

PYTHON --system has the package built against the system's libraries
(`make install`), PYTHON --portable a venv with the portable wheel installed.
Each benchmark module with `report` lines (or those named) runs under both, in
turn, N rounds (default 2), the order swapped each round, so that a busy
moment of the shared machine falls on both builds alike; our figure of
every `report` line is kept, the best of the rounds stands. Prints, per
line, both times and portable/system, and marks a line where the portable
module is more than 10% slower. Lines timed by a native driver (build/bench)
run the same binary under both and show the noise of the run.
"""

from __future__ import annotations

import argparse
import json
import os
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
SLOWER_BOUND = 1.10


def run_module(python: str, module: str) -> dict[str, float]:
    with tempfile.NamedTemporaryFile("r", suffix=".jsonl") as record:
        subprocess.run([python, str(HERE / "run.py"), module], stdout=subprocess.DEVNULL,
                       env=dict(os.environ, ZARVO_BENCH_RECORD=record.name), check=True)
        return {entry["name"]: entry["ours"] for entry in map(json.loads, record.read().splitlines())}


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--system", required=True)
    parser.add_argument("--portable", required=True)
    parser.add_argument("--rounds", type=int, default=2)
    parser.add_argument("modules", nargs="*")
    options = parser.parse_args()
    # The modules with `report` lines (the hostile-shape ones print growth
    # figures, not times).
    modules = options.modules or [path.stem for path in sorted(HERE.glob("bench_*.py"))
                                  if "report(" in path.read_text()]
    builds = {"system": options.system, "portable": options.portable}
    print(f"== portable wheel beside the system build: best of {options.rounds} alternating rounds per module")
    print(f"{'line':<48} {'system ms':>10} {'portable ms':>12} {'portable/system':>16}")
    slower = []
    for module in modules:
        best: dict[str, dict[str, float]] = {"system": {}, "portable": {}}
        for round_ in range(options.rounds):
            order = ["system", "portable"] if round_ % 2 == 0 else ["portable", "system"]
            for build in order:
                for name, seconds in run_module(builds[build], module).items():
                    best[build][name] = min(seconds, best[build].get(name, float("inf")))
        for name, system in best["system"].items():
            portable = best["portable"].get(name)
            if portable is None:
                continue
            ratio = portable / system
            line = f"{name:<48} {system * 1e3:10.4g} {portable * 1e3:12.4g} {ratio:15.2f}x"
            if ratio > SLOWER_BOUND:
                line += "  <-- portable more than 10% slower"
                slower.append(line)
            print(line, flush=True)
    print(f"== lines where the portable module is more than 10% slower: {len(slower)}")
    for line in slower:
        print(f"  {line}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
