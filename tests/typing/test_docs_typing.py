"""The docs' own code type-checked against the stubs.

Each page of README.md and docs/ with Python blocks is written out as one
module, its blocks in page order (a doctest's `>>>` sources without their
output; a `file=` block as the module it names), as the page's examples run
them. Every block must pass `mypy --strict` and pyright's strict mode but
those whose fence says `python host`: a page's sample host runtime, untyped
as written, and the examples that drive it, which only give the others
their names. A REPL session rebinds names, imports a module again and shows
bare expressions, so mypy allows a redefinition and pyright a repeated
import and an expression statement. An example that shows a call the stubs
refuse says so with a `# type: ignore[code]` comment.
"""

from __future__ import annotations

import doctest
import re
import shutil
import subprocess
import sys
from pathlib import Path
from typing import NamedTuple

import pytest

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "python"))
from test_docs_examples import PAGES, python_blocks, split_block  # noqa: E402  (the pages as the runner reads them)
from test_typing import pyright  # noqa: E402

WORK = HERE.parents[1] / "build" / "typing" / "docs"


class Line(NamedTuple):
    page: str
    block_line: int  # the page line of the block it comes from
    checked: bool


def block_code(text: str) -> str:
    plain, tests, _ = split_block(text)
    return plain + "".join(example.source for example in doctest.DocTestParser().get_examples(tests))


def write_pages() -> dict[str, list[Line]]:
    """Writes each page's module (and its `file=` modules) into WORK; returns
    each written file's lines, by file name."""
    shutil.rmtree(WORK, ignore_errors=True)
    WORK.mkdir(parents=True)
    files: dict[str, list[Line]] = {}
    for page in PAGES:
        blocks = python_blocks(page.read_text(encoding="utf-8"))
        if not blocks:
            continue
        module = "page_" + re.sub(r"\W", "_", page.stem) + ".py"
        text, lines = "", []
        for block in blocks:
            code = block.text if block.file else block_code(block.text)
            line = Line(page.name, block.line, "host" not in block.info.split())
            if block.file:
                (WORK / block.file).write_text(code, encoding="utf-8")
                files[block.file] = [line] * code.count("\n")
                continue
            text += code
            lines += [line] * code.count("\n")
        (WORK / module).write_text(text, encoding="utf-8")
        files[module] = lines
    return files


@pytest.fixture(scope="module")
def pages() -> dict[str, list[Line]]:
    return write_pages()


def reported(files: dict[str, list[Line]], errors: list[tuple[str, int, str]]) -> list[str]:
    """The errors on the lines of checked blocks, each with its page place."""
    found = []
    for file, number, message in errors:
        line = files[file][number - 1]
        if line.checked:
            found.append(f"{line.page} (block at line {line.block_line}): {message}")
    return found


def test_every_kind_of_use_is_checked(pages):
    """The selection finds the blocks that use the tree, the errors and the
    transforms, on the pages that show them."""
    checked = {line.page for lines in pages.values() for line in lines if line.checked}
    assert {"README.md", "templates.md", "template-formatting.md", "html-transform.md", "i18n.md",
            "safe-eval.md"} <= checked


def test_every_block_but_a_sample_host_is_checked(pages):
    """A block is checked whatever it uses: a catalog request, a sandbox
    host's own class, a function a fork runs; only `python host` blocks are
    left out."""
    for page in PAGES:
        for block in python_blocks(page.read_text(encoding="utf-8")):
            module = block.file or "page_" + re.sub(r"\W", "_", page.stem) + ".py"
            marks = {line.checked for line in pages[module] if line.block_line == block.line}
            assert marks <= {"host" not in block.info.split()}, f"{page.name}: block at line {block.line}"


def mypy_errors(files: list[str], *options: str) -> list[tuple[str, int, str]]:
    result = subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", *options, "--show-error-codes", "--no-pretty",
         "--no-error-summary", "--cache-dir", str(WORK.parent / ".mypy_cache_docs"), *files],
        cwd=WORK, capture_output=True, text=True, timeout=600)
    errors = []
    for line in result.stdout.splitlines():
        error = re.match(r"([\w.]+):(\d+): error: (.*)$", line)
        if error:
            errors.append((error[1], int(error[2]), error[3]))
    assert result.returncode in (0, 1) and (result.returncode == 0) == (not errors), result.stdout + result.stderr
    return errors


def test_the_docs_code_passes_strict_mypy(pages):
    found = reported(pages, mypy_errors(sorted(pages), "--allow-redefinition"))
    assert not found, "\n".join(found)


def test_the_formatting_page_passes_strict_mypy_as_one_module(pages):
    # Its examples run together with one setup and give no name two types.
    found = reported(pages, mypy_errors(["page_template_formatting.py"]))
    assert not found, "\n".join(found)


def test_the_docs_code_passes_strict_pyright(pages):
    # A session shows a value by naming it, unpacks a tuple into a name per
    # field whether it reads them all or not, and imports what it needs again
    # further down a page.
    errors = pyright(WORK, sorted(pages), reportUnusedExpression=False, reportUnusedVariable=False,
                     reportDuplicateImport=False)
    found = reported(pages, errors)
    assert not found, "\n".join(found)


def test_a_misused_tree_in_a_page_is_refused(tmp_path):
    """The check sees through a page: a block that reads a field the tree
    does not have is selected and refused."""
    bad = block_code(">>> page = template_parser.parse_template('<p>x</p>')\n"
                     ">>> page.elements[0]._0.no_such_field\n")
    file = tmp_path / "page_bad.py"
    file.write_text("from zarvo_core import template_parser\n" + bad, encoding="utf-8")
    result = subprocess.run([sys.executable, "-m", "mypy", "--strict", "--no-pretty", "--cache-dir",
                             str(WORK.parent / ".mypy_cache_docs"), str(file)],
                            cwd=tmp_path, capture_output=True, text=True, timeout=600)
    assert result.returncode == 1 and "page_bad.py:4: error:" in result.stdout, result.stdout
    assert "no_such_field" in result.stdout, result.stdout
