"""The Fluent engine beside the Python Fluent packages, in one run.

- Parse throughput on a generated 1 MB catalog (messages with attributes,
  terms, comments of every level, selects with plural keys, calls with named
  arguments, multi-line patterns) beside `fluent.syntax`
  `FluentParser().parse`.
- One plural + NUMBER message beside `fluent.runtime`
  `FluentBundle(use_isolating=False).format_pattern`. Ours runs from C++ with
  a NUMBER on a prepared ICU formatter; the line after it shows where the
  time goes (the ICU format alone, plural selection on the fast and the
  exact path, and the resolver with a NUMBER that does no formatting).
- Loading a compiled artifact of 10,000 messages (every check, parse and
  bundle) beside `fluent.runtime` `FluentResource` + `FluentBundle.add_resource`
  on the same FTL, and a plural + NUMBER message through the loaded bundle
  with the module's own functions (ZARVO_PLURAL and NUMBER by profile).
"""

from __future__ import annotations

import hashlib
import json
import os
import random
import subprocess
import tempfile
from pathlib import Path

from run import best_time, ensure

ROOT = Path(__file__).resolve().parents[1]
BUILD = Path(os.environ.get("ZARVO_BENCH_DIR", ROOT / "build" / "bench"))
TOOL = BUILD / "bench" / "native" / "i18n_fluent" / "i18n_fluent_bench"

WORDS = ("inbox message folder account settings profile upload download share delete archive restore "
         "search filter notify").split()

MESSAGE = """emails = { $n ->
    [one] You have { NUMBER($n) } new email.
   *[other] You have { NUMBER($n) } new emails.
}
"""


def catalog(size: int = 1 << 20) -> str:
    rng = random.Random(2026)
    parts = ["### Generated catalog for the parser benchmark.\n\n"]
    total = len(parts[0])
    n = 0
    while total < size:
        words = " ".join(rng.choice(WORDS) for _ in range(rng.randint(3, 9)))
        kind = n % 6
        if kind == 0:
            entry = f"## Section {n}\n\n# Comment for item-{n}.\nitem-{n} = {words.capitalize()}\n    .title = {words}\n"
        elif kind == 1:
            entry = f"-brand-{n} = Zarvo {words}\n    .gender = neuter\n"
        elif kind == 2:
            entry = (f"count-{n} = {{ $count ->\n    [one] One {words}\n    [few] A few {words}\n"
                     f"   *[other] {{ NUMBER($count, minimumFractionDigits: 2) }} {words}\n}}\n")
        elif kind == 3:
            entry = f"welcome-{n} = Welcome, {{ $user }}! {{ -brand-{n - 2} }} says {words}.\n"
        elif kind == 4:
            entry = f"long-{n} =\n    {words}\n    {words}\n\n    {words} {{ \"literal\" }}\n"
        else:
            entry = f"ref-{n} = {{ item-{n - 5}.title }} and {{ -brand-{n - 4}(case: \"dative\") }}\n"
        parts.append(entry + "\n")
        total += len(entry) + 1
        n += 1
    return "".join(parts)


REGISTRY_KEYS = ["number", "percent", "currency", "date", "time", "datetime", "relative_time", "list", "unit"]


def artifact_of(ftl: str, ids: list[str]) -> str:
    """A compiled artifact with its revisions, as the compiler writes it."""
    dumps = lambda v: json.dumps(v, separators=(",", ":"), ensure_ascii=False)
    sha = lambda t: hashlib.sha256(t.encode("utf-8")).hexdigest()
    formats = {key: {} for key in REGISTRY_KEYS}
    formats["number"] = {"default": {"input": {"notation": "decimal"}}}
    formats_revision = sha(dumps(formats))
    entry = {"owner": "app", "owner_source_locale": "en", "definition_path": "app/en.ftl", "definition_start": 0,
             "definition_end": 1, "definition_line": 1, "definition_column": 1, "bundle_locale": "en",
             "internal_id": "", "contract": {}, "interface": {}, "selected_layer": "app", "selected_path": "app/en.ftl"}
    manifest = {"en": {i: dict(entry, internal_id=i) for i in sorted(ids)}}
    artifacts = {"en": ftl}
    revision = sha(dumps(["0.1.0", artifacts, manifest, [], [], formats, formats_revision]))
    return dumps({"schema_version": 1, "compiler_version": "0.1.0", "revision": revision, "artifacts": artifacts,
                  "manifest": manifest, "source_maps": [],
                  "stats": {"parsed_catalogs": 1, "reused_catalogs": 0, "invalidated_catalogs": 0,
                            "evicted_catalogs": 0, "linked_outputs": len(ids)},
                  "formats": formats, "formats_revision": formats_revision, "diagnostics": []})


