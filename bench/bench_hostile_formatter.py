"""`format_template` and `prepare_embedded_format` on staircases: lines of
start tags that each begin past the line's width, so that breaking one
moves the next, and on minified templates.

A tag or expression broken inside a line indents from its line, so the
output grows with the input; the figure is the process CPU time per byte
of input plus output (the least of three calls per size), and each ratio
compares one size with the size before it. Goal: at most 1.25x.

- A chain of `c-if`/`c-elif`/`c-else` tags alone, 50 -> 100 -> 200
  branches (a longer one alone passes the growth limit), and nested inline
  tags with a Python attribute each (`<span c-a='x'>`), 50 -> 100 -> 200.
- A comment of 1 -> 2 -> 4 MB before a chain of 150 branches.
- Staircases whose values are calls, laid out again (and broken) as their
  tags move: a chain whose conditions are calls (`f(user, i)`), 25 -> 50
  -> 100 branches, nested tags with a call each, 25 -> 50 -> 100 levels,
  a chain behind `{# fmt: skip #}` comments (one before it, one on a
  branch), 50 -> 100 -> 200, and a chain whose branches hold a call
  expression each, laid out to the width left on the line that moves,
  20 -> 40 -> 80.
- After a comment of 1 MB (which raises the growth limit): the chain and
  the nested tags, 400 -> 800, and `prepare_embedded_format` on the chain;
  the chain and the nested tags whose values are calls, 100 -> 200 -> 400.
  Two figures per pair: the whole call, and the staircase's own share (the
  call less a call on the comment alone, per byte of the staircase's input
  and output). Only the second has the goal: a byte of the comment costs
  the formatter about a tenth of a byte of laid-out tags, so the whole
  call's ratio grows with the staircase's share of the bytes even where
  both parts are linear.

With the native driver built (`make bench` builds it), each line also
shows the ratio of the steps that the run over the source counts
(bench/native/template_formatter; for `prepare_embedded_format`, those of
its formatting) per byte of input plus output; the goal then holds for
that count, which the load of a shared machine and the
cache misses of texts of several megabytes do not move, and the times
are shown beside it.

Minified templates: a list of 10,000 links, sibling sections with
expressions and links, and a paragraph of text and expressions, each on one
line of 512 KB and of 1 MB: the CPU seconds and the peak heap of each call
(the native driver's count), and their ratios per byte of input plus output
(goal: at most 1.25x).

Beside each pair, the CPU seconds of the larger call, and for
`format_template` the ratio of the peak memory per byte of input plus
output (the most heap one call holds at once, which a native driver,
bench/native/template_formatter/template_formatter_peak, counts through
operator new; for the staircase's own share, less the
comment's), with the same goal.
"""

from __future__ import annotations

import json
import os
import subprocess
import tempfile
import time
from pathlib import Path

import bounds

from zarvo_core import template_formatter as tf

MB = 1 << 20
GOAL = 1.25
ROOT = Path(__file__).resolve().parent.parent
NATIVE = Path(os.environ.get("ZARVO_BENCH_DIR", ROOT / "build" / "bench")) / "bench" / "native" / "template_formatter"
DRIVER = NATIVE / "template_formatter_bench"
PEAK = NATIVE / "template_formatter_peak"


def counted_work(source: str) -> int | None:
    """The steps the native driver counts in the run over `source`, or None
    without the driver."""
    if not DRIVER.exists():
        return None
    with tempfile.NamedTemporaryFile("w", encoding="utf-8", suffix=".html", delete=False) as file:
        file.write(source)
    try:
        output = subprocess.run([str(DRIVER), "1", file.name], capture_output=True, text=True, check=True).stdout
    finally:
        os.unlink(file.name)
    return json.loads(output.splitlines()[0])["work"]


def chain(branches: int) -> str:
    return '<c-if cond="a">x</c-if>' + '<c-elif cond="a">x</c-elif>' * branches + "<c-else>y</c-else>"


def fills(levels: int) -> str:
    return "<span c-a='x'>" * levels + "</span>" * levels


def formatting_runs(levels: int) -> str:
    """Formatting elements nested in a paragraph, none closed by a block:
    the search for a closing start tag covers the subtree once, not once a
    level."""
    return "<p>" + "<b><span>" * levels + "x" + "</span></b>" * levels + "</p><div><p>y</p></div>"


def call_chain(branches: int) -> str:
    return ('<c-if cond="a.b">x</c-if>' + "".join(f'<c-elif cond="f(user, {i})">y</c-elif>' for i in range(branches))
            + "<c-else>z</c-else>")


def call_fills(levels: int) -> str:
    return "".join(f"<span c-a='f(x, {i})'>" for i in range(levels)) + "</span>" * levels


