"""Hostile expressions: each shape of tests/python/hostile_expressions.py
grown by doubling, through `safe_eval` and `parse_template`, with the time
ratio of each doubling (bound 2.5), and the peak memory of one call on about
a megabyte of each long-expression shape, in bytes per input byte (bounds:
150 for `safe_eval`, 64 for `parse_template`).

Peak memory is the growth of the process's peak resident size over one call
in a fresh interpreter (the input built, the module warmed and freed heap
returned first), so it counts everything the call holds at once, its result
included. Time is each size's best of several calls, printed with the ratios
of the thread's CPU time; on a busy shared machine both swing with memory
traffic, so the bound of 2.5 per doubling applies to the counted work
(instructions under callgrind, a run on a tiny input subtracted), or to the
CPU time where valgrind is missing. Shapes that
nest past the rewriter's limit are refused; their figures are those of the
refusal."""

from __future__ import annotations

import re
import shutil
import subprocess
import sys
import time
from pathlib import Path

from bounds import check, line
from run import best_time

from zarvo_core import safe_eval, template_parser

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "python"))
from hostile_expressions import REFUSED, SAFE_EVAL_SHAPES, TEMPLATE_SHAPES  # noqa: E402

UNITS = 25_000
MEGABYTE_UNITS = {  # about 1 MB of text for each shape measured for memory
    "a+a+...": 500_000, "f(a,a,...)": 500_000, "a.a.a...": 500_000, "x[x,x,...]": 500_000,
    "f'{a}{a}...'": 333_000, "t'{a}{a}...'": 333_000,
    "{{ ['e',a,a,...] }}": 500_000, "{{ ['\u00e9',a,a,...] }}": 500_000, "{{ f(a,a,...) }}": 500_000,
    "{{ a+a+... }}": 500_000,
}

PEAK_SCRIPT = r"""
import ctypes, gc, re, sys
sys.path.insert(0, sys.argv[4])
from zarvo_core import safe_eval, template_parser
from hostile_expressions import SAFE_EVAL_SHAPES, TEMPLATE_SHAPES
kind, name, units = sys.argv[1], sys.argv[2], int(sys.argv[3])
shapes, function = ((SAFE_EVAL_SHAPES, safe_eval.safe_eval) if kind == "safe_eval"
                    else (TEMPLATE_SHAPES, template_parser.parse_template))
def call(source):
    try:
        return function(source)
    except SyntaxError as error:
        return error
call(shapes[name](100))
text = shapes[name](units)
def kilobytes(field):
    with open("/proc/self/status") as status:
        return int(re.search(field + r":\s+(\d+)", status.read()).group(1))
gc.collect()
ctypes.CDLL("libc.so.6").malloc_trim(0)  # freed heap goes back, so the call's growth shows
with open("/proc/self/clear_refs", "w") as refs:
    refs.write("5")  # the peak resident size starts again from the current one
before = kilobytes("VmRSS")
result = call(text)
print((kilobytes("VmHWM") - before) * 1024 / len(text.encode()), len(text.encode()))
"""


def peak_per_byte(kind: str, name: str) -> tuple[float, int]:
    tests = str(Path(__file__).resolve().parents[1] / "tests" / "python")
    done = subprocess.run([sys.executable, "-c", PEAK_SCRIPT, kind, name, str(MEGABYTE_UNITS[name]), tests],
                          capture_output=True, text=True, check=True)
    per_byte, size = done.stdout.split()
    return float(per_byte), int(size)


def best_cpu_time(function, text, repeat=5):
    best = float("inf")
    for _ in range(repeat):
        start = time.thread_time()
        function(text)
        best = min(best, time.thread_time() - start)
    return best


def quiet(function):
    def call(text):
        try:
            function(text)
        except SyntaxError:
            pass
    return call


