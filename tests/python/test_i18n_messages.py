"""Messages with typed arguments and rich messages, as Python sees them."""

import collections
import json
import re
import types

import pytest
from hypothesis import given, settings, strategies as st

from linked_icu import per_icu
from test_i18n_artifacts import artifact, dumps
from zarvo_core import i18n

PLURAL = {
    "en": ('{ZARVO_PLURAL($n, exact: "0:zero") ->\n    [zero] no files\n'
           '    [one] {NUMBER($n, profile: "plain")} file\n   *[other] {NUMBER($n, profile: "plain")} files\n}'),
    "de": ('{ZARVO_PLURAL($n) ->\n    [one] {NUMBER($n, profile: "plain")} Datei\n'
           '   *[other] {NUMBER($n, profile: "plain")} Dateien\n}'),
    "ru": ('{ZARVO_PLURAL($n) ->\n    [one] {NUMBER($n, profile: "plain")} файл\n'
           '    [few] {NUMBER($n, profile: "plain")} файла\n'
           '    [many] {NUMBER($n, profile: "plain")} файлов\n   *[other] {NUMBER($n, profile: "plain")} файла\n}'),
    "ar": ('{ZARVO_PLURAL($n) ->\n    [zero] لا ملفات\n    [one] ملف واحد\n    [two] ملفان\n'
           '    [few] {NUMBER($n, profile: "plain")} ملفات\n   *[other] {NUMBER($n, profile: "plain")} ملف\n}'),
}


TYPED = {"d": "Decimal", "i": "int", "s": "scalar", "t": "datetime", "z": "str"}


def entry(bundle_locale, internal_id, params=(), owner="app"):
    return {
        "owner": owner, "owner_source_locale": "en", "definition_path": "app/en.ftl",
        "definition_start": 0, "definition_end": 1, "definition_line": 1, "definition_column": 1,
        "bundle_locale": bundle_locale, "internal_id": internal_id,
        "contract": {name: kind for name, kind in params},
        "interface": {name: {"type_name": kind, "direct": True, "declarations": []} for name, kind in params},
        "selected_layer": "app", "selected_path": f"app/{bundle_locale}.ftl",
    }


def build_artifact():
    artifacts, manifest = {}, {}
    for locale, plural in PLURAL.items():
        artifacts[locale] = (f"zarvo-hello = Hello {locale}\nzarvo-count = {plural}\n"
                             "zarvo-greet = Hi {ZARVO_TEXT($name)}\nzarvo-greet-title = Greeting\n"
                             "zarvo-terms = Read {SLOT($link)}, {ZARVO_TEXT($who)}. {SLOT($link)}\n"
                             "zarvo-value = {ZARVO_TEXT($v)}\n"
                             "zarvo-typed = {ZARVO_TEXT($d)}{ZARVO_TEXT($i)}{ZARVO_TEXT($s)}{ZARVO_TEXT($t)}"
                             "{ZARVO_TEXT($z)}\n")
        manifest[locale] = {
            "hello": entry(locale, "zarvo-hello"), "count": entry(locale, "zarvo-count", [("n", "Decimal")]),
            "greet": entry(locale, "zarvo-greet", [("name", "str")]),
            "greet.title": entry(locale, "zarvo-greet-title"),
            "terms": entry(locale, "zarvo-terms", [("link", "Slot"), ("who", "str")]),
            "scalar": entry(locale, "zarvo-value", [("v", "scalar")]),
            "typed": entry(locale, "zarvo-typed", list(TYPED.items())),
        }
    manifest["fr"] = {"hello": entry("en", "zarvo-hello")}
    return dumps(artifact(artifacts, manifest, {"number": {"plain": {}}}))


@pytest.fixture(scope="module")
def catalog(probe):
    return probe.load_catalog(build_artifact())


def error_of(call, *args, **kwargs):
    # The probe's catalogs raise the probe's own I18nCompileError type.
    with pytest.raises(ValueError) as raised:
        call(*args, **kwargs)
    assert type(raised.value).__name__ == "I18nCompileError"
    return raised.value


