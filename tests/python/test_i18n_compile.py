"""CatalogCompiler.compile, compile_link_unit and clear as Python sees them:
the artifact's top level, the parse cache across calls, link units, the
failures with their exact codes and texts, and poisoning."""

import json
import subprocess
import sys
from pathlib import Path

import pytest

from i18n_projects import catalog, request
from zarvo_core import i18n

NUMBERS = {"number": {"p": {"input": {"notation": "decimal"}}}}


def compile_json(compiler, body):
    return json.loads(compiler.compile(body).artifact_json())


def refusal(call, *args):
    with pytest.raises(i18n.I18nCompileError) as caught:
        call(*args)
    return caught.value.code, str(caught.value)


def test_artifact_top_level_and_cache_across_compiles():
    compiler = i18n.CatalogCompiler()
    body = request([catalog("app/en.ftl", "hello = Hi\n"), catalog("app/more.ftl", "bye = Bye\n", layer="extra")])
    first = compiler.compile(body)
    text = first.artifact_json()
    doc = json.loads(text)
    assert json.dumps(doc, separators=(",", ":"), ensure_ascii=False) == text
    assert list(doc) == ["schema_version", "compiler_version", "revision", "artifacts", "manifest", "source_maps",
                         "stats", "formats", "formats_revision", "diagnostics"]
    assert (doc["schema_version"], doc["compiler_version"], doc["revision"]) == (1, "0.1.0", first.revision)
    assert doc["stats"] == {"parsed_catalogs": 2, "reused_catalogs": 0, "invalidated_catalogs": 0,
                            "evicted_catalogs": 0, "linked_outputs": 2}
    assert list(doc["stats"]) == ["parsed_catalogs", "reused_catalogs", "invalidated_catalogs", "evicted_catalogs",
                                  "linked_outputs"]
    again = compiler.compile(body)
    assert again.revision == first.revision
    assert compile_json(compiler, body)["stats"]["reused_catalogs"] == 2
    assert first.artifact_json() == text  # each catalog keeps its own stats
    compiler.clear()
    assert compile_json(compiler, body)["stats"]["parsed_catalogs"] == 2
    # Only the level changed: the cached parse is reused.
    level = request([catalog("app/en.ftl", "hello = Hi\n", level="error"),
                     catalog("app/more.ftl", "bye = Bye\n", layer="extra")])
    assert compile_json(compiler, level)["stats"]["reused_catalogs"] == 2


def test_failures_leave_the_compiler_usable():
    compiler = i18n.CatalogCompiler()
    body = request([catalog("app/en.ftl", "hello = Hi\n")])
    compiler.compile(body)
    code, message = refusal(compiler.compile, "{")
    assert code == "I18N_REQUEST_JSON" and message.startswith("invalid compile request: ")
    assert refusal(compiler.compile, '{"schema_version":1,"active_locales":[],"packages":[]}') == (
        "I18N_REQUEST_JSON", "invalid compile request: missing field `catalogs` at line 1 column 53")
    assert refusal(compiler.compile, request([catalog("app/en.ftl", "hello = {")]))[0] == "I18N_FTL_SYNTAX"
    assert compile_json(compiler, body)["stats"]["reused_catalogs"] == 1  # the failed parse kept the entry
    assert compiler.compile_link_unit(body).startswith('{"schema_version":1,"compiler_version":"0.1.0"')
    compiler.clear()
    with pytest.raises(TypeError, match="request_json"):
        compiler.compile(b"{}")
    with pytest.raises(TypeError):
        compiler.compile()


@pytest.mark.parametrize(
    "body, code, message",
    [
        (request([], locales=[]).replace('"schema_version": 1', '"schema_version": 2'), "I18N_SCHEMA_VERSION",
         "expected schema_version 1, got 2"),
        (request([], locales=[], link_units=[{"artifact_json": "]", "layer": "l", "precedence": 0}]),
         "I18N_NO_ACTIVE_LOCALES", "active_locales must not be empty"),
        (request([], locales=["en-us", "en-us"]), "I18N_LOCALE_NONCANONICAL",
         'active_locales must use canonical locale "en-US", got "en-us"'),
        (request([], locales=["en-US", "en-US"]), "I18N_ACTIVE_LOCALE_DUPLICATE",
         'active locale "en-US" is declared more than once'),
        (request([], locales=["fr-CA", "fr"], fallbacks={"fr-CA": ["fr", "fr"]}), "I18N_FALLBACK_DUPLICATE",
         'fallback "fr" is repeated for "fr-CA"'),
        (request([], fallbacks={"de-CH": ["en"]}), "I18N_FALLBACK_UNKNOWN_LOCALE",
         'fallback graph names undeclared locale "de-CH"'),
    ],
)
def test_request_checks_in_order(body, code, message):
    assert refusal(i18n.CatalogCompiler().compile, body) == (code, message)


