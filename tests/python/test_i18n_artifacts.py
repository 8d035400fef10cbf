"""Compiled artifacts against a byte-exact oracle written in Python:
`json.dumps(..., separators=(",", ":"), ensure_ascii=False)` writes exactly
the escaping the revisions hash, and `hashlib.sha256` the digests."""

import hashlib
import json

import pytest
from hypothesis import HealthCheck, given, settings, strategies as st

REGISTRY_KEYS = ["number", "percent", "currency", "date", "time", "datetime", "relative_time", "list", "unit"]


def dumps(value):
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False)


def sha(text):
    return hashlib.sha256(text.encode("utf-8")).hexdigest()


def canonical_profile(kind, profile):
    """Every field in declared order, defaults filled in, null for none."""
    if kind == "number":
        return {"input": {"notation": profile.get("input", {}).get("notation", "decimal")}}
    if kind == "date":
        given = profile.get("input")
        return {"length": profile["length"], "input": None if given is None else {
            "mode": given["mode"], "two_digit_year_start": given.get("two_digit_year_start")}}
    if kind == "list":
        return {"kind": profile["kind"], "length": profile["length"]}
    return dict(profile)


def full_registry(registry):
    return {key: {name: canonical_profile(key, profile) for name, profile in sorted(registry.get(key, {}).items())}
            for key in REGISTRY_KEYS}


def entry(bundle_locale, internal_id, owner="app"):
    return {
        "owner": owner, "owner_source_locale": "en", "definition_path": "app/en.ftl",
        "definition_start": 0, "definition_end": 5, "definition_line": 1, "definition_column": 1,
        "bundle_locale": bundle_locale, "internal_id": internal_id, "contract": {"n": "int"},
        "interface": {"n": {"type_name": "int", "direct": True, "declarations": [
            {"path": "app/en.ftl", "start": 0, "end": 3, "line": 1, "column": 1, "description": None,
             "annotated": True}]}},
        "selected_layer": "app", "selected_path": "app/en.ftl",
    }


def artifact(artifacts, manifest, registry, source_maps=(), diagnostics=()):
    """A compiled artifact with both revisions computed the way the Parts say."""
    formats = full_registry(registry)
    formats_revision = sha(dumps(formats))
    ordered = lambda m: dict(sorted(m.items()))
    revision_input = [
        "0.1.0", ordered(artifacts), {k: ordered(v) for k, v in sorted(manifest.items())}, list(source_maps),
        list(diagnostics), formats, formats_revision,
    ]
    return {
        "schema_version": 1, "compiler_version": "0.1.0", "revision": sha(dumps(revision_input)),
        "artifacts": artifacts, "manifest": manifest, "source_maps": list(source_maps),
        "stats": {"parsed_catalogs": 1, "reused_catalogs": 0, "invalidated_catalogs": 0, "evicted_catalogs": 0,
                  "linked_outputs": 1},
        "formats": registry, "formats_revision": formats_revision, "diagnostics": list(diagnostics),
    }


SOURCE_MAP = {"output": "hello", "internal_id": "hello", "authored_path": "app/en.ftl", "authored_start": 0,
              "authored_end": 5, "authored_line": 1, "authored_column": 1, "generated_locale": "en",
              "generated_start": 0, "generated_end": 5, "generated_line": 1, "generated_column": 1,
              "kind": "number", "detail": "default"}
DIAGNOSTIC = {"code": "zarvo.i18n.missing-param-type", "severity": "warning",
              "message": "Message hello uses $n without an @param type declaration.\t\"\u0001😀",
              "path": "app/en.ftl", "start": 0, "end": 5, "line": 1, "column": 1, "message_id": "hello"}


def test_python_built_artifact_loads_with_equal_revisions(probe):
    data = artifact({"en": "hello = Hi {$n}\n", "de": "hello = Hallo\n"},
                    {"en": {"hello": entry("en", "hello")}, "de-CH": {"hello": entry("de", "hello")}},
                    {"number": {"default": {}}}, [SOURCE_MAP], [DIAGNOSTIC])
    text = dumps(data)
    revision, formats_revision, joined, rewritten = probe.load_artifact(text)
    assert revision == data["revision"]
    assert formats_revision == data["formats_revision"]
    assert joined == "hello = Hallo\n\nhello = Hi {$n}\n"
    # Our writer orders maps by key and writes every registry field.
    expected = dict(data, artifacts=dict(sorted(data["artifacts"].items())),
                    manifest=dict(sorted(data["manifest"].items())), formats=full_registry(data["formats"]))
    assert rewritten == dumps(expected)


def test_layout_key_order_and_repeated_keys_keep_the_revision(probe):
    data = artifact({"en": "hello = Hi\n"}, {"en": {"hello": entry("en", "hello")}}, {})
    spaced = json.dumps(dict(reversed(list(data.items()))), indent=3, ensure_ascii=True)
    assert probe.load_artifact(spaced)[0] == data["revision"]
    # Inside a map the later value of a repeated key wins.
    text = dumps(data)
    repeated = text.replace('"artifacts":{', '"artifacts":{"en":"junk = {",', 1)
    assert probe.load_artifact(repeated)[0] == data["revision"]
    # A member given twice is refused.
    with pytest.raises(ValueError) as raised:
        probe.load_artifact('{"stats":' + dumps(data["stats"]) + "," + text[1:])
    assert raised.value.code == "I18N_ARTIFACT_JSON"
    assert "duplicate field `stats`" in str(raised.value)