def test_binding_surface(catalog):
    cls = type(catalog)
    names = [name for name in cls.__dict__ if not name.startswith("__")]
    # Methods land one by one; those present keep the published order.
    table = ["artifact_json", "browser_artifact_json", "browser_parser_artifact_json", "format", "resolve_json",
             "resolve_rich_json", "format_number", "parse_number_json", "format_percent", "parse_percent_json",
             "format_currency", "format_date", "parse_date_json", "parse_date_segments_json", "format_time",
             "parse_time_json", "parse_time_segments_json", "format_datetime", "parse_datetime_json",
             "parse_datetime_segments_json", "format_relative_time", "format_list", "format_unit", "format_map",
             "schema_version", "revision", "formats_revision"]
    assert names == [name for name in table if name in names]
    assert {"format", "resolve_json", "resolve_rich_json", "schema_version"} <= set(names)
    assert cls.format.__text_signature__ == "($self, locale, message_id, args_json='{}', attribute=None)"
    assert cls.format_map.__text_signature__ == "($self, locale, message_id, args, attribute=None)"
    assert cls.resolve_rich_json.__text_signature__ == (
        "($self, locale, message_id, args_json, slot_names_json, attribute=None)")
    assert cls.resolve_json.__text_signature__ == "($self, locale, message_id, args_json='{}', attribute=None)"
    assert cls.__doc__ == "Immutable checked project catalog and runtime."
    with pytest.raises(TypeError):
        cls()
    assert catalog.schema_version == 1


def test_argument_conversion_precedes_every_check(catalog):
    with pytest.raises(TypeError, match=r"^argument 'args_json': "):
        catalog.format("nowhere", "missing", b"{}")
    with pytest.raises(TypeError, match=r"^argument 'attribute': "):
        catalog.resolve_json("nowhere", "missing", "{", 1)
    with pytest.raises(TypeError, match=r"^argument 'slot_names_json': "):
        catalog.resolve_rich_json("en", "terms", "{}", ["link"])
    with pytest.raises(TypeError):
        catalog.format("en")
    assert catalog.format("en", "greet", attribute=None, args_json='{"name":["str","A"]}') == "Hi \u2068A\u2069"
    assert catalog.format("en", "greet", '{"name":["str","A"]}') == catalog.format(
        locale="en", message_id="greet", args_json='{"name":["str","A"]}', attribute=None)
    assert catalog.format("en", "greet", attribute="title") == "Greeting"


@pytest.mark.parametrize("locale, n, text", [
    ("en", "0", "no files"), ("en", "1", "\u20681\u2069 file"), ("en", "1.0", "\u20681.0\u2069 files"),
    ("en", "1234.5", "\u20681,234.5\u2069 files"), ("de", "1", "\u20681\u2069 Datei"),
    ("de", "1234.5", "\u20681.234,5\u2069 Dateien"), ("ru", "3", "\u20683\u2069 файла"),
    ("ru", "5", "\u20685\u2069 файлов"), ("ru", "1.5", "\u20681,5\u2069 файла"), ("ar", "0", "لا ملفات"),
    ("ar", "2", "ملفان"), ("ar", "11", per_icu({"72": "\u2068١١\u2069 ملف", "76": "\u206811\u2069 ملف"})),
])
def test_plural_and_number(catalog, locale, n, text):
    assert catalog.format(locale, "count", json.dumps({"n": ["decimal", n]})) == text


def test_resolution_and_fallback(catalog):
    own = json.loads(catalog.resolve_json("de", "hello"))
    assert own == {"text": "Hello de", "requested_locale": "de", "selected_locale": "de", "owner": "app",
                   "owner_source_locale": "en", "selected_layer": "app", "selected_path": "app/de.ftl",
                   "used_fallback": False}
    assert list(own) == ["text", "requested_locale", "selected_locale", "owner", "owner_source_locale",
                         "selected_layer", "selected_path", "used_fallback"]
    fallback = catalog.resolve_json("fr", "hello")
    assert fallback.startswith('{"text":"Hello en","requested_locale":"fr","selected_locale":"en"')
    assert fallback.endswith('"used_fallback":true}')


@pytest.mark.parametrize("args, code, message", [
    ('{"name":["str","x"]}', "I18N_ARGUMENT_SET", 'message "hello" expected args {}, got {"name"}'),
    ('{"name":1}', "I18N_ARGUMENT_JSON",
     "invalid message args: invalid type: integer `1`, expected struct TaggedArg at line 1 column 9"),
])
def test_errors_carry_code_and_message_only(catalog, args, code, message):
    error = error_of(catalog.format, "en", "hello", args)
    assert (error.code, str(error)) == (code, message)
    assert json.loads(error.diagnostic_json) == {
        "code": code, "message": message, "path": None, "start": None, "end": None, "line": None,
        "column": None, "message_id": None, "related": []}


