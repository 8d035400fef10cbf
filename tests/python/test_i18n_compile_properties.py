"""Properties of compiles over generated projects: fresh compilers agree
byte for byte, the order of catalogs and active locales changes nothing, a
package linked back gives the revision it had from source, and every
refusal carries a known code and a diagnostic placed in its catalog."""

import json
import random

from hypothesis import given, settings, strategies as st

from i18n_projects import catalog, request
from zarvo_core import i18n

NUMBERS = {"number": {"p": {"input": {"notation": "decimal"}}}}

KNOWN_CODES = set("""
I18N_ACTIVE_LOCALE_DUPLICATE I18N_ARTIFACT_INTERFACE I18N_ARTIFACT_JSON I18N_ARTIFACT_MANIFEST
I18N_ARTIFACT_REVISION I18N_ARTIFACT_VERSION I18N_BIDI_CONTROL_CATALOG I18N_CANDIDATE_INCOMPLETE
I18N_COMPILER_VERSION I18N_DUPLICATE_LAYER_OUTPUT I18N_DUPLICATE_MESSAGE I18N_DUPLICATE_OWNER
I18N_DUPLICATE_PACKAGE I18N_DUPLICATE_TERM I18N_EXACT_SELECTOR_DUPLICATE I18N_EXACT_SELECTOR_VALUE
I18N_FALLBACK_CYCLE I18N_FALLBACK_DUPLICATE I18N_FALLBACK_UNKNOWN_LOCALE I18N_FORMAT_OPERAND I18N_FORMAT_PROFILE
I18N_FORMAT_PROFILE_NAME I18N_FORMAT_PROFILE_UNKNOWN I18N_FORMAT_REQUIRED I18N_FORMAT_REVISION I18N_FORMAT_TYPE
I18N_FORMAT_UNRATIFIED I18N_FTL_JUNK I18N_FTL_SYNTAX I18N_FUNCTION_UNSUPPORTED I18N_INTERNAL_ID_COLLISION
I18N_INTERNAL_JSON I18N_INTERNAL_SOURCE_MAP I18N_LINK_UNIT_COMPILER I18N_LINK_UNIT_JSON I18N_LINK_UNIT_MESSAGE_ID
I18N_LINK_UNIT_REVISION I18N_LINK_UNIT_SCHEMA I18N_LINK_UNIT_SOURCE_DIGEST I18N_LINK_UNIT_TERM_ID
I18N_LOCALE_INVALID I18N_LOCALE_NONCANONICAL I18N_NO_ACTIVE_LOCALES I18N_ORDINAL_SELECTOR I18N_OWNER_SOURCE_MISSING
I18N_OWNER_SOURCE_OUTPUT_MISSING I18N_PARAM_DUPLICATE I18N_PARAM_MISSING I18N_PARAM_SYNTAX
I18N_PARAM_TYPE_UNSUPPORTED I18N_PARAM_UNUSED I18N_PHASE0_SUBSET_EXPRESSION I18N_REFERENCE_CYCLE I18N_REQUEST_JSON
I18N_REQUIRED_SLOT_MISSING I18N_SCHEMA_VERSION I18N_SELECTOR_TYPE I18N_SELECTOR_UNSUPPORTED I18N_SELECTOR_VARIANT
I18N_SELECTOR_VARIANT_DUPLICATE I18N_SLOT_FUNCTION I18N_SLOT_NESTED I18N_SLOT_SELECTOR
I18N_STRING_SELECTOR_NUMBER_VARIANT I18N_TRANSITIVE_TYPE_CONFLICT I18N_TRANSLATION_PARAM_DECLARATION
I18N_TRANSLATION_REFERENCE_ARGUMENT_ADDED I18N_TRANSLATION_REFERENCE_TYPE_CONFLICT I18N_TRANSLATION_VARIABLE_ADDED
I18N_UNKNOWN_PACKAGE I18N_UNKNOWN_PUBLIC_MESSAGE I18N_UNSUPPORTED_TERM_VARIABLE
""".split())

WORDS = st.sampled_from(["Hi", "to you", "é", "日本", "😀", "a.b"])


@st.composite
def message(draw, name, earlier):
    """One message: its FTL text. Variables are typed; int goes through NUMBER."""
    parts = []
    params = []
    for k in range(draw(st.integers(0, 3))):
        kind = draw(st.sampled_from(["text", "str", "int", "ref"]))
        if kind == "text" or (kind == "ref" and not earlier):
            parts.append(draw(WORDS))
        elif kind == "str":
            params.append(f"# @param {{str}} $s{k}")
            parts.append(f"{{ $s{k} }}")
        elif kind == "int":
            params.append(f"# @param {{int}} $n{k}")
            parts.append(f'{{ NUMBER($n{k}, profile: "p") }}')
        else:
            parts.append(f"{{ {draw(st.sampled_from(earlier))} }}")
    value = " ".join(parts) or "x"
    text = "\n".join(params + [f"{name} = {value}"])
    if draw(st.booleans()):
        text += "\n    .title = " + draw(WORDS) + "\n    continued"
    return text + "\n"


