"""A compiled catalog for the i18n benchmarks: one English message and the
given format registry, through `CatalogCompiler.compile`."""

from __future__ import annotations

import json


def compile_catalog(formats: dict):
    from zarvo_core import i18n

    request = {
        "schema_version": 1,
        "active_locales": ["en"],
        "packages": [{"name": "app", "source_locale": "en"}],
        "catalogs": [{"path": "app/en.ftl", "package": "app", "layer": "base", "precedence": 0, "locale": "en",
                      "source": "hello = Hi\n"}],
        "formats": formats,
    }
    return i18n.CatalogCompiler().compile(json.dumps(request))