def expression_chain(branches: int) -> str:
    """A chain whose branches hold a call expression each, on the moving line."""
    return ('<c-if cond="a">x</c-if>' + "".join(f'<c-elif cond="a">{{{{ f(user, {i}) }}}}</c-elif>'
                                                for i in range(branches)) + "<c-else>z</c-else>")


def skipped_chain(branches: int) -> str:
    half = branches // 2
    return ('{# fmt: skip #}<p   a="1">x</p>' + chain(half)[:-len("<c-else>y</c-else>")]
            + '{# fmt: skip #}<c-elif cond="b"   >x</c-elif>' + '<c-elif cond="a">x</c-elif>' * (branches - half)
            + "<c-else>y</c-else>")


def peak_bytes(source: str) -> int | None:
    """The most heap memory one verified call on `source` holds at once
    (a native driver counts it), or None without the driver."""
    if not PEAK.exists():
        return None
    with tempfile.NamedTemporaryFile("w", encoding="utf-8", suffix=".html", delete=False) as file:
        file.write(source)
    try:
        output = subprocess.run([str(PEAK), file.name], capture_output=True, text=True, check=True).stdout
    finally:
        os.unlink(file.name)
    return json.loads(output.splitlines()[0])["peak_bytes"]


def padded(size: int, body: str) -> str:
    return "<!-- " + "p" * size + " -->\n" + body


def formatted(source: str) -> str:
    return tf.format_template(source)


def prepared(source: str) -> str:
    return tf.prepare_embedded_format(source).formatted_source


def per_byte(call, source: str) -> tuple[float, float]:
    """The least CPU seconds of three calls, and seconds per byte of input
    plus output."""
    best = float("inf")
    output = ""
    for _ in range(3):
        start = time.process_time()
        output = call(source)
        best = min(best, time.process_time() - start)
    return best, best / (len(source) + len(output))


def ratio_line(name: str, call, small: str, large: str, base: str | None = None) -> None:
    """The ratio of the per-byte costs of `large` and `small`; with `base`
    (the padding alone), that of their costs less the base's."""
    seconds = [0.0]
    sizes = {text: len(text) + len(call(text)) for text in (small, large, base) if text is not None}

    def ratio(small_cost: float, large_cost: float, base_cost: float | None) -> float:
        if base_cost is None:
            return (large_cost / sizes[large]) / (small_cost / sizes[small])
        return (((large_cost - base_cost) / (sizes[large] - sizes[base])) /
                ((small_cost - base_cost) / (sizes[small] - sizes[base])))

    def timed(own_share: bool) -> float:
        small_seconds, _ = per_byte(call, small)
        seconds[0], _ = per_byte(call, large)
        base_seconds = per_byte(call, base)[0] if own_share else None
        return ratio(small_seconds, seconds[0], base_seconds)

    def counted(own_share: bool) -> float | None:
        work = [counted_work(text) for text in (small, large)]
        if work[0] is None:
            return None
        return ratio(work[0], work[1], counted_work(base) if own_share else None)

    def measure(own_share: bool) -> tuple[bounds.Figure, str]:
        steps = counted(own_share)
        if steps is None:
            figure = bounds.check(timed(own_share), lambda: timed(own_share), at_most=GOAL)
            return figure, f"{figure.value:5.2f}x in time"
        figure = bounds.check(steps, lambda: steps, at_most=GOAL)
        return figure, f"{figure.value:5.2f}x in counted steps, {timed(own_share):5.2f}x in time"

    def memory(own_share: bool) -> tuple[list[bounds.Figure], str]:
        if call is not formatted:
            return [], ""
        peaks = [peak_bytes(text) for text in (small, large)]
        if peaks[0] is None:
            return [], ""
        base_peak = peak_bytes(base) if own_share else None
        figure = bounds.check(ratio(peaks[0], peaks[1], base_peak), lambda: 0.0, at_most=GOAL)
        return [figure], f", {figure.value:5.2f}x in peak memory"

    if base is None:
        figure, text = measure(False)
        peak, peak_text = memory(False)
        bounds.line(f"{name:<52} per byte {text}{peak_text} (goal: at most {GOAL}x); larger call {seconds[0]:.3f} s",
                    figure, *peak)
        return
    whole = timed(False)
    figure, text = measure(True)
    peak, peak_text = memory(True)
    bounds.line(f"{name:<52} per byte of the staircase {text}{peak_text} (goal: at most {GOAL}x); "
                f"per byte of the whole call {whole:5.2f}x in time; larger call {seconds[0]:.3f} s", figure, *peak)