def test_locale_keys_are_exact(catalog):
    error = error_of(catalog.format, "EN", "hello")
    assert (error.code, str(error)) == (
        "I18N_OUTPUT_MISSING", 'no compiled output "hello" for "EN" (active locales: "ar", "de", "en", "fr", "ru")')


def segments(catalog, args='{"who":["str","Bo"]}', slots='["link"]', locale="en"):
    return json.loads(catalog.resolve_rich_json(locale, "terms", args, slots))["segments"]


def test_rich_segments(catalog):
    assert segments(catalog) == [
        {"type": "text", "value": "Read "}, {"type": "slot", "name": "link"},
        {"type": "text", "value": ", \u2068Bo\u2069. "}, {"type": "slot", "name": "link"}]
    rich = catalog.resolve_rich_json("ar", "terms", '{"who":["str","x"]}', '["link","link"]')
    assert rich.endswith('"requested_locale":"ar","selected_locale":"ar","owner":"app","owner_source_locale":"en",'
                         '"selected_layer":"app","selected_path":"app/ar.ftl","used_fallback":false}')
    assert json.loads(catalog.resolve_rich_json("en", "hello", "{}", "[]"))["segments"] == [
        {"type": "text", "value": "Hello en"}]
    error = error_of(catalog.resolve_rich_json, "en", "terms", "{}", '["link","help"]')
    assert (error.code, str(error)) == ("I18N_SLOT_SET", 'message "terms" expected Slots {"link"}, got {"help", "link"}')
    error = error_of(catalog.resolve_rich_json, "en", "terms", '{"link":["str","x"]}', '["link"]')
    assert error.code == "I18N_SLOT_ARGUMENT_COLLISION"


MARKER_SHAPED = "__ZARVO_SLOT_" + "0" * 32 + "_" + "a" * 64 + "__"


@settings(max_examples=60, deadline=None)
@given(st.lists(st.sampled_from(["a", " ", "é", "__ZARVO_SLOT_", MARKER_SHAPED, "__", "{", "}"]),
                max_size=12).map("".join))
def test_rich_cut_loses_nothing_and_argument_text_never_becomes_a_slot(catalog, who):
    args = json.dumps({"who": ["str", who]})
    found = segments(catalog, args)
    assert [s for s in found if s["type"] == "slot"] == [{"type": "slot", "name": "link"}] * 2
    assert all(s["type"] == "slot" or s["value"] for s in found)
    joined = "".join(s["value"] if s["type"] == "text" else MARKER_SHAPED for s in found)
    expected = catalog.format("en", "terms", json.dumps({"who": ["str", who], "link": ["slot", MARKER_SHAPED]}))
    assert joined == expected
    assert segments(catalog, args) == found


# A model of the reading rules and the checks, for the hypothesis test.
WIRE = {"str": "str", "int": "int", "Decimal": "decimal", "datetime": "datetime", "Slot": "slot"}
INT = re.compile(r"-?(0|[1-9][0-9]*)\Z")
DECIMAL = re.compile(r"-?(0|[1-9][0-9]*)(\.[0-9]+)?\Z")
BIDI = set("\u202a\u202b\u202c\u202d\u202e\u2066\u2067\u2068\u2069")
PARAGRAPH = set("\n\r\x1c\x1d\x1e\x85\u2029")


def wire_ok(wire, value):
    if wire == "str":
        return True
    if wire == "int":
        return bool(INT.match(value)) and value != "-0"
    if wire == "decimal":
        return bool(DECIMAL.match(value))
    if wire == "datetime":
        last = value.rfind("T")
        return value.isascii() and last >= 0 and (value.endswith("Z") or any(c in "+-" for c in value[last + 1:]))
    return False


def has_surrogate(text):
    return any("\ud800" <= c <= "\udfff" for c in text)


