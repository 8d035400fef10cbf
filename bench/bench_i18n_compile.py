"""The catalog compiler beside the Python Fluent packages, in one run.

- A realistic project (3,000 messages in 3 packages, 5 locales: typed
  variables, plurals with an exact value, NUMBER by profile, references and
  terms) compiled by a fresh `CatalogCompiler`, beside `fluent.syntax`
  `FluentParser().parse` plus `fluent.runtime`
  `FluentBundle.add_resource(FluentResource(...))` of the same FTL texts
  (goal: 20x). The recompile of the unchanged project (every catalog taken
  from the cache: the compiler answers it from its last artifact) against
  the same peer, the recompile after one catalog changed (one parse, the
  rest reused, everything linked again), and one package written as a link
  unit plus a fresh compiler's compile that links it.
- Linear work: the compile at 1x, 2x and 4x (each doubling doubles the
  locales, and with them the messages and catalogs of the project), and
  10,000 one-message catalogs (goal: at most 2.2x per doubling).
"""

from __future__ import annotations

import json

import bounds
from run import best_time, ensure

LOCALES = ["en", "de", "fr", "it", "es", "nl", "pt", "sv"]
NUMBERS = {"number": {"plain": {"input": {"notation": "decimal"}}}}


def package_catalogs(package: str, locales: list[str], messages: int, split: int) -> list[dict]:
    """The catalogs of one package: `messages` messages per locale over
    `split` catalogs; the source locale (the first) declares the types."""
    catalogs = []
    for locale in locales:
        source = locale == locales[0]
        parts = [[] for _ in range(split)]
        for i in range(messages):
            kind = i % 5
            name = f"{package}-m{i}"
            declare = source and kind in (0, 1, 2)
            if kind == 0:
                entry = ("# @param {str} $user\n" if declare else "") + f"{name} = Hello {{ $user }}, {locale} {i}\n"
            elif kind == 1:
                entry = ("# @param {int} $count\n" if declare else "") + (
                    f"{name} = {{ $count ->\n    [0] Nothing {i}\n    [one] One item\n"
                    f"   *[other] {{ NUMBER($count, profile: \"plain\") }} items\n}}\n")
            elif kind == 2:
                entry = ("# @param {int} $n\n" if declare else "") + (
                    f"{name} = Total {{ NUMBER($n, profile: \"plain\") }} in {{ -brand }}\n")
            elif kind == 3:
                entry = f"{name} = See {{ {package}-m{i - 3} }} now\n    .title = Title {i}\n"
            else:
                entry = f"{name} = Plain text {i} of {{ -brand }}\n"
            parts[i % split].append(entry)
        for k, part in enumerate(parts):
            catalogs.append({"path": f"{package}/{locale}/{k}.ftl", "package": package, "layer": "base",
                             "precedence": 0, "locale": locale,
                             "source": "".join(part) + "-brand = Zarvo\n"})
    return catalogs


def project(packages: int, locales: int, messages: int, split: int = 1) -> dict:
    names = [f"p{k}" for k in range(packages)]
    chosen = LOCALES[:locales]
    catalogs = []
    for name in names:
        catalogs += package_catalogs(name, chosen, messages, split)
    return {"schema_version": 1, "active_locales": chosen, "fallbacks": {l: ["en"] for l in chosen[1:]},
            "packages": [{"name": n, "source_locale": "en"} for n in names], "catalogs": catalogs,
            "formats": NUMBERS}


def run(report) -> None:
    ensure("fluent-syntax", "fluent-runtime")
    from fluent.runtime import FluentBundle, FluentResource
    from fluent.syntax import FluentParser
    from zarvo_core import i18n

    body = project(3, 5, 1000)
    text = json.dumps(body)

    def peer():
        for spec in body["catalogs"]:
            FluentParser().parse(spec["source"])
            FluentBundle([spec["locale"]], use_isolating=False).add_resource(FluentResource(spec["source"]))

    # A fifth of a second per compile on a shared machine: best of ten, so one
    # quiet moment is enough; the peer's seconds-long runs vary less.
    fresh = best_time(lambda: i18n.CatalogCompiler().compile(text), repeat=10)
    theirs = best_time(peer, repeat=3)
    size = sum(len(c["source"].encode()) for c in body["catalogs"])
    report("compile 3,000 messages x 5 locales, 3 packages", fresh, "fluent parse + add_resource", theirs, size)
    speedup = bounds.check(theirs / fresh, lambda: theirs / best_time(lambda: i18n.CatalogCompiler().compile(text),
                                                                        repeat=10), at_least=20)
    bounds.line(f"  fresh compile against the peer: {speedup.value:.1f}x (goal: 20x)", speedup)
    warm = i18n.CatalogCompiler()
    warm.compile(text)
    cached = best_time(lambda: warm.compile(text), repeat=3)
    report("recompile, every catalog cached", cached, "fluent parse + add_resource", theirs, size)
    edits = []
    for mark in ("a", "b"):
        edited = json.loads(text)
        edited["catalogs"][7]["source"] += f"# edit {mark}\n"
        edits.append(json.dumps(edited))
    turn = iter(range(1 << 30))
    changed = best_time(lambda: warm.compile(edits[next(turn) % 2]), repeat=10)
    report("recompile after one catalog changed", changed, "fluent parse + add_resource", theirs, size)

    lib = {**body, "packages": body["packages"][:1],
           "catalogs": [c for c in body["catalogs"] if c["package"] == "p0"]}
    lib_text = json.dumps(lib)
    unit = warm.compile_link_unit(lib_text)
    linked = json.dumps({**body, "packages": body["packages"][1:],
                         "catalogs": [c for c in body["catalogs"] if c["package"] != "p0"],
                         "link_units": [{"artifact_json": unit, "layer": "base", "precedence": 0}]})
    link_unit = best_time(lambda: warm.compile_link_unit(lib_text), repeat=3)
    report("compile_link_unit, one package (cached)", link_unit)
    report("compile linking that unit (fresh compiler)",
           best_time(lambda: i18n.CatalogCompiler().compile(linked), repeat=3))

    scaled = {scale: json.dumps(project(2, scale, 500, split=2)) for scale in (1, 2, 4)}

    def compile_seconds(scale: int) -> float:
        return best_time(lambda: i18n.CatalogCompiler().compile(scaled[scale]), repeat=3)

    times = {}
    for scale in scaled:
        times[scale] = compile_seconds(scale)
        report(f"compile at {scale}x (locales, messages, catalogs)", times[scale])
    first, second = (bounds.check(times[2 * scale] / times[scale],
                                  lambda scale=scale: compile_seconds(2 * scale) / compile_seconds(scale), at_most=2.2)
                     for scale in (1, 2))
    bounds.line(f"  per doubling: {first.value:.2f}x, {second.value:.2f}x (goal: at most 2.2x)", first, second)
    small = {"schema_version": 1, "active_locales": ["en"], "packages": [{"name": "app", "source_locale": "en"}],
             "catalogs": [{"path": f"c{i}.ftl", "package": "app", "layer": "base", "precedence": 0, "locale": "en",
                           "source": f"m{i} = Message {i}\n"} for i in range(10_000)]}
    small_text = json.dumps(small)
    report("compile 10,000 one-message catalogs", best_time(lambda: i18n.CatalogCompiler().compile(small_text),
                                                            repeat=2))