@st.composite
def project(draw, max_split=2):
    """Catalogs of package app in en (source), de and fr, up to `max_split` per locale."""
    names = [f"m{i}" for i in range(draw(st.integers(1, 5)))]
    sources = {}
    for i, name in enumerate(names):
        sources[name] = draw(message(name, [n for n in names[:i] if "ref" not in n]))
    catalogs = []
    for locale in ("en", "de", "fr"):
        chosen = names if locale == "en" else draw(st.lists(st.sampled_from(names), unique=True))
        split = draw(st.integers(1, max_split))
        for part in range(split):
            text = "".join(sources[n] for j, n in enumerate(chosen) if j % split == part)
            if locale != "en":  # declarations stand in the source locale only
                text = "".join(line for line in text.splitlines(True) if not line.startswith("# @param"))
            layer = "base" if part == 0 else "extra"
            catalogs.append(catalog(f"app/{locale}/{part}.ftl", text + "-brand = B\n", locale=locale, layer=layer))
    return catalogs


def body_of(catalogs, locales=("en", "de", "fr")):
    return request(catalogs, locales=locales, fallbacks={"de": ["en"], "fr": ["de", "en"]}, formats=NUMBERS)


def compiled(body):
    try:
        return i18n.CatalogCompiler().compile(body).artifact_json()
    except i18n.I18nCompileError as error:
        return error.code


@settings(max_examples=25, deadline=None)
@given(project(), st.randoms(use_true_random=False))
def test_fresh_compilers_agree_and_order_changes_nothing(catalogs, rnd):
    first = compiled(body_of(catalogs))
    assert compiled(body_of(catalogs)) == first
    shuffled = list(catalogs)
    rnd.shuffle(shuffled)
    locales = ["en", "de", "fr"]
    rnd.shuffle(locales)
    assert compiled(body_of(shuffled, locales)) == first
    if first.startswith("{"):
        doc = json.loads(first)
        assert doc["stats"]["linked_outputs"] == 3 * len(doc["manifest"]["en"])


@settings(max_examples=20, deadline=None)
@given(project(max_split=1))
def test_linked_package_gives_the_revision_it_had_from_source(catalogs):
    compiler = i18n.CatalogCompiler()
    lib = [dict(c, package="lib", path="lib/" + c["path"]) for c in catalogs]
    lib_package = {"name": "lib", "source_locale": "en"}
    app = [catalog("app/en.ftl", "hello = Hi\n")]
    app_package = {"name": "app", "source_locale": "en"}

    def body(catalogs, packages, link_units=None):
        return request(catalogs, locales=["en", "de", "fr"], packages=packages,
                       fallbacks={"de": ["en"], "fr": ["de", "en"]}, formats=NUMBERS, link_units=link_units)

    try:
        whole = compiler.compile(body(app + lib, [app_package, lib_package])).revision
    except i18n.I18nCompileError:
        return
    unit = compiler.compile_link_unit(body(lib, [lib_package]))
    assert i18n.CatalogCompiler().compile_link_unit(body(lib, [lib_package])) == unit
    units = [{"artifact_json": unit, "layer": "base", "precedence": 0}]
    assert compiler.compile(body(app, [app_package], units)).revision == whole


FTL_PIECES = st.sampled_from([
    "a = A\n", "a = { $x }\n", "# @param {int} $x\na = { $x }\n", "# @param {str} $x\n", "b = { a }\n",
    "c = { -t }\n", "-t = T\n", "d = { NUMBER($x) }\n", 'd = { NUMBER($x, profile: "q") }\n', "e = {\n",
    "f = { $n ->\n *[one] x\n}\n", "g = \u2068\n", "h = { b }\n", "a = again\n", "i = { DATETIME($d) }\n",
    "# @param {Slot} $s\nj = { $s }\n", "k = { k }\n", "    .attr = x\n", "l =\n", "m = \"\n",
])


@settings(max_examples=60, deadline=None)
@given(st.lists(FTL_PIECES, max_size=6), st.lists(FTL_PIECES, max_size=3))
def test_refusals_are_known_and_placed(en_pieces, de_pieces):
    sources = {"app/en.ftl": "".join(en_pieces), "app/de.ftl": "".join(de_pieces)}
    body = request([catalog(p, s, locale=p[4:6]) for p, s in sources.items()], locales=["en", "de"],
                   fallbacks={"de": ["en"]}, formats=NUMBERS)
    try:
        i18n.CatalogCompiler().compile(body)
        return
    except i18n.I18nCompileError as error:
        assert error.code in KNOWN_CODES, error.code
        diagnostic = json.loads(error.diagnostic_json)
    assert list(diagnostic) == ["code", "message", "path", "start", "end", "line", "column", "message_id", "related"]
    if diagnostic["path"] is not None and diagnostic["line"] is not None:
        data = sources[diagnostic["path"]].encode()
        before = data[:diagnostic["start"]].decode()
        assert diagnostic["line"] == before.count("\n") + 1
        assert diagnostic["column"] == len(before) - (before.rfind("\n") + 1) + 1
