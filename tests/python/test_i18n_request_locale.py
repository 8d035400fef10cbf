"""`i18n.request_locale`: the active locale that serves a browser's
Accept-Language header, read leniently and matched by ICU's locale matcher
with CLDR's likely subtags and parent locales."""

import pytest

from zarvo_core import i18n


@pytest.mark.parametrize("header, active, expected", [
    # Likely scripts: Taiwan, Hong Kong and Macao read Traditional Chinese.
    ("zh-TW,zh;q=0.9,en;q=0.8", ["en", "zh", "zh-Hant"], "zh-Hant"),
    ("zh-HK", ["en", "zh", "zh-Hant"], "zh-Hant"),
    ("zh-MO", ["en", "zh", "zh-Hant"], "zh-Hant"),
    ("zh-TW", ["en", "zh-Hant"], "zh-Hant"),
    ("zh-CN", ["en", "zh", "zh-Hant"], "zh"),
    # Parent locales and macro-languages.
    ("es-MX,es;q=0.9", ["en", "es", "es-419"], "es-419"),
    ("es-ES", ["en", "es", "es-419"], "es"),
    ("pt-AO", ["en", "pt", "pt-PT"], "pt-PT"),
    ("no", ["en", "nb"], "nb"),
    # Weights in either case; other parameters ignored, before or after.
    ("en-US;Q=0.1, de", ["en", "de"], "de"),
    ("en;q=0.5;x=1, de;q=0.4", ["en", "de"], "en"),
    ("de;level=1;q=0.5, en;q=0.6", ["en", "de"], "en"),
    ("de ; q = 0.5 , en ; q = 0.4", ["en", "de"], "de"),
    # Malformed entries, wildcards and weight 0 are skipped.
    ("x;q=abc, de", ["en", "de"], "de"),
    ("de;q=1.5, fr;q=2, en;q=0.1", ["de", "en", "fr"], "en"),
    ("*, 1x, de;q=0", ["en", "de"], "en"),
    ("", ["en"], "en"),
    (",,;;, ;q=1", ["en"], "en"),
    # Another language is no match; the active id is returned as given.
    ("fr-CH, de;q=0.7", ["en", "de"], "de"),
    ("ja", ["en", "de"], "en"),
    ("en_us", ["en_US", "de"], "en_US"),
])
def test_the_active_locale_that_serves_a_header(header, active, expected):
    assert i18n.request_locale(header, active, "en") == expected


def test_nothing_active_gives_the_default_and_arguments_are_checked():
    assert i18n.request_locale("de", [], "xx") == "xx"
    assert i18n.request_locale(accept_language="de", active=("de-CH", "de"), default="en") == "de"
    with pytest.raises(TypeError):
        i18n.request_locale("de", "de", "en")