def test_warning_is_listed_and_the_compile_succeeds():
    doc = compile_json(i18n.CatalogCompiler(), request([catalog("app/en.ftl", "hi = Hi { $name }\n")]))
    assert doc["diagnostics"] == [{
        "code": "zarvo.i18n.missing-param-type", "severity": "warning",
        "message": 'Message "hi" uses $name without an @param type declaration.', "path": "app/en.ftl",
        "start": 11, "end": 15, "line": 1, "column": 12, "message_id": "hi"}]


def test_outputs_across_locales_share_bundles_terms_and_maps():
    en = ('# @param {int} $n\ntitle = { -brand } { NUMBER($n, profile: "p") }\n    .tip = Tip\n'
          "other = { title }\n-brand = Z\n")
    body = request([catalog("app/en.ftl", en)], locales=["fr", "de"],
                   fallbacks={"fr": ["en"], "de": ["en"]}, formats=NUMBERS)
    doc = compile_json(i18n.CatalogCompiler(), body)
    assert doc["stats"]["linked_outputs"] == 6
    assert list(doc["artifacts"]) == ["en"]
    assert sorted(doc["manifest"]) == ["de", "fr"]
    assert doc["manifest"]["de"] == doc["manifest"]["fr"]
    artifact = doc["artifacts"]["en"]
    lines = artifact.splitlines()
    assert artifact.endswith("\n") and lines == sorted(lines) and len(lines) == 4  # 3 messages, 1 term
    maps = doc["source_maps"]
    keys = [(m["generated_locale"], m["internal_id"], m["authored_path"], m["authored_start"], m["generated_start"])
            for m in maps]
    assert keys == sorted(keys) and len(set(keys)) == len(keys)
    for entry in maps:
        start = entry["generated_start"]
        before = artifact.encode()[:start].decode()
        assert entry["generated_line"] == before.count("\n") + 1
        assert entry["generated_column"] == len(before) - (before.rfind("\n") + 1) + 1


def test_project_without_outputs():
    doc = compile_json(i18n.CatalogCompiler(), request([catalog("app/en.ftl", "-t = T\n")], locales=["en", "de"]))
    assert (doc["artifacts"], doc["manifest"], doc["source_maps"]) == ({}, {"de": {}, "en": {}}, [])


def test_empty_package_name_compiles_but_does_not_load():
    body = request([catalog("a.ftl", "hi = Hi\n", package="")], packages=[{"name": "", "source_locale": "en"}])
    code, message = refusal(i18n.CatalogCompiler().compile, body)
    assert code == "I18N_ARTIFACT_MANIFEST" and message.endswith("has incomplete ownership metadata")


def test_anchor_ignores_earlier_text_that_looks_like_an_entry():
    # The entry sorted first quotes the id of the one after it.
    compiler = i18n.CatalogCompiler()
    plain = compile_json(compiler, request([catalog("app/en.ftl", "b = { $x }\n")]))
    target = plain["manifest"]["en"]["b"]["internal_id"]
    for prefix in ("a", "c", "d", "e", "f", "g", "h", "k", "m"):
        doc = compile_json(compiler, request([catalog("app/en.ftl", f"b = {{ $x }}\n{prefix} = {target} =\n")]))
        artifact = doc["artifacts"]["en"]
        if artifact.index(target + " =") < artifact.index(target + " = {"):
            break
    else:
        pytest.skip("no id sorted before the target")
    mapped = [m for m in doc["source_maps"] if m["internal_id"] == target]
    assert mapped
    for entry in mapped:
        assert b"$x" in artifact.encode()[entry["generated_start"]:entry["generated_end"]]


def link_input(text, layer="vendor", precedence=0):
    return {"artifact_json": text, "layer": layer, "precedence": precedence}


