"""Compile requests for tests: small projects as JSON texts."""

import json


def catalog(path, source, *, package="app", locale="en", layer="base", precedence=0, level=None):
    spec = {"path": path, "package": package, "layer": layer, "precedence": precedence, "locale": locale,
            "source": source}
    if level is not None:
        spec["missing_param_type"] = level
    return spec


def request(catalogs, *, locales=("en",), packages=None, fallbacks=None, link_units=None, formats=None):
    body = {
        "schema_version": 1,
        "active_locales": list(locales),
        "packages": packages if packages is not None else [{"name": "app", "source_locale": "en"}],
        "catalogs": catalogs,
    }
    if fallbacks is not None:
        body["fallbacks"] = fallbacks
    if link_units is not None:
        body["link_units"] = link_units
    if formats is not None:
        body["formats"] = formats
    return json.dumps(body)
