"""`CatalogCompiler.analyze_source`, the editor's view of one catalog.

- Throughput on the realistic generated 1 MB catalog of the Fluent
  benchmark beside `fluent.syntax` `FluentParser(with_spans=True).parse` of
  the same text (the peer only parses; ours also checks and writes JSON).
- Linear work: time at 1x, 2x and 4x of a 10,000-line catalog whose
  messages declare `@param` types and refer to each other, and of a catalog
  whose one message is a 1 MB line with 10,000 placeables (every diagnostic
  position and token in it is located through the per-text index). The
  goal is at most 2.2 times per doubling.
"""

from __future__ import annotations

from bench_i18n_fluent import catalog
import bounds
from run import best_time, ensure


def lines_catalog(scale: int) -> str:
    out = []
    for i in range(2500 * scale):
        out.append(f"# @param {{str}} $user - Who signed in\nmsg-{i} = Hello {{ $user }}, see {{ msg-{i // 2}.title }}\n"
                   f"    .title = Title {{ -brand }} {i}\n")
    out.append("-brand = Zarvo\n")
    return "".join(out)


def long_line_catalog(scale: int) -> str:
    unit = "word é " * 33 + "{ $v } { -t } { m.a } "
    return "# @param {str} $v\nm = " + unit * (10000 * scale // 3) + "\n    .a = x\n-t = T\n"


def run(report) -> None:
    try:
        from zarvo_core import i18n
    except ImportError:
        print("  (skipped: zarvo_core is not installed)")
        return
    try:
        import fluent.syntax  # noqa: F401
    except ImportError:
        ensure("fluent-syntax")
    from fluent.syntax import FluentParser

    compiler = i18n.CatalogCompiler()
    text = catalog()
    ours = best_time(lambda: compiler.analyze_source("app/en.ftl", text), repeat=5)
    parser = FluentParser(with_spans=True)
    peer = best_time(lambda: parser.parse(text), repeat=3)
    report("analyze_source 1 MB catalog", ours, "fluent.syntax", peer, bytes_processed=len(text.encode()))

    for name, make in (("10,000-line catalog", lines_catalog), ("1 MB single-line message", long_line_catalog)):
        sources = {scale: make(scale) for scale in (1, 2, 4)}

        def seconds(scale: int) -> float:
            return best_time(lambda: compiler.analyze_source("a.ftl", sources[scale]), repeat=5)

        times = {}
        for scale, source in sources.items():
            times[scale] = seconds(scale)
            report(f"analyze_source {name} x{scale}", times[scale], bytes_processed=len(source.encode()))
        first, second = (bounds.check(times[2 * scale] / times[scale],
                                      lambda scale=scale: seconds(2 * scale) / seconds(scale), at_most=2.2)
                         for scale in (1, 2))
        bounds.line(f"  {name}: {first.value:.2f}x and {second.value:.2f}x per doubling (goal <= 2.2x)",
                    first, second)