def test_empty_registry_text_and_revision(probe):
    text, revision = probe.registry_json("{}")
    assert text == dumps({key: {} for key in REGISTRY_KEYS})
    assert revision == sha(text)
    assert probe.registry_json("[]") == (text, revision)


def test_tampered_artifact_reports_code_and_json(probe):
    data = artifact({"en": "hello = Hi\n"}, {"en": {"hello": entry("en", "hello")}}, {})
    data["artifacts"]["en"] = "hello = Hi!\n"
    with pytest.raises(ValueError) as raised:
        probe.load_artifact(dumps(data))
    assert raised.value.code == "I18N_ARTIFACT_REVISION"
    assert json.loads(raised.value.diagnostic_json)["message"] == str(raised.value)


texts = st.text(alphabet=st.characters(codec="utf-8", exclude_categories=("Cs",)), max_size=12)
names = st.from_regex(r"[A-Za-z0-9_-]{1,8}", fullmatch=True)
date_profiles = st.fixed_dictionaries(
    {"length": st.sampled_from(["short", "medium", "long"])},
    optional={"input": st.one_of(st.none(), st.fixed_dictionaries(
        {"mode": st.sampled_from(["strict_text", "segments"])},
        optional={"two_digit_year_start": st.one_of(st.none(), st.integers(1, 9900))}))})
registries = st.fixed_dictionaries({}, optional={
    "number": st.dictionaries(names, st.just({}), max_size=3),
    "currency": st.dictionaries(names, st.just({}), max_size=3),
    "date": st.dictionaries(names, date_profiles, max_size=3),
    "list": st.dictionaries(names, st.fixed_dictionaries({"kind": st.sampled_from(["and", "or"]),
                                                         "length": st.sampled_from(["wide", "short", "narrow"])}),
                            max_size=2),
})
manifest_entries = st.builds(
    lambda owner, path, description: dict(entry("en", "hello", owner or "o"), definition_path=path or "p",
                                          interface={"n": {"type_name": "int", "direct": False, "declarations": [
                                              {"path": path, "start": 1, "end": 2, "line": 3, "column": 4,
                                               "description": description, "annotated": False}]}}),
    texts, texts, st.one_of(st.none(), texts))
source_maps = st.lists(st.builds(lambda detail, kind: dict(SOURCE_MAP, detail=detail, kind=kind),
                                 st.one_of(st.none(), texts), texts), max_size=3)
diagnostics = st.lists(st.builds(lambda message, mid: dict(DIAGNOSTIC, message=message, message_id=mid), texts, texts),
                       max_size=3)


@settings(max_examples=60, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(registry=registries, manifest_entry=manifest_entries, maps=source_maps, found=diagnostics)
def test_write_read_write_is_identical(probe, registry, manifest_entry, maps, found):
    data = artifact({"en": "hello = Hi\n"}, {"en": {"hello": manifest_entry}}, registry, maps, found)
    revision, formats_revision, _, rewritten = probe.load_artifact(dumps(data))
    assert revision == data["revision"] and formats_revision == data["formats_revision"]
    assert probe.load_artifact(rewritten)[3] == rewritten


def test_compiled_catalog_surface(probe):
    data = artifact({"en": "hello = Hi\n"}, {"en": {"hello": entry("en", "hello")}}, {"number": {"default": {}}})
    text = dumps(data)
    catalog = probe.load_catalog(text)
    kind = type(catalog)
    assert kind.__name__ == "CompiledCatalog"
    assert kind.__doc__ == "Immutable checked project catalog and runtime."
    with pytest.raises(TypeError):
        kind()
    assert catalog.schema_version == 1
    assert catalog.revision == data["revision"]
    assert catalog.formats_revision == data["formats_revision"]
    assert catalog.artifact_json() == text
    with pytest.raises(AttributeError):
        catalog.revision = "x"
    assert kind.format_number.__text_signature__ == "($self, locale, profile, value)"
    assert kind.browser_artifact_json.__text_signature__ == "($self, locale, request_json)"
    assert kind.artifact_json.__text_signature__ == "($self)"
    assert catalog.format_number("en", "default", "1234.50") == "1,234.50"
    assert catalog.format_number(locale="de", profile="default", value="-0.5") == "-0,5"
    with pytest.raises(ValueError) as raised:
        catalog.format_number("en", "nope", "1")
    assert raised.value.code == "I18N_FORMAT_PROFILE_UNKNOWN"
    assert str(raised.value) == 'unknown number format profile "nope"'
    with pytest.raises(TypeError, match="argument 'value'"):
        catalog.format_number("en", "default", 1)
    with pytest.raises(TypeError):
        kind.format_number(object(), "en", "default", "1")
    manifest = json.loads(catalog.browser_artifact_json("en", '{"messages":["hello"]}'))
    assert manifest["bundles"] == {"en": "hello = Hi\n"}
    assert list(manifest) == ["schema_version", "runtime", "catalog_revision", "formats_revision",
                              "requested_locale", "messages", "bundles", "revision"]
    values = [manifest[k] for k in list(manifest)[:-1]]
    assert manifest["revision"] == sha(dumps(values))
    with pytest.raises(ValueError) as raised:
        catalog.browser_artifact_json("EN", "{}")
    assert raised.value.code == "I18N_BROWSER_LOCALE"
    with pytest.raises(ValueError) as raised:
        probe.load_catalog(text.replace('"schema_version":1', '"schema_version":2'))
    assert raised.value.code == "I18N_ARTIFACT_VERSION"