COMPILED_MESSAGE = """emails = { ZARVO_PLURAL($n) ->
    [one] You have { NUMBER($n, profile: "default") } new email.
   *[other] You have { NUMBER($n, profile: "default") } new emails.
}
"""


def run(report) -> None:
    if not TOOL.exists():
        print(f"  (skipped: {TOOL} is not built; run `make bench`)")
        return
    try:
        import fluent.runtime  # noqa: F401
        import fluent.syntax  # noqa: F401
    except ImportError:
        ensure("fluent-syntax", "fluent-runtime")
    from fluent.runtime import FluentBundle, FluentResource
    from fluent.syntax import FluentParser

    text = catalog()
    data = text.encode("utf-8")
    with tempfile.NamedTemporaryFile(suffix=".ftl", delete=False) as f:
        f.write(data)
        path = f.name
    try:
        ours = json.loads(subprocess.run([str(TOOL), "parse", path, "10"], capture_output=True, text=True,
                                         check=True).stdout)
    finally:
        os.unlink(path)
    if ours["errors"]:
        raise RuntimeError("the benchmark catalog does not parse cleanly")
    parser = FluentParser()
    peer = best_time(lambda: parser.parse(text), repeat=3)
    report("parse 1 MB catalog", ours["seconds"], "fluent.syntax", peer, bytes_processed=len(data))

    message = json.loads(subprocess.run([str(TOOL), "message", "200000"], capture_output=True, text=True,
                                        check=True).stdout)
    bundle = FluentBundle(["en"], use_isolating=False)
    bundle.add_resource(FluentResource(MESSAGE))
    pattern = bundle.get_message("emails").value
    peer_text, errors = bundle.format_pattern(pattern, {"n": 1234})
    if errors or peer_text != message["text"]:
        print(f"  (peer says {peer_text!r}, errors {errors}; ours {message['text']!r})")
    calls = 20000
    peer_message = best_time(lambda: bundle.format_pattern(pattern, {"n": 1234}), repeat=5, number=calls)
    report("plural + NUMBER message (per call)", message["message_ns"] * 1e-9, "fluent.runtime", peer_message)
    ids = [f"msg-{i}" for i in range(9999)]
    compiled_ftl = "".join(f"{i} = Message {i} for {{ ZARVO_TEXT($user) }} with {{ NUMBER($n, profile: \"default\") }}\n"
                           for i in ids) + COMPILED_MESSAGE
    compiled = artifact_of(compiled_ftl, ids + ["emails"])
    with tempfile.NamedTemporaryFile(suffix=".json", delete=False) as f:
        f.write(compiled.encode("utf-8"))
        path = f.name
    try:
        loaded = json.loads(subprocess.run([str(TOOL), "load", path, "5"], capture_output=True, text=True,
                                           check=True).stdout)
    finally:
        os.unlink(path)
    if not loaded["ok"]:
        raise RuntimeError(f"the benchmark artifact does not load: {loaded['error']}")

    def peer_load():
        peer_bundle = FluentBundle(["en"], use_isolating=False)
        peer_bundle.add_resource(FluentResource(compiled_ftl))

    peer_seconds = best_time(peer_load, repeat=3)
    report("load artifact of 10,000 messages", loaded["seconds"], "fluent.runtime", peer_seconds)
    report("plural + NUMBER through a loaded bundle (per call)", loaded["message_ns"] * 1e-9, "fluent.runtime",
           peer_message)
    print(f"  through the loaded bundle: {loaded['message_ns']:.0f} ns per call ({loaded['text']!r})")
    print(f"  where the time goes (ns per call): ICU format alone {message['icu_format_ns']:.0f}, "
          f"plural fast path {message['plural_fast_ns']:.0f}, plural exact path {message['plural_exact_ns']:.0f}, "
          f"resolver with a non-formatting NUMBER {message['resolver_only_ns']:.0f}")
