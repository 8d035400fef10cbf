"""Writes seeds/ for browser_analysis_fuzz: a mode byte (0 expression,
1 statement) and a text. The texts are the leniency table of the
differential test (both sides), its texts that the grammar reads only
rewritten, some generated Alpine expressions and
statements, component scripts with initializers, scope writes and
Object.assign calls, and the hostile shapes of the doubling test (deep
brackets, a long statement list, a long sum). Run from anywhere: python3 fuzz/browser_analysis/make_seeds.py"""

import hashlib
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parents[1] / "tests" / "js_oracle"))

from corpus import GRAMMAR_LIMITS, LENIENCY_TABLE, Generator  # noqa: E402

COMPONENTS = [
    "$component({ init: ({ scope, props: p }) => { scope.total = p.a + b; } })",
    "$component(async ({ scope: s = {} }) => { s.x = await load(); Object.assign(s, { a: 1, [`b`]: 2, c }) })",
    "import { h } from 'm';\nconst base = 1;\n$component({ init() { scope.x = base } })",
    "$component?.(({ 'scope': s, [k]: v, ...rest }) => { { let s = 1; s.y = 2 } s['z'] = `t` })",
    "function $component() {}\n$component(() => x)",
    "$component({ init: { init: function ({ scope }) { scope.a = 1; scope = null; scope.b = 2 } } })",
]


HOSTILE = [
    (0, "[" * 3000 + "a" + "]" * 3000),
    (1, "a;" * 5000),
    (0, "a+" * 5000 + "a"),
]


def main() -> None:
    seeds = HERE / "seeds"
    seeds.mkdir(exist_ok=True)
    texts: list[tuple[int, str]] = []
    for mode, refused, valid in LENIENCY_TABLE:
        byte = 1 if mode != "expression" else 0
        texts += [(byte, refused), (byte, valid)]
    generator = Generator(99, max_depth=2)
    texts += [(0, generator.expr()) for _ in range(20)]
    texts += [(1, generator.statement()) for _ in range(20)]
    texts += [(1, text) for text in COMPONENTS]
    texts += [(0 if mode == "expression" else 1, text) for mode, text in GRAMMAR_LIMITS]
    texts += HOSTILE
    for byte, text in texts:
        data = bytes([byte]) + text.encode("utf-8", "surrogatepass")
        (seeds / hashlib.sha1(data).hexdigest()[:16]).write_bytes(data)


if __name__ == "__main__":
    main()
