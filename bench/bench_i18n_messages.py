"""Messages from Python: `CompiledCatalog.format` beside `fluent.runtime`.

- The same FTL (a simple message, one variable, a plural with an exact value
  and NUMBER) in en, de, ru and ar, beside `FluentBundle.format_pattern`
  with isolation on (ours wraps inserted text in isolation marks too). Ours
  is timed three ways: `format_map` with the dict of arguments built in
  each call, as a caller holding Python values does (goals: 4x the peer for
  the simple message and the variable, 10x for the plural); `format` with
  `json.dumps` of the arguments in each call; `format` with a pre-encoded
  `args_json`.
- `resolve_rich_json` on a 1 MB and a 2 MB formatted text: the cut is linear.

The catalog is compiled by `CatalogCompiler.compile` from authored FTL (when
the compiler is missing, an artifact written here is loaded through the
test-only probe module instead).
"""

from __future__ import annotations

import hashlib
import importlib
import json
import sys
from pathlib import Path

import bounds
from run import best_time, ensure

ROOT = Path(__file__).resolve().parents[1]
REGISTRY_KEYS = ["number", "percent", "currency", "date", "time", "datetime", "relative_time", "list", "unit"]

# Peer FTL and ours: the same messages, ours in the compiled runtime form.
PEER = {
    "simple": "simple = Your settings were saved.\n",
    "variable": "variable = Welcome back, { $name }!\n",
    "plural": ("plural = { $n ->\n    [0] No new emails.\n    [one] You have { NUMBER($n) } new email.\n"
               "   *[other] You have { NUMBER($n) } new emails.\n}\n"),
}
OURS = {
    "simple": "zarvo-simple = Your settings were saved.\n",
    "variable": "zarvo-variable = Welcome back, {ZARVO_TEXT($name)}!\n",
    "plural": ('zarvo-plural = {ZARVO_PLURAL($n, exact: "0:exact0") ->\n    [exact0] No new emails.\n'
               '    [one] You have {NUMBER($n, profile: "plain")} new email.\n'
               '   *[other] You have {NUMBER($n, profile: "plain")} new emails.\n}\n'),
}
PARAMS = {"simple": {}, "variable": {"name": "str"}, "plural": {"n": "Decimal"}}
ARGS = {"simple": {}, "variable": {"name": ["str", "Ada"]}, "plural": {"n": ["decimal", "1234"]}}
PEER_ARGS = {"simple": {}, "variable": {"name": "Ada"}, "plural": {"n": 1234}}
# The arguments as a caller holding Python values builds them, in each call.
BUILD_ARGS = {"simple": lambda: {}, "variable": lambda: {"name": ("str", "Ada")},
              "plural": lambda: {"n": ("decimal", "1234")}}
GOALS = {"simple": 4, "variable": 4, "plural": 10}
LOCALES = ["en", "de", "ru", "ar"]


def dumps(value) -> str:
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False)


def sha(text: str) -> str:
    return hashlib.sha256(text.encode("utf-8")).hexdigest()


def artifact(extra_ftl: str = "") -> str:
    formats = {key: {} for key in REGISTRY_KEYS}
    formats["number"] = {"plain": {"input": {"notation": "decimal"}}}
    formats_revision = sha(dumps(formats))
    artifacts, manifest = {}, {}
    for locale in LOCALES:
        artifacts[locale] = "".join(OURS.values()) + extra_ftl
        manifest[locale] = {}
        for name, params in sorted(PARAMS.items()):
            manifest[locale][name] = {
                "owner": "app", "owner_source_locale": "en", "definition_path": "app/en.ftl",
                "definition_start": 0, "definition_end": 1, "definition_line": 1, "definition_column": 1,
                "bundle_locale": locale, "internal_id": "zarvo-" + name, "contract": dict(params),
                "interface": {p: {"type_name": t, "direct": True, "declarations": []} for p, t in params.items()},
                "selected_layer": "app", "selected_path": "app/en.ftl"}
        if extra_ftl:
            manifest[locale]["rich"] = dict(manifest[locale]["simple"], internal_id="zarvo-rich",
                                            contract={"link": "Slot", "text": "str"},
                                            interface={"link": {"type_name": "Slot", "direct": True, "declarations": []},
                                                       "text": {"type_name": "str", "direct": True, "declarations": []}})
    manifest = {locale: dict(sorted(outputs.items())) for locale, outputs in sorted(manifest.items())}
    artifacts = dict(sorted(artifacts.items()))
    revision = sha(dumps(["0.1.0", artifacts, manifest, [], [], formats, formats_revision]))
    return dumps({"schema_version": 1, "compiler_version": "0.1.0", "revision": revision, "artifacts": artifacts,
                  "manifest": manifest, "source_maps": [],
                  "stats": {"parsed_catalogs": 1, "reused_catalogs": 0, "invalidated_catalogs": 0,
                            "evicted_catalogs": 0, "linked_outputs": 3},
                  "formats": formats, "formats_revision": formats_revision, "diagnostics": []})