def model(pairs):
    """The expected code, or None for success."""
    args = {}
    for name, form, content in pairs:
        keys = [k for k, _ in content] if form == "obj" else []
        values = [v for _, v in content] if form == "obj" else content
        texts = [name] + keys + [v for v in values if isinstance(v, str)]
        if any(has_surrogate(t) for t in texts):
            return "I18N_ARGUMENT_JSON"
        if form == "obj":
            keys = [k for k, _ in content]
            if sorted(keys) != ["type", "value"] or not all(isinstance(v, str) for _, v in content):
                return "I18N_ARGUMENT_JSON"
            value = dict(content)
            args[name] = (value["type"], value["value"])
        else:
            if len(content) != 2 or not all(isinstance(v, str) for v in content):
                return "I18N_ARGUMENT_JSON"
            args[name] = tuple(content)
    if set(args) != set(TYPED):
        return "I18N_ARGUMENT_SET"
    for name in sorted(args):
        wire, value = args[name]
        source = TYPED[name]
        if source == "scalar":
            if wire not in ("str", "int", "decimal"):
                return "I18N_ARGUMENT_TAG"
        elif wire != WIRE[source]:
            return "I18N_ARGUMENT_TAG"
        if BIDI & set(value):
            return "I18N_ARGUMENT_BIDI"
        if PARAGRAPH & set(value):
            return "I18N_ARGUMENT_PARAGRAPH"
        if not wire_ok(wire, value):
            return "I18N_ARGUMENT_VALUE"
    return None


def dump_string(text, draw):
    if has_surrogate(text):  # json.dumps writes lone surrogates as escapes
        return json.dumps(text)
    return json.dumps(text, ensure_ascii=draw(st.booleans()))


VALUE_TEXT = st.text(alphabet=st.sampled_from(["0", "1", "7", "-", ".", "T", "Z", "+", "a", "é", "\n", "\u2066", "\u200f",
                                               "\u2028", "\ud800", "\t"]), max_size=6)
WIRE_TEXT = st.sampled_from(["str", "int", "decimal", "datetime", "slot", "Str"])


@st.composite
def args_texts(draw):
    names = draw(st.lists(st.sampled_from(sorted(TYPED) + ["q", "\ud800"]), min_size=0, max_size=7))
    pairs = []
    for name in names:
        form = draw(st.sampled_from(["obj", "arr"]))
        if form == "obj":
            content = [("type", draw(WIRE_TEXT)), ("value", draw(VALUE_TEXT))]
            extra = draw(st.sampled_from([None, "drop", "dup", "extra", "number"]))
            if extra == "drop":
                content.pop(draw(st.integers(0, 1)))
            elif extra == "dup":
                content.append(("type", "str"))
            elif extra == "extra":
                content.append(("other", "x"))
            elif extra == "number":
                content[1] = ("value", 1)
            if draw(st.booleans()):
                content.reverse()
        else:
            content = [draw(WIRE_TEXT), draw(VALUE_TEXT)]
            extra = draw(st.sampled_from([None, None, "short", "long", "number"]))
            if extra == "short":
                content.pop()
            elif extra == "long":
                content.append("x")
            elif extra == "number":
                content[0] = 5
        pairs.append((name, form, content))
    space = lambda: draw(st.sampled_from(["", " ", "\n", "\t "]))

    def value_text(form, content):
        if form == "obj":
            items = [dump_string(k, draw) + space() + ":" + space() + (
                dump_string(v, draw) if isinstance(v, str) else str(v)) for k, v in content]
            return "{" + space() + ("," + space()).join(items) + space() + "}"
        return "[" + ",".join(space() + (dump_string(v, draw) if isinstance(v, str) else str(v)) for v in content) + "]"

    body = ",".join(space() + dump_string(name, draw) + space() + ":" + space() + value_text(form, content)
                    for name, form, content in pairs)
    return space() + "{" + body + space() + "}" + space(), pairs


@settings(max_examples=300, deadline=None)
@given(args_texts())
def test_reading_and_checks_agree_with_the_model(catalog, case):
    text, pairs = case
    expected = model(pairs)
    try:
        result = catalog.format("en", "typed", text)
    except ValueError as error:
        assert error.code == expected, (text, str(error))
        return
    assert expected is None, text
    assert result.encode("utf-8")


@st.composite
def slot_names_texts(draw):
    names = draw(st.lists(st.sampled_from(["link", "link", "who", "\ud800", "lin\\u006b", 1, None]), max_size=4))
    space = lambda: draw(st.sampled_from(["", " ", "\n"]))
    parts = []
    for name in names:
        if name == "lin\\u006b":
            parts.append('"lin\\u006b"')
        elif isinstance(name, str):
            parts.append(dump_string(name, draw))
        else:
            parts.append(json.dumps(name))
    text = space() + "[" + ",".join(space() + p + space() for p in parts) + "]" + space()
    if draw(st.booleans()) and not names:
        text = draw(st.sampled_from(["{}", '"link"', "[] []"]))
    return text, names


