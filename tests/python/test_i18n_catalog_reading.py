"""CatalogCompiler.analyze_source: the editor's view of one catalog, and the
same diagnostics a compile reports for it."""

import json

import pytest
from hypothesis import given, settings, strategies as st

from zarvo_core import i18n

WELCOME = "welcome = Hi\n    .title = Title\n-brand = { welcome.title }\n"


def analyze(source, path="p.ftl"):
    return i18n.CatalogCompiler().analyze_source(path, source)


def refusal(source, path="p.ftl"):
    with pytest.raises(i18n.I18nCompileError) as caught:
        analyze(source, path)
    return caught.value


def test_class_surface():
    compiler = i18n.CatalogCompiler()
    assert i18n.CatalogCompiler.__doc__ == "Stateful parser cache for one complete project catalog graph."
    assert "CatalogCompiler" in i18n.__all__ and "CompiledCatalog" in i18n.__all__
    assert compiler.analyze_source(source="", path="e.ftl") == '{"schema_version":1,"definitions":[],"references":[]}'
    with pytest.raises(TypeError):
        i18n.CatalogCompiler(1)
    with pytest.raises(TypeError, match="argument 'source'"):
        compiler.analyze_source("p.ftl", b"a = b")
    with pytest.raises(TypeError):
        compiler.analyze_source("p.ftl")
    with pytest.raises(TypeError, match="CatalogCompiler"):
        i18n.CatalogCompiler.analyze_source(object(), "p.ftl", "")
    # Subclasses get their own instances; the methods take them as receivers.
    sub = type("Sub", (i18n.CatalogCompiler,), {})()
    assert sub.analyze_source("e.ftl", "") == compiler.analyze_source("e.ftl", "")
    del sub


def test_analysis_json():
    assert analyze(WELCOME) == (
        '{"schema_version":1,"definitions":[{"kind":"message","token":"welcome","start":0,"end":7},'
        '{"kind":"attribute","token":"welcome.title","start":18,"end":23},'
        '{"kind":"term","token":"-brand","start":33,"end":38}],'
        '"references":[{"kind":"message","token":"welcome.title","start":43,"end":56}]}')


def test_duplicate_message_diagnostic():
    error = refusal("a = x\na = y\n")
    assert error.code == "I18N_DUPLICATE_MESSAGE"
    assert str(error) == 'message "a" is defined twice'
    assert error.diagnostic_json == (
        '{"code":"I18N_DUPLICATE_MESSAGE","message":"message \\"a\\" is defined twice","path":"p.ftl","start":6,'
        '"end":7,"line":2,"column":1,"message_id":"a","related":[{"message":"previous definition is here",'
        '"path":"p.ftl","start":0,"end":1,"line":1,"column":1}]}')


@pytest.mark.parametrize("source, code, start, line, column", [
    ("a = éé\u202e\n", "I18N_BIDI_CONTROL_CATALOG", 8, 1, 7),
    ("a = {\n", "I18N_FTL_SYNTAX", 6, 2, 1),
    ("# @param {str} $x\na = y\n", "I18N_PARAM_UNUSED", 18, 2, 1),
    ("# @param {str} $x-y\na = { $x }\n", "I18N_PARAM_SYNTAX", 2, 1, 3),
    ("-t = x\n-t = y\n", "I18N_DUPLICATE_TERM", 8, 2, 2),
])
def test_refusals_are_located(source, code, start, line, column):
    diagnostic = json.loads(refusal(source).diagnostic_json)
    assert (diagnostic["code"], diagnostic["start"], diagnostic["line"], diagnostic["column"]) == (
        code, start, line, column)
    assert diagnostic["path"] == "p.ftl"


# ---- generated catalogs ------------------------------------------------

names = st.from_regex(r"[a-z][a-z0-9_-]{0,6}", fullmatch=True)
texts = st.text(alphabet=st.sampled_from(list("ab é😀\t")), max_size=6).map(str.strip)


@st.composite
def placeables(draw, depth=0):
    kind = draw(st.sampled_from(["var", "msg", "attr", "term", "call", "str", "nested"] if depth < 3 else
                                ["var", "msg", "str"]))
    if kind == "var":
        return "$" + draw(names).replace("-", "_")
    if kind == "msg":
        return draw(names)
    if kind == "attr":
        return draw(names) + "." + draw(names)
    if kind == "term":
        return "-" + draw(names) + draw(st.sampled_from(["", ".a", "(x: 1)"]))
    if kind == "call":
        return "F(" + draw(placeables(depth + 1)) + ", k: " + draw(placeables(depth + 1)) + ")"
    if kind == "str":
        return '"' + draw(texts) + '"'
    return "{ " + draw(placeables(depth + 1)) + " }"


@st.composite
def catalogs(draw):
    lines = []
    ids = draw(st.lists(names, min_size=0, max_size=5, unique=True))
    for entry_id in ids:
        is_term = draw(st.booleans())
        value = draw(texts) + " " + " ".join("{ " + draw(placeables()) + " }" for _ in range(draw(st.integers(0, 3))))
        lines.append(("-" if is_term else "") + entry_id + " = x " + value)
        for attribute in draw(st.lists(names, max_size=2, unique=True)):
            lines.append("    ." + attribute + " = y { " + draw(placeables()) + " }")
    return "\n".join(lines) + "\n"


@settings(max_examples=80, deadline=None)
@given(catalogs())
def test_tokens_slice_back_out_of_the_source(source):
    try:
        result = json.loads(analyze(source))
    except i18n.I18nCompileError as error:
        # Generated ids may repeat across messages and terms only through the parser's view.
        assert error.code in {"I18N_FTL_SYNTAX", "I18N_DUPLICATE_MESSAGE", "I18N_DUPLICATE_TERM"}, error
        return
    data = source.encode()
    for token in result["definitions"] + result["references"]:
        written = data[token["start"]:token["end"]].decode()
        if token["kind"] == "term":
            assert "-" + written == token["token"]
            assert data[token["start"] - 1:token["start"]] == b"-"
        elif token["kind"] == "attribute":
            assert token["token"].endswith("." + written)
        else:
            assert written == token["token"]
    for key in ("definitions", "references"):
        spans = [(t["start"], t["end"], t["token"]) for t in result[key]]
        assert spans == sorted(spans)
