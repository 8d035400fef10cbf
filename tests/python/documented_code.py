"""Code that the user documentation shows, run as the page shows it, so that
tests use the documented code itself: the template runtime of
docs/templates.md.

A page's Python blocks run in order in one namespace; only their plain code
(the lines before a block's first `>>>` prompt) runs here: the examples are
the docs-examples test's business.
"""

from __future__ import annotations

import sys
import types
from pathlib import Path

from test_docs_examples import python_blocks, split_block

ROOT = Path(__file__).resolve().parents[2]


def page_namespace(page: str) -> dict:
    """The names that the plain code of `docs/<page>` defines. The page runs
    as a module of its own, registered in sys.modules as the docs-examples
    test does, so that the classes it defines find their module."""
    path = ROOT / "docs" / page
    module = types.ModuleType("documented_" + path.stem.replace("-", "_"))
    sys.modules[module.__name__] = module
    for block in python_blocks(path.read_text(encoding="utf-8")):
        plain, _examples, _lines = split_block(block.text)
        if plain.strip():
            exec(compile(plain, f"{path.name}:{block.line}", "exec"), module.__dict__)
    return module.__dict__