MINIFIED = {
    "list of links": ("<ul>", "<li><a href=\"{{ url_for('post', id=i) }}\">{{ titles[i] }}</a></li>", "</ul>"),
    "sibling sections": ("", '<section class="s"><h2>{{ title }}</h2><p>Read <a href="{{ url }}">more</a> '
                             "{{ f(a, b) }}</p></section>", ""),
    "paragraph of expressions": ("<p>", "words and words {{ f(a, b) }} and {{ x.y }} ", "</p>"),
}


def minified(shape: str, size: int) -> str:
    head, unit, tail = MINIFIED[shape]
    return head + unit * ((size - len(head) - len(tail)) // len(unit)) + tail


def minified_line(shape: str) -> None:
    """One minified shape at 512 KB and 1 MB: seconds and peak heap of each
    call, and their ratios per byte of input plus output."""
    texts = [minified(shape, MB // 2), minified(shape, MB)]
    sizes = [len(text) + len(formatted(text)) for text in texts]
    seconds = [per_byte(formatted, text)[0] for text in texts]
    peaks = [peak_bytes(text) for text in texts]
    time_ratio = (seconds[1] / sizes[1]) / (seconds[0] / sizes[0])
    figure = bounds.check(time_ratio, lambda: (per_byte(formatted, texts[1])[0] / sizes[1]) /
                          (per_byte(formatted, texts[0])[0] / sizes[0]), at_most=GOAL)
    line = (f"minified {shape:<27} 512 KB -> 1 MB: {seconds[0]:.3f} s -> {seconds[1]:.3f} s "
            f"({figure.value:4.2f}x per byte of input plus output)")
    figures = [figure]
    if peaks[0] is not None:
        peak_figure = bounds.check((peaks[1] / sizes[1]) / (peaks[0] / sizes[0]), lambda: 0.0, at_most=GOAL)
        line += (f", peak heap {peaks[0] / MB:.1f} MB -> {peaks[1] / MB:.1f} MB ({peak_figure.value:4.2f}x per byte)")
        figures.append(peak_figure)
    bounds.line(line + f" (goal: at most {GOAL}x)", *figures)


def run(report) -> None:
    for shape in MINIFIED:
        minified_line(shape)
    ratio_line("chain, 50 -> 100 branches", formatted, chain(50), chain(100))
    ratio_line("chain, 100 -> 200 branches", formatted, chain(100), chain(200))
    ratio_line("nested fills, 50 -> 100 levels", formatted, fills(50), fills(100))
    ratio_line("nested fills, 100 -> 200 levels", formatted, fills(100), fills(200))
    ratio_line("1 -> 2 MB before 150 branches", formatted, padded(MB, chain(150)), padded(2 * MB, chain(150)))
    ratio_line("2 -> 4 MB before 150 branches", formatted, padded(2 * MB, chain(150)), padded(4 * MB, chain(150)))
    comment = padded(MB, "")
    ratio_line("after 1 MB: chain, 400 -> 800 branches", formatted, padded(MB, chain(400)), padded(MB, chain(800)),
               comment)
    ratio_line("after 1 MB: nested fills, 400 -> 800 levels", formatted, padded(MB, fills(400)),
               padded(MB, fills(800)), comment)
    ratio_line("after 1 MB: prepare_embedded_format, chain 400 -> 800", prepared, padded(MB, chain(400)),
               padded(MB, chain(800)), comment)
    ratio_line("call chain, 25 -> 50 branches", formatted, call_chain(25), call_chain(50))
    ratio_line("call chain, 50 -> 100 branches", formatted, call_chain(50), call_chain(100))
    ratio_line("nested calls, 25 -> 50 levels", formatted, call_fills(25), call_fills(50))
    ratio_line("nested calls, 50 -> 100 levels", formatted, call_fills(50), call_fills(100))
    ratio_line("expressions on the moving line, 20 -> 40 branches", formatted, expression_chain(20),
               expression_chain(40))
    ratio_line("expressions on the moving line, 40 -> 80 branches", formatted, expression_chain(40),
               expression_chain(80))
    ratio_line("skipped chain, 50 -> 100 branches", formatted, skipped_chain(50), skipped_chain(100))
    ratio_line("skipped chain, 100 -> 200 branches", formatted, skipped_chain(100), skipped_chain(200))
    for small, large in ((100, 200), (200, 400)):
        ratio_line(f"after 1 MB: call chain, {small} -> {large} branches", formatted, padded(MB, call_chain(small)),
                   padded(MB, call_chain(large)), comment)
        ratio_line(f"after 1 MB: nested calls, {small} -> {large} levels", formatted, padded(MB, call_fills(small)),
                   padded(MB, call_fills(large)), comment)
