"""The browser analyses: microseconds per Alpine expression for
analyze_browser_source (Python call included) beside acorn + eslint-scope
timed in one node process over the same expressions in the same run (one
`acorn.parse` of the wrapped text and one eslint-scope analysis per
expression, as a user of the two would do; the differential oracle's second
parse and shape check are not timed), with the ratio beside its goal (3x)
and our time split into the grammar's parse, our own passes and the Python
call; and scripts per second for analyze_component_source, with the time per
byte of a 1 MB script against a 10 KB one."""

from __future__ import annotations

import json
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
TOOL = ROOT / "build" / "bench" / "bench" / "native" / "browser_analysis" / "browser_analysis_bench"
sys.path.insert(0, str(ROOT / "tests" / "js_oracle"))

import bounds  # noqa: E402
from corpus import Generator  # noqa: E402

COMPONENT = """
$component({
  init: async ({ scope, props: { items }, el }) => {
    scope.count = 0;
    scope.items = items.filter((item) => item.visible && !hidden.has(item.id));
    Object.assign(scope, { open: false, toggle() { scope.open = !scope.open }, total: () => scope.count * price });
    scope.data = await fetch(`/api/${el.dataset.id}`).then((response) => response.json());
  },
});
"""


def records(expressions: list[str]) -> bytes:
    out = bytearray()
    for text in expressions:
        data = text.encode()
        out += f"expression {len(data)}\n".encode() + data
    return bytes(out)


def best_of(function, repeat: int = 5) -> float:
    best = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        function()
        best = min(best, time.perf_counter() - start)
    return best


def run(report) -> None:
    from zarvo_core._native import template_parser

    analyze = template_parser.analyze_browser_source
    generator = Generator(2024, max_depth=1)
    expressions = [generator.expr() for _ in range(4000)]
    count = len(expressions)
    mean = sum(len(e.encode()) for e in expressions) / count

    def ours_all() -> None:
        for text in expressions:
            analyze(text, "expression")

    def peer_time() -> float | None:
        if not (shutil.which("node") and Path("/usr/share/nodejs/acorn").is_dir()):
            return None
        env = dict(os.environ, NODE_PATH="/usr/share/nodejs")
        done = subprocess.run(["node", str(ROOT / "tests" / "js_oracle" / "oracle.js"), "--time"],
                              input=records(expressions), capture_output=True, check=True, env=env)
        return json.loads(done.stdout)["seconds"] / count

    ours = best_of(ours_all) / count
    accepted = sum(analyze(text, "expression")[0] for text in expressions)
    peer = peer_time()
    report(f"analyze_browser_source, per expression ({mean:.0f} B)", ours,
           "acorn+eslint-scope" if peer else None, peer)
    if peer:
        measured = {"ours": ours, "peer": peer}

        def remeasure() -> float:
            measured.update(ours=best_of(ours_all) / count, peer=peer_time())
            return measured["peer"] / measured["ours"]

        ratio = bounds.check(peer / ours, remeasure, at_least=3.0)
        bounds.line(f"  ours {measured['ours'] * 1e6:.1f} us/expression ({accepted}/{count} analysable), "
                    f"acorn+eslint-scope {measured['peer'] * 1e6:.1f} us (one parse + one analysis): "
                    f"{ratio.value:.2f}x (goal: at least 3x)", ratio)
        ours = measured["ours"]
    else:
        print(f"  ours {ours * 1e6:.1f} us/expression ({accepted}/{count} analysable)")
    if TOOL.exists():
        split = json.loads(subprocess.run([str(TOOL)], input=records(expressions), capture_output=True,
                                          check=True).stdout)
        parse = split["parse_seconds"] / count
        copy = split["parse_and_copy_seconds"] / count - parse
        total = split["total_seconds"] / count
        print(f"  native: parse {parse * 1e6:.1f} us + our passes {(total - parse) * 1e6:.1f} us "
              f"(tree copy {copy * 1e6:.1f}, checks and scopes {(total - parse - copy) * 1e6:.1f}) = "
              f"{total * 1e6:.1f} us; the Python call adds {(ours - total) * 1e6:.1f} us")
    else:
        print(f"  (split skipped: {TOOL} is not built; run `make bench`)")

    component = template_parser.analyze_component_source
    assert component(COMPONENT)[0]
    calls = 2000
    seconds = best_of(lambda: [component(COMPONENT) for _ in range(calls)]) / calls
    report(f"analyze_component_source, one script ({len(COMPONENT)} B)", seconds)
    print(f"  {1 / seconds:,.0f} scripts/s")
    scripts = {size: COMPONENT * (size // len(COMPONENT)) for size in (10_000, 1_000_000)}

    def time_per_byte(size: int) -> float:
        return best_of(lambda: component(scripts[size]), repeat=3) / len(scripts[size])

    per_byte = {}
    for size, script in scripts.items():
        assert component(script)[0]
        per_byte[size] = time_per_byte(size)
        print(f"  {len(script) / 1e3:,.0f} KB script: {per_byte[size] * 1e9:.1f} ns/byte")
    growth = bounds.check(per_byte[1_000_000] / per_byte[10_000],
                          lambda: time_per_byte(1_000_000) / time_per_byte(10_000), at_most=2.0)
    bounds.line(f"  time per byte, 1 MB / 10 KB: {growth.value:.2f}x (goal: within 2x)", growth)
