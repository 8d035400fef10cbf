"""Catalog answers computed in a subprocess under a given process
environment (ICU's default locale follows LC_ALL / LANG, so each
environment needs a process of its own). Shared by the environment and the
plural-rule tests.

A test's script compiles `request_json(locales, ftl, formats)`: one
catalog per locale, all with the same messages, the first locale the source
(its catalog keeps the `@param` lines, the others drop them); it prints its
answers as one JSON text."""

from __future__ import annotations

import json
import os
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent


def request_json(locales: list[str], ftl: str, formats: dict) -> str:
    translated = "".join(line for line in ftl.splitlines(keepends=True) if not line.startswith("# @param"))
    return json.dumps({
        "schema_version": 1, "active_locales": locales,
        "packages": [{"name": "app", "source_locale": locales[0]}],
        "catalogs": [{"path": locale + ".ftl", "package": "app", "layer": "base", "precedence": 0, "locale": locale,
                      "source": ftl if locale == locales[0] else translated}
                     for locale in locales],
        "formats": formats,
    })


def answers_under(environment: dict[str, str], script: str, *args: str) -> dict:
    """The JSON that `script` prints, run with `args` under `environment`."""
    path = os.pathsep.join([str(HERE), os.environ.get("PYTHONPATH", "")])
    env = dict(os.environ, **environment, PYTHONPATH=path)
    done = subprocess.run([sys.executable, "-c", script, *args], env=env, capture_output=True, text=True,
                          timeout=120, check=False)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)
