"""`compile_template` on the page of 40 cards that `bench_parse_template`
parses (`template_cards.zarvo.html`), against Jinja2's
`Environment.compile(source, raw=True)` of the same page in its own syntax
(`template_cards.jinja.html`), which parses and generates Python source.

Reported: parse plus compile beside Jinja2 (its goal, at least 150x, on a
line of its own, measured again when short of it), compile alone, and compile of
the page repeated to 100 KB and to 1 MB, whose ratio shows that compiling is
linear. Each timed call is one `compile_template` of a tree parsed
beforehand: the compile, the Python str made of the source, and freeing
that str (about a hundredth of the time). Each size is the best of nine
runs, so that on a busy machine neither has fewer chances at a quiet one.

The work is exactly linear (the instruction count of 1 MB is 10.0x that of
100 KB); what the ratio adds beyond 10x is memory. The 100 KB tree (about
6 MB) stays in the last-level cache from one run to the next, while the
1 MB tree (about 60 MB) comes from memory every time. The last line times
the 100 KB compile once more with the caches flushed before each run (a
64 MB read), which puts it in the state the 1 MB compile is always in.
"""

from __future__ import annotations

from pathlib import Path

import bounds
from run import best_time, ensure

from zarvo_core._native import template_parser as tp

HERE = Path(__file__).resolve().parent
COMPILE_GOAL = 150  # times Jinja2's compile of the same page


def run(report) -> None:
    ensure("Jinja2")
    import jinja2

    ours_text = (HERE / "template_cards.zarvo.html").read_text()
    jinja_text = (HERE / "template_cards.jinja.html").read_text()
    environment = jinja2.Environment()
    parse, compile_template = tp.parse_template, tp.compile_template
    size = len(ours_text.encode())

    def timings() -> tuple[float, float]:
        return (best_time(lambda: compile_template(parse(ours_text)), repeat=7, number=200),
                best_time(lambda: environment.compile(jinja_text, raw=True), repeat=7, number=20))

    both, peer = timings()
    report(f"parse + compile_template, {size / 1000:.1f} KB page", both,
           "jinja2 Environment.compile(raw=True)", peer, size)
    goal = bounds.check(peer / both, lambda: (lambda t: t[1] / t[0])(timings()), at_least=COMPILE_GOAL)
    bounds.line(f"  beside Jinja2's compile: {goal.value:.1f}x (goal at least {COMPILE_GOAL}x)", goal)

    parsed = parse(ours_text)
    alone = best_time(lambda: compile_template(parsed), repeat=7, number=500)
    report("compile_template alone", alone, bytes_processed=size)
    print(f"  generated source: {len(compile_template(parsed).encode()) / 1000:.1f} KB; "
          f"compile is {alone / both:.0%} of parse + compile")

    trees = {}
    for label, copies in (("100 KB", 10), ("1 MB", 100)):
        tree = trees[copies] = parse(ours_text * copies)
        seconds = best_time(lambda: compile_template(tree), repeat=9)
        report(f"compile_template, {label} ({copies} pages)", seconds, bytes_processed=size * copies)
        if copies == 10:
            hundred_kb = seconds
    print(f"  1 MB / 100 KB time: {seconds / hundred_kb:.2f}x (linear is 10x)")

    flush = bytes(64 << 20)
    small = trees[10]
    cold = float("inf")
    for _ in range(9):
        flush.find(b"\x01")  # reads all 64 MB: nothing of the tree stays cached
        cold = min(cold, best_time(lambda: compile_template(small), repeat=1))
    report("compile_template, 100 KB, caches flushed first", cold, bytes_processed=size * 10)
    print(f"  1 MB / 100 KB time, 100 KB from memory as 1 MB is: {seconds / cold:.2f}x")
