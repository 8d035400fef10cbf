"""The catalog compiler on hostile shapes, one dimension grown at a time.

The shapes of `tests/python/i18n_hostile_catalogs.py`: message, Slot and
attribute reference chains, reference diamonds, a chain of private terms, a chain of exports across
packages, a translated chain missing its end, one message referencing many
that share a variable, one message with many variables or attributes (and
a message referencing each attribute), and fallback chains, diamonds and
50-entry lists over locales that translate nothing. Each is compiled by a
fresh `CatalogCompiler` at 1x, 2x and 4x its size, the least of five CPU
times per size. Printed per shape: the CPU time's ratio per doubling, the
instructions of the compile (reading the request and loading the result
aside) counted by callgrind at 1x and 2x when valgrind is installed, and
the peak memory the 4x compile adds, per request byte (in a child process,
from the peak resident size reset once the request is built). The bound,
at most 2.5 per doubling, is held by the counted work, the steady figure
(the CPU times of the larger sizes grow a little faster than their work as
the compile's tables leave the caches, more so on a busy machine); without
valgrind it is held by the CPU times.
"""

from __future__ import annotations

import os
import shutil
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import bounds

TESTS = Path(__file__).resolve().parent.parent / "tests" / "python"
sys.path.insert(0, str(TESTS))

from i18n_hostile_catalogs import SHAPES  # noqa: E402

BOUND = 2.5


def cpu_seconds(text: str, repeat: int = 5) -> float:
    """The least CPU time of `repeat` compiles by fresh compilers."""
    from zarvo_core import i18n
    best = float("inf")
    for _ in range(repeat):
        start = time.process_time()
        i18n.CatalogCompiler().compile(text)
        best = min(best, time.process_time() - start)
    return best

# The peak resident size is reset (clear_refs) once the request is built,
# so the figure is what the compile alone raised it by.
PEAK = """
import sys
sys.path.insert(0, {tests!r})
from i18n_hostile_catalogs import SHAPES
from zarvo_core import i18n

def status(field):
    with open("/proc/self/status") as f:
        return next(int(line.split()[1]) for line in f if line.startswith(field))

text = SHAPES[{shape!r}][0]({size})
with open("/proc/self/clear_refs", "w") as f:
    f.write("5")
before = status("VmRSS:")
compiled = i18n.CatalogCompiler().compile(text)
print(len(text.encode()), before, status("VmHWM:"))
"""


def peak_bytes_per_request_byte(shape: str, size: int) -> float:
    """The compile's rise of the peak resident size (its result included),
    per request byte."""
    code = PEAK.format(tests=str(TESTS), shape=shape, size=size)
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True).stdout.split()
    length, before, after = (int(x) for x in out)
    return (after - before) * 1024 / length


COUNT = """
import sys
sys.path.insert(0, {tests!r})
from i18n_hostile_catalogs import SHAPES
from zarvo_core import i18n
i18n.CatalogCompiler().compile(SHAPES[{shape!r}][0]({size}))
"""


def counted_instructions(shape: str, size: int) -> int:
    """Instructions run inside the compile (callgrind), request reading and
    result loading aside."""
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, "callgrind.out")
        code = COUNT.format(tests=str(TESTS), shape=shape, size=size)
        result = subprocess.run(["valgrind", "--tool=callgrind", "--collect-atstart=no",
                                 "--toggle-collect=zarvo::i18n::compile_artifact(*", f"--callgrind-out-file={out}",
                                 sys.executable, "-c", code], capture_output=True, text=True, check=True)
        for line in result.stderr.splitlines():
            if "Collected :" in line:
                return int(line.split(":")[-1])
    raise RuntimeError(f"callgrind counted nothing for {shape}")


def run(report) -> None:
    try:
        import zarvo_core.i18n  # noqa: F401
    except ImportError:
        print("  (skipped: zarvo_core is not installed)")
        return
    counted: dict[str, tuple[int, int]] = {}
    if shutil.which("valgrind"):
        jobs = [(shape, size * scale) for shape, (_, size) in SHAPES.items() for scale in (1, 2)]
        with ThreadPoolExecutor(max_workers=3) as pool:
            numbers = list(pool.map(lambda job: counted_instructions(*job), jobs))
        for k, (shape, _) in enumerate(jobs[::2]):
            counted[shape] = (numbers[2 * k], numbers[2 * k + 1])
    print(f"-- CPU ms at 1x, 2x, 4x; per doubling (at most {BOUND}): CPU time, then counted instructions;"
          " peak bytes per request byte at 4x")
    for shape, (make, size) in SHAPES.items():
        texts = {scale: make(size * scale) for scale in (1, 2, 4)}
        times = {scale: cpu_seconds(text) for scale, text in texts.items()}
        growth = [times[2 * scale] / times[scale] for scale in (1, 2)]
        if shape in counted:
            small, large = counted[shape]
            figures = [bounds.check(large / small, lambda: large / small, at_most=BOUND)]
            work = f", work {figures[0].value:.2f}x ({small / 1e6:.0f}M instructions at 1x)"
        else:
            figures = [bounds.check(growth[k], lambda scale=scale: cpu_seconds(texts[2 * scale]) / cpu_seconds(
                texts[scale]), at_most=BOUND) for k, scale in enumerate((1, 2))]
            growth = [figure.value for figure in figures]
            work = ""
        peak = peak_bytes_per_request_byte(shape, 4 * size)
        bounds.line(f"  {shape:<24} n={size:<5} {times[1] * 1e3:8.2f} {times[2] * 1e3:8.2f} {times[4] * 1e3:8.2f} ms"
                    f" | per doubling: time {growth[0]:.2f}x, {growth[1]:.2f}x{work}"
                    f" | peak {peak:6.0f} B per request byte ({len(texts[4].encode()) / 1e3:.0f} KB)",
                    *figures)