def test_link_unit_round_trip_and_linked_compile_gives_the_same_revision():
    lib = ("# @param {Decimal} $n\ncount = { NUMBER($n, profile: \"p\") } { $n ->\n   *[other] many\n    [1] one\n}\n"
           "    .label = { -t }\n-t = T\n")
    lib_catalog = catalog("lib/en.ftl", lib, package="lib")
    lib_package = {"name": "lib", "source_locale": "en", "exports": ["count"]}
    app = catalog("app/en.ftl", "hi = { count }\n")
    app_package = {"name": "app", "source_locale": "en"}
    compiler = i18n.CatalogCompiler()
    unit = compiler.compile_link_unit(request([lib_catalog], packages=[lib_package], formats=NUMBERS))
    assert compiler.compile_link_unit(request([lib_catalog], packages=[lib_package], formats=NUMBERS)) == unit
    assert json.loads(unit)["catalogs"][0]["diagnostic_layout"].strip(" \n") == ""
    whole = compiler.compile(request([lib_catalog, app], packages=[app_package, lib_package], formats=NUMBERS))
    linked = compiler.compile(request([app], packages=[app_package], formats=NUMBERS,
                                      link_units=[link_input(unit, layer="base")]))
    assert linked.revision == whole.revision
    doc = json.loads(linked.artifact_json())
    assert doc["stats"]["parsed_catalogs"] + doc["stats"]["reused_catalogs"] == 1
    nested = request([app], packages=[app_package], link_units=[link_input(unit)])
    assert refusal(compiler.compile_link_unit, nested) == (
        "I18N_LINK_UNIT_NESTED", "a package link unit must be compiled directly from authored catalogs")


def test_link_unit_acceptance_failures():
    compiler = i18n.CatalogCompiler()
    unit = compiler.compile_link_unit(request([catalog("app/en.ftl", "hi = Hi\n")]))
    def linked(text):
        return refusal(compiler.compile, request([], link_units=[link_input(text)]))
    code, message = linked(unit.replace('["Hi",5,7]', '["Hi",7,5]'))
    assert code == "I18N_LINK_UNIT_JSON"
    assert message.startswith("invalid compiled link unit: invalid compiled Fluent source range at line 1 column ")
    assert linked(unit.replace('"schema_version":1', '"schema_version":2').replace("0.1.0", "9")) == (
        "I18N_LINK_UNIT_SCHEMA", "expected link-unit schema 1, got 2")
    assert linked(unit.replace('"Hi"', '"Ho"'))[0] == "I18N_LINK_UNIT_REVISION"


def test_same_identity_catalogs_keep_both_in_their_link_unit():
    compiler = i18n.CatalogCompiler()
    body = request([catalog("app/en.ftl", "a = A\n"), catalog("app/en.ftl", "b = B\n")])
    unit = json.loads(compiler.compile_link_unit(body))
    assert [sorted(c["parsed"]["messages"]) for c in unit["catalogs"]] == [["a"], ["b"]]
    assert [c["source_digest"] == c["parsed"]["digest"] for c in unit["catalogs"]] == [True, True]


def test_poisoned_compiler(probe):
    compiler = i18n.CatalogCompiler()
    body = request([catalog("app/en.ftl", "hi = Hi\n")])
    compiler.compile(body)
    with pytest.raises(probe.InternalError, match="injected internal failure"):
        probe.poison_compiler(compiler, body)
    poisoned = ("I18N_COMPILER_POISONED", "i18n compiler state mutex is poisoned")
    assert refusal(compiler.compile, body) == poisoned
    assert refusal(compiler.compile_link_unit, body) == poisoned
    assert refusal(compiler.clear) == poisoned
    assert refusal(compiler.compile, "[")[0] == "I18N_REQUEST_JSON"
    nested = request([], link_units=[link_input("{}")])
    assert refusal(compiler.compile_link_unit, nested)[0] == "I18N_LINK_UNIT_NESTED"
    assert compiler.analyze_source("a.ftl", "a = A\n").startswith('{"schema_version":1')
    assert i18n.CatalogCompiler().compile(body).revision


THREADS = r"""
import json, sys, threading
sys.setswitchinterval(1e-6)
from zarvo_core import i18n
bodies = json.loads(sys.argv[1])
compiler = i18n.CatalogCompiler()
start = threading.Barrier(8)
results = [None] * 8
def run(k):
    start.wait()
    got = []
    for body in bodies:
        got.append(compiler.compile(body).revision)
        got.append(compiler.compile_link_unit(body))
        if k % 3 == 0:
            compiler.clear()
    results[k] = got
threads = [threading.Thread(target=run, args=(k,)) for k in range(8)]
for t in threads: t.start()
for t in threads: t.join()
print(json.dumps(results))
"""


def test_threads_share_one_compiler_in_a_fresh_process():
    bodies = [request([catalog("app/en.ftl", "m%d = { $x } %d\n" % (i, i)), catalog("app/de.ftl", "m0 = M\n", locale="de")],
                      locales=["en", "de"], fallbacks={"de": ["en"]}) for i in range(3)]
    compiler = i18n.CatalogCompiler()
    expected = []
    for body in bodies:
        expected += [compiler.compile(body).revision, compiler.compile_link_unit(body)]
    out = subprocess.run([sys.executable, "-c", THREADS, json.dumps(bodies)], capture_output=True, text=True,
                         timeout=60, check=True)
    assert json.loads(out.stdout) == [expected] * 8