@settings(max_examples=100, deadline=None)
@given(slot_names_texts())
def test_slot_names_reading_agrees_with_the_model(catalog, case):
    text, names = case
    if text.strip() in ("{}", '"link"', "[] []"):
        expected = "I18N_SLOT_NAMES_JSON"
    elif any(not isinstance(n, str) or has_surrogate(n) for n in names):
        expected = "I18N_SLOT_NAMES_JSON"
    elif {"link" if n == "lin\\u006b" else n for n in names} != {"link"}:
        expected = "I18N_SLOT_SET"
    else:
        expected = None
    try:
        catalog.resolve_rich_json("en", "terms", '{"who":["str","a"]}', text)
    except ValueError as error:
        assert error.code == expected, (text, str(error))
        return
    assert expected is None, text


# format_map: the same arguments as Python values.

@pytest.mark.parametrize("args", [
    {"name": ("str", "A")}, {"name": ["str", "A"]}, {"name": {"value": "A", "type": "str"}},
    types.MappingProxyType({"name": ("str", "A")}), collections.OrderedDict(name=("str", "A")),
])
def test_format_map_reads_every_tagged_arg_form(catalog, args):
    assert catalog.format_map("en", "greet", args) == "Hi \u2068A\u2069"
    assert catalog.format_map(locale="en", message_id="greet", args=args, attribute=None) == "Hi \u2068A\u2069"


def test_format_map_keeps_the_order_of_format(catalog):
    assert catalog.format_map("de", "greet", {}, attribute="title") == "Greeting"
    assert catalog.format_map("en", "count", {"n": ("decimal", "1234.5")}) == catalog.format(
        "en", "count", '{"n":["decimal","1234.5"]}')
    # Conversion first, then the output, then the arguments.
    with pytest.raises(TypeError, match=r"^argument 'args': 'list' object cannot be cast as 'Mapping'$"):
        catalog.format_map("nowhere", "missing", [("name", ("str", "A"))])
    with pytest.raises(TypeError, match=r"^argument 'attribute': "):
        catalog.format_map("nowhere", "missing", {1: 2}, 1)
    error = error_of(catalog.format_map, "nowhere", "greet", {1: 2})
    assert error.code == "I18N_OUTPUT_MISSING"
    error = error_of(catalog.format_map, "en", "greet", {"name": ("int", "1")})
    assert (error.code, str(error)) == ("I18N_ARGUMENT_TAG", '$name expects wire type "str", got "int"')


@pytest.mark.parametrize("args, message", [
    ({"name": {"type": "str"}}, "$name: missing field `value`"),
    ({"name": {"type": "str", "value": "A", "x": "1"}}, "$name: unknown field `x`, expected `type` or `value`"),
    ({"name": {"type": "str", "value": "A", 1: "1"}}, "$name: field names must be str, got int"),
    ({"name": ("str",)}, "$name: expected a (type, value) pair, got 1 item"),
    ({"name": ["str", "A", "B"]}, "$name: expected a (type, value) pair, got 3 items"),
    ({"name": "A"}, "$name: expected a (type, value) pair, got str"),
    ({"name": ("str", 1)}, "$name: the value must be a str, got int"),
    ({"name": (None, "A")}, "$name: the type must be a str, got NoneType"),
    ({"name": ("str", "\ud800")}, "$name: the value holds a lone surrogate"),
    ({1: ("str", "A")}, "argument names must be str, got int"),
    ({"\udc00": ("str", "A")}, "an argument name holds a lone surrogate"),
])
def test_format_map_refuses_what_json_would_naming_the_argument(catalog, args, message):
    error = error_of(catalog.format_map, "en", "greet", args)
    assert (error.code, str(error)) == ("I18N_ARGUMENT_JSON", "invalid message args: " + message)


@settings(max_examples=300, deadline=None)
@given(args_texts(), st.booleans())
def test_format_map_agrees_with_format_on_the_same_values(catalog, case, as_tuple):
    _, pairs = case
    args = {}
    for name, form, content in pairs:
        args[name] = dict(content) if form == "obj" else (tuple(content) if as_tuple else list(content))

    def outcome(call, *arguments):
        try:
            return call("en", "typed", *arguments)
        except ValueError as error:
            return error.code, str(error) if error.code != "I18N_ARGUMENT_JSON" else None

    assert outcome(catalog.format_map, args) == outcome(catalog.format, json.dumps(args))
