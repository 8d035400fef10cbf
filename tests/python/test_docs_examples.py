"""Every Python block of README.md and docs/*.md, run against the installed
package with its stated output compared.

A page's Python blocks run in order in one namespace: the first block is the
page's setup (imports and shared definitions), and the later ones build on
it. A block whose info string names a file (```python file=name.py```) is a
module the page shows: it is written to a directory on `sys.path` while the
page runs, where other processes started meanwhile find it too, and the page
imports it. A block whose info string says `host` (```python host```) runs
like any other; the typing test reads it for its names only. Each block is
read as a doctest: `>>>` lines run, and the lines after
them up to a blank line or the next prompt are the output they must print;
an example meant to fail states the traceback header and the exception
with its message, which must match exactly. Lines outside any example (the
setup's definitions, a sample host) run as plain code first. No option
loosens the comparison except `...` standing for a run of text, where a
block says so with `# doctest: +ELLIPSIS`.
"""

from __future__ import annotations

import doctest
import re
import sys
import tempfile
import types
from pathlib import Path
from typing import NamedTuple

import pytest

ROOT = Path(__file__).resolve().parents[2]
PAGES = [ROOT / "README.md", *sorted((ROOT / "docs").glob("*.md"))]

FENCE = re.compile(r"^(?P<indent> *)(?P<fence>```+|~~~+)(?P<info>[^\n`]*)$")


class Block(NamedTuple):
    line: int      # 1-based line of the block's first code line
    text: str
    file: str | None = None  # the module file the block is, if it is one
    info: str = ""  # the fence's info string after the language


def python_blocks(markdown: str) -> list[Block]:
    """The fenced blocks whose info string starts with `python` (or `pycon`),
    in page order."""
    blocks = []
    lines = markdown.split("\n")
    index = 0
    while index < len(lines):
        opening = FENCE.match(lines[index])
        if not opening:
            index += 1
            continue
        fence, indent = opening["fence"], len(opening["indent"])
        language = opening["info"].strip().split(" ")[0] if opening["info"].strip() else ""
        body, start = [], index + 1
        index += 1
        while index < len(lines) and not re.match(rf"^ {{0,{indent + 3}}}{re.escape(fence[0]) * len(fence)}+\s*$",
                                                   lines[index]):
            line = lines[index]
            body.append(line[indent:] if line[:indent].strip() == "" else line)
            index += 1
        index += 1
        if language in ("python", "pycon"):
            file = re.search(r"\bfile=(\w+\.py)\b", opening["info"])
            blocks.append(Block(start + 1, "\n".join(body) + "\n", file[1] if file else None,
                                opening["info"].strip().partition(" ")[2]))
    return blocks


def split_block(text: str) -> tuple[str, str, int]:
    """A block's plain code (lines before its first prompt), its doctest
    part (from the first prompt on) and the number of plain lines."""
    lines = text.split("\n")
    for number, line in enumerate(lines):
        if line.lstrip().startswith(">>>"):
            return "\n".join(lines[:number]) + "\n", "\n".join(lines[number:]), number
    return text, "", len(lines)


class Failure(NamedTuple):
    line: int
    report: str


def run_page(path: Path, markdown: str) -> tuple[int, list[Failure]]:
    """Runs a page's blocks in order in one namespace; returns the number of
    examples run and the failures, each with its page line."""
    # A module of its own, so that classes defined on the page (dataclasses
    # among them) find their module.
    module = types.ModuleType("docs_" + re.sub(r"\W", "_", path.stem))
    sys.modules[module.__name__] = module
    files = [block for block in python_blocks(markdown) if block.file]
    with tempfile.TemporaryDirectory() as directory:
        for block in files:
            Path(directory, block.file).write_text(block.text, encoding="utf-8")
        sys.path.insert(0, directory)
        try:
            return _run_blocks(path, markdown, module.__dict__)
        finally:
            sys.path.remove(directory)
            del sys.modules[module.__name__]
            for block in files:
                sys.modules.pop(block.file.removesuffix(".py"), None)


def _run_blocks(path: Path, markdown: str, namespace: dict) -> tuple[int, list[Failure]]:
    parser = doctest.DocTestParser()
    failures: list[Failure] = []
    examples = 0
    for block in python_blocks(markdown):
        if block.file:
            continue  # a module, imported by the blocks that use it
        plain, tests, plain_lines = split_block(block.text)
        if plain.strip():
            try:
                exec(compile(plain, f"{path.name}:{block.line}", "exec"), namespace)
            except BaseException as error:  # a setup that fails stops the page
                failures.append(Failure(block.line, f"{type(error).__name__}: {error}"))
                return examples, failures
            examples += 1
        if not tests:
            continue
        test = parser.get_doctest(tests, namespace, f"{path.name}:{block.line}", str(path),
                                  block.line + plain_lines - 1)
        output: list[str] = []
        runner = doctest.DocTestRunner(verbose=False)
        result = runner.run(test, out=output.append, clear_globs=False)
        namespace.update(test.globs)  # the doctest ran on a copy; later blocks see its names
        examples += result.attempted
        if result.failed:
            failures.append(Failure(block.line, "".join(output)))
    return examples, failures


@pytest.mark.parametrize("page", PAGES, ids=lambda page: str(page.relative_to(ROOT)))
def test_page_examples(page):
    examples, failures = run_page(page, page.read_text(encoding="utf-8"))
    assert not failures, "\n".join(f"{page.name} block at line {f.line}:\n{f.report}" for f in failures)
    assert examples or not python_blocks(page.read_text(encoding="utf-8"))


def test_every_page_opens_with_its_setup_block():
    """The first Python block of a page defines what the later ones share:
    it runs as plain code and states no output."""
    for page in PAGES:
        blocks = python_blocks(page.read_text(encoding="utf-8"))
        if blocks:
            plain, tests, _ = split_block(blocks[0].text)
            assert plain.strip() and not tests, f"{page.name}: the first Python block is not a setup block"


WRONG = '''# Page

```python
import json
```

Text between.

```python
>>> json.dumps([1])
'[1]'
>>> json.dumps([2])
'[3]'
>>> json.loads("{")
Traceback (most recent call last):
json.decoder.JSONDecodeError: Expecting property name enclosed in double quotes: line 1 column 2 (char 1)
>>> int("x")
Traceback (most recent call last):
ValueError: invalid literal for int() with base 10: 'y'
```

```sh
this is not python
```

    ```python
    >>> 1 + 1
    2
    ```
'''


def test_runner_catches_wrong_output_and_wrong_messages():
    examples, failures = run_page(Path("wrong.md"), WRONG)
    assert examples == 6
    assert [failure.line for failure in failures] == [10]
    report = failures[0].report
    assert "line 12" in report and "'[3]'" in report and "'[2]'" in report
    assert "invalid literal for int() with base 10: 'y'" in report
    assert "Expecting property name" not in report  # that one matched


def test_runner_stops_a_page_at_a_failing_plain_block():
    examples, failures = run_page(Path("broken.md"), "```python\nimport no_such_module_here\n```\n"
                                                     "```python\n>>> 1\n2\n```\n")
    assert examples == 0
    assert failures == [Failure(2, "ModuleNotFoundError: No module named 'no_such_module_here'")]