# A refusal quotes a key or value of any JSON argument by its excerpt, so
# its message and diagnostic stay short whatever was sent.
def test_json_refusals_quote_bounded_excerpts():
    compiler = i18n.CatalogCompiler()
    compiled = compiler.compile(request([catalog("app/en.ftl", "# @param {str} $name\nhello = Hi { $name }\n")]))
    huge = "k" * 1_000_000
    body = json.loads(request([catalog("app/en.ftl", "hello = Hi\n")]))
    refused = [
        (lambda: compiler.compile(json.dumps(dict(body, **{huge: 1}))), "I18N_REQUEST_JSON"),
        (lambda: compiler.compile(json.dumps(dict(body, schema_version=huge))), "I18N_REQUEST_JSON"),
        (lambda: compiler.compile(json.dumps(dict(body, schema_version=int("9" * 300)))), "I18N_REQUEST_JSON"),
        (lambda: compiled.format("en", "hello", json.dumps({"name": {"type": "str", huge: "A"}})),
         "I18N_ARGUMENT_JSON"),
        (lambda: compiled.browser_artifact_json("en", json.dumps({huge: ["hello"]})), "I18N_BROWSER_REQUEST_JSON"),
    ]
    for call, code in refused:
        with pytest.raises(i18n.I18nCompileError) as caught:
            call()
        assert caught.value.code == code
        assert len(str(caught.value)) < 600 and "\u2026" in str(caught.value), str(caught.value)[:300]
        assert len(caught.value.diagnostic_json) < 1200


def test_golden_artifact():
    golden = Path(__file__).parent / "golden"
    body = (golden / "i18n_compile_request.json").read_text(encoding="utf-8")
    expected = (golden / "i18n_compile_artifact.json").read_text(encoding="utf-8").rstrip("\n")
    assert i18n.CatalogCompiler().compile(body).artifact_json() == expected


# Every JSON text a call reads ends with its value: text after it is
# refused, also after a NUL (the reader once took a NUL for the end), and a
# link unit's text inside a request as much as the request itself.
def test_text_after_a_json_value_is_refused_in_every_json_argument():
    compiler = i18n.CatalogCompiler()
    source = "# @param {str} $name\n# @param {Slot} $link\nhello = Hi { $name }, { $link }\n"
    body = request([catalog("app/en.ftl", source)])
    compiled = compiler.compile(body)
    unit = i18n.CatalogCompiler().compile_link_unit(request([catalog("lib/en.ftl", "x = X\n", package="lib")],
                                                            packages=[{"name": "lib", "source_locale": "en"}]))
    args = '{"name":["str","A"],"link":["slot","__ZARVO_SLOT_x__"]}'
    calls = {
        "compile": (lambda text: compiler.compile(text), body, "I18N_REQUEST_JSON"),
        "compile_link_unit": (lambda text: compiler.compile_link_unit(text), body, "I18N_REQUEST_JSON"),
        "link unit": (lambda text: compiler.compile(request([], link_units=[link_input(text)])), unit,
                      "I18N_LINK_UNIT_JSON"),
        "format": (lambda text: compiled.format("en", "hello", text), args, "I18N_ARGUMENT_JSON"),
        "resolve_json": (lambda text: compiled.resolve_json("en", "hello", text), args, "I18N_ARGUMENT_JSON"),
        "resolve_rich_json args": (lambda text: compiled.resolve_rich_json("en", "hello", text, '["link"]'),
                                   '{"name":["str","A"]}', "I18N_ARGUMENT_JSON"),
        "resolve_rich_json slots": (lambda text: compiled.resolve_rich_json("en", "hello", '{"name":["str","A"]}',
                                                                            text), '["link"]',
                                    "I18N_SLOT_NAMES_JSON"),
        "browser_artifact_json": (lambda text: compiled.browser_artifact_json("en", text), '{"messages":["hello"]}',
                                  "I18N_BROWSER_REQUEST_JSON"),
    }
    for name, (call, text, code) in calls.items():
        call(text)
        call(text + " \n")
        for tail in ("\x00", "\x00 xyz", " \x00", "\x00{}", " x"):
            with pytest.raises(i18n.I18nCompileError) as caught:
                call(text + tail)
            assert caught.value.code == code, (name, tail)
            assert "The document root must not be followed by other values." in str(caught.value), (name, tail)
