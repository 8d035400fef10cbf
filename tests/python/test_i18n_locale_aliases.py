"""An alias locale id (a deprecated, macro-language, grandfathered or
variant code) formats and reads as its canonical form, the one
`canonicalize_locale` gives, in every format and parse call: ICU looks its
data up by the name as given and holds none for most aliases, so `cmn` would
write root's dates where `zh` writes Chinese ones, and `en-UK` American
ones where `en-GB` writes British. Messages stay keyed by the exact
compiled locale."""

import json

import pytest

from i18n_locale_runs import EVERY_KIND_FORMATS, every_answer, request_json
from zarvo_core import i18n

# Each alias with the canonical form it stands for.
ALIASES = {
    "cmn": "zh", "zsm": "ms", "swh": "sw", "pes": "fa", "prs": "fa-AF", "arb": "ar", "kmr": "ku", "lvs": "lv",
    "ekk": "et", "ji": "yi", "jw": "jv", "zh-guoyu": "zh", "ger": "de", "fre": "fr", "en-UK": "en-GB",
    "hy-arevmda": "hyw", "de-DD": "de-DE", "en-u-ca-islamicc": "en-u-ca-islamic-civil",
}


@pytest.fixture(scope="module")
def catalog():
    return i18n.CatalogCompiler().compile(request_json(["en"], "hello = Hi\n", EVERY_KIND_FORMATS))


@pytest.mark.parametrize("alias, canonical", ALIASES.items())
def test_an_alias_answers_as_its_canonical_form(catalog, alias, canonical):
    assert i18n.canonicalize_locale(alias) == canonical
    assert every_answer(catalog, alias) == every_answer(catalog, canonical)
    # A new text whose formatting part was seen takes the key remembered
    # for that part: the alias's canonical form, not the alias itself.
    assert every_answer(catalog, alias + "-x-again") == every_answer(catalog, canonical)


# The tags BCP 47 keeps from before its grammar, and extended language
# subtags, read as ICU canonicalises them.
@pytest.mark.parametrize("legacy, canonical", [
    ("i-klingon", "tlh"), ("zh-min-nan", "nan"), ("en-GB-oed", "en-GB-oxendict"), ("no-bok", "nb"),
    ("no-nyn", "nn"), ("zh-cmn-Hans", "zh-Hans"), ("i-navajo", "nv"), ("sgn-BE-FR", "sfb"), ("ZH_min_NAN", "nan"),
])
def test_legacy_tags_answer_as_their_canonical_form(catalog, legacy, canonical):
    assert i18n.canonicalize_locale(legacy) == canonical
    assert every_answer(catalog, legacy) == every_answer(catalog, canonical)


def test_an_alias_keeps_the_data_of_its_canonical_form(catalog):
    assert catalog.format_date("en-UK", "day", 2024, 7, 10) == catalog.format_date("en-GB", "day", 2024, 7, 10) \
        == "10 Jul 2024"
    assert catalog.format_date("cmn", "day", 2024, 7, 10) == "2024\u5e747\u670810\u65e5"
    # "ar" writes ASCII digits from ICU 76 on: the ones asked for are the same.
    assert catalog.format_number("arb", "plain", "1234.5") == catalog.format_number("ar", "plain", "1234.5")
    assert catalog.format_number("arb-u-nu-arab", "plain", "1234.5") == "\u0661\u066c\u0662\u0663\u0664\u066b\u0665"
    typed = json.loads(catalog.parse_date_json("cmn", "day", "2024\u5e747\u670810\u65e5"))
    assert typed["value"] == {"year": 2024, "month": 7, "day": 10}
    # Messages find their locale by its exact text.
    with pytest.raises(i18n.I18nCompileError) as caught:
        catalog.format("en-UK", "hello")
    assert caught.value.code == "I18N_OUTPUT_MISSING"
