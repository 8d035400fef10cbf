"""`zarvo_core.__version__` is the version pyproject.toml states, the one
the installed distribution carries."""

import re
from importlib.metadata import version
from pathlib import Path

import zarvo_core

PYPROJECT = Path(__file__).resolve().parents[2] / "pyproject.toml"


def test_version_is_the_one_pyproject_states():
    project = PYPROJECT.read_text(encoding="utf-8").split("[project]", 1)[1].split("\n[", 1)[0]
    stated = re.findall(r'^version = "([^"]+)"$', project, re.M)
    assert stated and zarvo_core.__version__ == stated[0] == version("zarvo-core")