AUTHORED = """simple = Your settings were saved.
variable = Welcome back, { $name }!
plural = { $n ->
    [0] No new emails.
    [one] You have { NUMBER($n, profile: "plain") } new email.
   *[other] You have { NUMBER($n, profile: "plain") } new emails.
}
rich = { $link } { $text } { $link }
"""
DECLARATIONS = {"variable": "# @param {str} $name\n", "plural": "# @param {Decimal} $n\n",
                "rich": "# @param {Slot} $link\n# @param {str} $text\n"}


def compiled():
    """The same messages compiled from authored FTL (declarations in en)."""
    from zarvo_core import i18n

    english = AUTHORED
    for name, declaration in DECLARATIONS.items():
        english = english.replace(f"\n{name} = ", f"\n{declaration}{name} = ", 1)
    catalogs = [{"path": f"app/{locale}.ftl", "package": "app", "layer": "base", "precedence": 0, "locale": locale,
                 "source": english if locale == "en" else AUTHORED} for locale in LOCALES]
    request = {"schema_version": 1, "active_locales": sorted(LOCALES),
               "packages": [{"name": "app", "source_locale": "en"}], "catalogs": catalogs,
               "formats": {"number": {"plain": {}}}}
    return i18n.CatalogCompiler().compile(json.dumps(request))


def loader():
    for directory in sorted((ROOT / "build").glob("*/tests/cpp/binding_probe")):
        if any(directory.glob("_binding_probe*.so")):
            sys.path.insert(0, str(directory))
            try:
                return importlib.import_module("_binding_probe").load_catalog
            finally:
                sys.path.pop(0)
    return None


def run(report) -> None:
    from zarvo_core import i18n

    if hasattr(i18n.CatalogCompiler, "compile"):
        catalog = compiled()
    else:
        load = loader()
        if load is None:
            print("  (skipped: no way to make a CompiledCatalog; run `make install-dev`)")
            return
        catalog = load(artifact("zarvo-rich = {SLOT($link)} {ZARVO_TEXT($text)} {SLOT($link)}\n"))
    try:
        import fluent.runtime  # noqa: F401
    except ImportError:
        ensure("fluent-runtime")
    from fluent.runtime import FluentBundle, FluentResource

    resource = FluentResource("".join(PEER.values()))
    number = 20000
    for locale in LOCALES:
        bundle = FluentBundle([locale], use_isolating=True)
        bundle.add_resource(resource)
        for name in PEER:
            encoded = dumps(ARGS[name])
            pattern = bundle.get_message(name).value
            peer_args = PEER_ARGS[name]
            build = BUILD_ARGS[name]
            if catalog.format_map(locale, name, build()) != catalog.format(locale, name, encoded):
                raise RuntimeError(f"{name} {locale}: format_map and format disagree")

            def mapped_seconds() -> float:
                return best_time(lambda: catalog.format_map(locale, name, build()), number=number)

            def peer_seconds() -> float:
                return best_time(lambda: bundle.format_pattern(pattern, peer_args), number=number)

            mapped = mapped_seconds()
            ours = best_time(lambda: catalog.format(locale, name, encoded), number=number)
            dumped = best_time(lambda: catalog.format(locale, name, json.dumps(ARGS[name])), number=number)
            peer = peer_seconds()
            ratio = bounds.check(peer / mapped, lambda: peer_seconds() / mapped_seconds(), at_least=GOALS[name])
            report(f"i18n format_map {name} {locale} (dict built per call)", mapped, "fluent.runtime", peer)
            report(f"i18n format {name} {locale} (with json.dumps)", dumped, "fluent.runtime", peer)
            report(f"i18n format {name} {locale} (pre-encoded args)", ours, "fluent.runtime", peer)
            bounds.line(f"  {name} {locale}: ours {mapped * 1e6:.2f} us format_map, {dumped * 1e6:.2f} us format with "
                        f"json.dumps, {ours * 1e6:.2f} us pre-encoded; fluent.runtime {peer * 1e6:.2f} us; "
                        f"format_map {ratio.value:.1f}x (goal {GOALS[name]}x)", ratio)
    rich_args = {size: dumps({"text": ["str", "word " * (size // 5)]}) for size in (1 << 20, 2 << 20)}

    def rich_seconds(size: int) -> float:
        return best_time(lambda: catalog.resolve_rich_json("en", "rich", rich_args[size], '["link"]'), repeat=3)

    times = {}
    for size in rich_args:
        times[size] = rich_seconds(size)
        report(f"i18n resolve_rich_json {size >> 20} MB text", times[size])
    growth = bounds.check(times[2 << 20] / times[1 << 20], lambda: rich_seconds(2 << 20) / rich_seconds(1 << 20),
                          at_most=2.2)
    bounds.line(f"  rich cut 2 MB / 1 MB: {growth.value:.2f}x (goal <= 2.2x)", growth)
