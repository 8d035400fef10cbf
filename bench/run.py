"""Runs every benchmark in this directory (`bench_*.py`) and prints ratios.

Each benchmark module defines `run(report)`; it times our function and a peer
in the same run and calls `report(name, ours_seconds, peer_name, peer_seconds,
bytes_processed=None)`. Peers are installed on demand from PyPI (they are
baselines only). A figure with a bound goes through `bounds.py`: one past
its bound is measured again (twice at most, the best value standing), then
marked on its line, and the run ends with the machine, the Python and the
peers' versions, then the list of such lines. Run with `make bench`.
"""

from __future__ import annotations

import importlib.util
import json
import os
import subprocess
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent


def ensure(*requirements: str) -> None:
    """Installs benchmark peers that are missing."""
    missing = []
    for requirement in requirements:
        module = requirement.split("==")[0].split(">=")[0].replace("-", "_").lower()
        if importlib.util.find_spec(module) is None:
            missing.append(requirement)
    if missing:
        subprocess.run([sys.executable, "-m", "pip", "install", "-q", *missing], check=True)


def best_time(function, repeat: int = 5, number: int = 1) -> float:
    """The best of `repeat` timings of `number` calls, in seconds per call."""
    best = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        for _ in range(number):
            function()
        best = min(best, (time.perf_counter() - start) / number)
    return best


def report(name: str, ours: float, peer_name: str | None = None, peer: float | None = None,
           bytes_processed: int | None = None) -> None:
    line = f"{name:<48} ours {ours * 1e3:9.3f} ms"
    if bytes_processed:
        line += f" ({bytes_processed / ours / 1e6:8.1f} MB/s)"
    if peer_name is not None and peer is not None:
        line += f" | {peer_name} {peer * 1e3:9.3f} ms"
        if bytes_processed:
            line += f" ({bytes_processed / peer / 1e6:8.1f} MB/s)"
        line += f" | ratio {peer / ours:7.1f}x"
    print(line, flush=True)
    # compare_builds.py collects our figure of every line of two builds.
    record = os.environ.get("ZARVO_BENCH_RECORD")
    if record:
        with open(record, "a") as stream:
            stream.write(json.dumps({"name": name, "ours": ours}) + "\n")


# The peers whose versions a run reports (distribution names).
PEERS = ("Jinja2", "djlint", "black", "simpleeval", "RestrictedPython", "lxml", "fluent.syntax",
         "fluent.runtime", "Babel")


def conditions() -> str:
    """The machine, the Python and the versions of the peers installed."""
    import importlib.metadata
    import os
    import platform

    cpu = platform.processor() or platform.machine()
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as info:
            cpu = next(line.split(":", 1)[1].strip() for line in info if line.startswith("model name"))
    except (OSError, StopIteration):
        pass
    peers = []
    for name in PEERS:
        try:
            peers.append(f"{name} {importlib.metadata.version(name)}")
        except importlib.metadata.PackageNotFoundError:
            pass
    return (f"{cpu}, {os.cpu_count()} CPUs; Python {platform.python_version()}; "
            f"peers: {', '.join(peers) or 'none installed'}")


def main() -> None:
    sys.path.insert(0, str(HERE))
    import bounds
    selected = sys.argv[1:]
    for path in sorted(HERE.glob("bench_*.py")):
        if selected and path.stem not in selected:
            continue
        print(f"== {path.stem}")
        spec = importlib.util.spec_from_file_location(path.stem, path)
        module = importlib.util.module_from_spec(spec)
        # Registered before it runs, as an import would: a dataclass looks its
        # module up in sys.modules while the class is made.
        sys.modules[path.stem] = module
        spec.loader.exec_module(module)
        module.run(report)
    print(f"== conditions: {conditions()}")
    flagged = bounds.flagged_lines()
    print(f"== lines with a figure past its bound, measured {bounds.REMEASURES + 1} times: {len(flagged)}")
    for line in flagged:
        print(f"  {line}")


if __name__ == "__main__":
    main()
