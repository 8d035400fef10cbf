"""The sample `safe_eval` host of the user documentation, read from the page
that shows it, so that its tests and `make demo` run the documented code.

The host is the fenced Python block that defines `CheckedFormatter`. It is
looked for in README.md and in every docs/*.md page, wherever it lives.
"""

from __future__ import annotations

from pathlib import Path

from zarvo_core import safe_eval

ROOT = Path(__file__).resolve().parents[2]
HOST_MARKER = "class CheckedFormatter(string.Formatter):"


def python_blocks(text: str) -> list[str]:
    """The bodies of the page's fenced ```python blocks, in order."""
    blocks, current = [], None
    for line in text.splitlines():
        fence = line.strip()
        if current is None:
            if fence.startswith("```python"):
                current = []
        elif fence == "```":
            blocks.append("\n".join(current) + "\n")
            current = None
        else:
            current.append(line)
    return blocks


def documented_host_source() -> tuple[Path, str]:
    """The page that shows the host, and the host's code."""
    pages = [ROOT / "README.md", *sorted((ROOT / "docs").glob("*.md"))]
    for page in pages:
        if not page.is_file():
            continue
        for block in python_blocks(page.read_text(encoding="utf-8")):
            if HOST_MARKER in block:
                return page, block
    raise LookupError(f"no page holds a python block with {HOST_MARKER!r}")


def load_documented_host() -> dict:
    """The host's names, from running its code as the page shows it (after
    the page's `from zarvo_core import safe_eval`)."""
    page, code = documented_host_source()
    names: dict = {"__name__": "documented_host", "safe_eval": safe_eval}
    exec(compile(code, str(page), "exec"), names)
    return names