IR_SCRIPT = r"""
import sys
sys.path.insert(0, sys.argv[4])
from zarvo_core import safe_eval, template_parser
from hostile_expressions import SAFE_EVAL_SHAPES, TEMPLATE_SHAPES
kind, name, units = sys.argv[1], sys.argv[2], int(sys.argv[3])
shapes, function = ((SAFE_EVAL_SHAPES, safe_eval.safe_eval) if kind == "safe_eval"
                    else (TEMPLATE_SHAPES, template_parser.parse_template))
try:
    function(shapes[name](units))
except SyntaxError:
    pass
"""
IR_UNITS = 20_000


def instructions(kind: str, name: str, units: int) -> int:
    """Instructions a whole interpreter run executes, counted by callgrind."""
    tests = str(Path(__file__).resolve().parents[1] / "tests" / "python")
    done = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", sys.executable, "-c",
                           IR_SCRIPT, kind, name, str(units), tests], capture_output=True, text=True, check=True)
    return int(re.search(r"Collected : (\d+)", done.stderr).group(1))


def counted_ratio(kind: str, name: str) -> float:
    """The work of 2n units over that of n, each less that of a run on 10."""
    base = instructions(kind, name, 10)
    return (instructions(kind, name, 2 * IR_UNITS) - base) / (instructions(kind, name, IR_UNITS) - base)


def doublings(kind: str, name: str, function, shape) -> None:
    texts = [shape(UNITS * factor) for factor in (1, 2, 4)]
    call = quiet(function)
    wall = [best_time(lambda text=text: call(text), repeat=3) for text in texts]
    cpu = [best_cpu_time(call, text) for text in texts]
    label = f"{kind} {name}" + (" (refused)" if name.removeprefix("{{ ").removesuffix(" }}") in REFUSED else "")
    text = (f"  {label:<38} {len(texts[0]) / 1e3:5.0f} KB: " + ", ".join(f"{t * 1e3:7.2f}" for t in wall)
            + f" ms (CPU time x{cpu[1] / cpu[0]:.2f}, x{cpu[2] / cpu[1]:.2f})")
    if shutil.which("valgrind"):
        figure = check(counted_ratio(kind, name), lambda: counted_ratio(kind, name), at_most=2.5)
        line(f"{text}; counted work x{figure.value:.2f} (bound 2.5)", figure)
    else:
        figure = check(cpu[2] / cpu[1], lambda: best_cpu_time(call, texts[2]) / best_cpu_time(call, texts[1]),
                       at_most=2.5)
        line(f"{text}; no valgrind, CPU time x{figure.value:.2f} (bound 2.5)", figure)


def run(report) -> None:
    print(f"  time at {UNITS:,}, {2 * UNITS:,} and {4 * UNITS:,} units (best wall time, CPU-time ratios); "
          f"counted work (callgrind) of {2 * IR_UNITS:,} units over {IR_UNITS:,}:")
    for name, shape in SAFE_EVAL_SHAPES.items():
        doublings("safe_eval", name, safe_eval.safe_eval, shape)
    for name, shape in TEMPLATE_SHAPES.items():
        doublings("parse_template", name, template_parser.parse_template, shape)

    print("  peak bytes per input byte, one call on about 1 MB:")
    for kind, names, bound in (
        ("safe_eval", ["a+a+...", "f(a,a,...)", "a.a.a...", "x[x,x,...]", "f'{a}{a}...'", "t'{a}{a}...'"], 150),
        ("parse_template", ["{{ ['e',a,a,...] }}", "{{ ['\u00e9',a,a,...] }}", "{{ f(a,a,...) }}", "{{ a+a+... }}"], 64),
    ):
        for name in names:
            per_byte, size = peak_per_byte(kind, name)
            figure = check(per_byte, lambda kind=kind, name=name: peak_per_byte(kind, name)[0], at_most=bound)
            refused = " (refused)" if name.removeprefix("{{ ").removesuffix(" }}") in REFUSED else ""
            line(f"  {kind} {name}{refused}: {figure.value:6.1f} bytes per byte of {size / 1e6:.2f} MB "
                 f"(bound {bound})", figure)
