"""Compile requests that grow one dimension of a catalog project at a time:
reference chains and diamonds (of messages, attributes, terms and exports
across packages), one message with many variables or attributes, and fallback
chains, diamonds and long lists over locales that translate nothing. Each
builder takes the size n and returns the request's JSON text. Used by the
growth test and by `bench/bench_hostile_catalogs.py`."""

from __future__ import annotations

import json


def request(catalogs: list[tuple[str, str, str, str]], active: list[str] | None = None,
            packages: list[dict] | None = None, fallbacks: dict | None = None) -> str:
    body = {"schema_version": 1, "active_locales": active or ["en"],
            "packages": packages or [{"name": "app", "source_locale": "en"}],
            "catalogs": [{"path": path, "package": package, "layer": "base", "precedence": 0, "locale": locale,
                          "source": source, "missing_param_type": "warning"}
                         for path, package, locale, source in catalogs]}
    if fallbacks:
        body["fallbacks"] = fallbacks
    return json.dumps(body)


def one_catalog(source: str, **options) -> str:
    return request([("app/en.ftl", "app", "en", source)], **options)


def message_chain(n: int) -> str:
    return one_catalog("".join(f"m{i} = {{ m{i + 1} }}\n" for i in range(n)) + f"m{n} = end\n")


def slot_chain(n: int) -> str:
    """The last message places the Slot $s; every message needs it through
    the next one, so each one's Slot is counted along the chain."""
    return one_catalog("".join(f"m{i} = x {{ m{i + 1} }}\n" for i in range(n)) + f"# @param {{Slot}} $s\nm{n} = {{ $s }}\n")


def message_diamond(n: int) -> str:
    return one_catalog("".join(f"m{i} = {{ m{i + 1} }}{{ m{i + 2} }}\n" for i in range(n)) + f"m{n} = a\nm{n + 1} = b\n")


def attribute_chain(n: int) -> str:
    return one_catalog("m = x\n" + "".join(f"    .a{i} = {{ m.a{i + 1} }}\n" for i in range(n)) + f"    .a{n} = end\n")


def term_chain(n: int) -> str:
    """A chain of private terms, placed at its start by n messages."""
    return one_catalog("".join(f"-t{i} = {{ -t{i + 1} }}\nk{i} = {{ -t0 }}\n" for i in range(n)) + f"-t{n} = end\n")


def export_chain(n: int) -> str:
    """One package per message, each exporting it; each references the next."""
    packages = [{"name": f"p{i}", "source_locale": "en", "exports": [f"m{i}"]} for i in range(n + 1)]
    catalogs = [(f"p{i}/en.ftl", f"p{i}", "en", f"m{i} = {{ m{i + 1} }}\n" if i < n else f"m{i} = end\n")
                for i in range(n + 1)]
    return request(catalogs, packages=packages)


def translated_chain(n: int) -> str:
    """A chain translated in fr but for its last message: fr falls back to en."""
    en = "".join(f"m{i} = {{ m{i + 1} }}\n" for i in range(n)) + f"m{n} = end\n"
    fr = "".join(f"m{i} = fr {{ m{i + 1} }}\n" for i in range(n))
    return request([("app/en.ftl", "app", "en", en), ("app/fr.ftl", "app", "fr", fr)], active=["en", "fr"],
                   fallbacks={"fr": ["en"]})


def shared_variable_fan(n: int) -> str:
    """One message referencing n messages that all declare and use $x."""
    return one_catalog("".join(f"# @param {{str}} $x\nm{i} = {{ $x }}\n" for i in range(n))
                       + "k = " + "".join(f"{{ m{i} }}" for i in range(n)) + "\n")


def undeclared_variables(n: int) -> str:
    return one_catalog("m = " + "".join(f"{{ $a{i} }}" for i in range(n)) + "\n")


def variable_per_attribute(n: int) -> str:
    return one_catalog("m = x\n" + "".join(f"    .a{i} = {{ $a{i} }}\n" for i in range(n)))


def attributes(n: int) -> str:
    return one_catalog("m = x\n" + "".join(f"    .a{i} = y\n" for i in range(n)))


def attribute_references(n: int) -> str:
    return one_catalog("m = x\n" + "".join(f"    .a{i} = y\n" for i in range(n))
                       + "k = " + "".join(f"{{ m.a{i} }}" for i in range(n)) + "\n")


def _fallbacks(n: int, width: int) -> str:
    """n active locales, each falling back to the next `width` ones and the
    last ones to en; 50 messages, defined in en only."""
    locales = [f"en-x-l{i}" for i in range(n)]
    fallbacks = {}
    for i, locale in enumerate(locales):
        listed = locales[i + 1:i + 1 + width]
        fallbacks[locale] = listed + (["en"] if len(listed) < width else [])
    source = "".join(f"g{j} = hello {j}\n" for j in range(50))
    return request([("app/en.ftl", "app", "en", source)], active=locales + ["en"], fallbacks=fallbacks)


def fallback_chain(n: int) -> str:
    return _fallbacks(n, 1)


def fallback_diamond(n: int) -> str:
    return _fallbacks(n, 2)


def fallback_lists(n: int) -> str:
    return _fallbacks(n, 50)


# Shape name -> (builder, a size at which a compile takes some milliseconds).
SHAPES = {
    "message chain": (message_chain, 1000),
    "Slot chain": (slot_chain, 1000),
    "message diamond": (message_diamond, 1000),
    "attribute chain": (attribute_chain, 1000),
    "term chain": (term_chain, 1000),
    "export chain": (export_chain, 500),
    "translated chain": (translated_chain, 1000),
    "shared variable fan": (shared_variable_fan, 1000),
    "undeclared variables": (undeclared_variables, 2000),
    "variable per attribute": (variable_per_attribute, 2000),
    "attributes": (attributes, 2000),
    "attribute references": (attribute_references, 2000),
    "fallback chain": (fallback_chain, 50),
    "fallback diamond": (fallback_diamond, 50),
    "fallback lists": (fallback_lists, 50),
}
