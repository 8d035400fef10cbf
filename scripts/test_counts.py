"""The counts in a pytest run's closing line, as the summaries print them."""

from __future__ import annotations

import re


def pytest_counts(text: str) -> str | None:
    lines = [line for line in text.splitlines() if re.search(r"\d+ (passed|failed|error)", line)]
    if not lines:
        return None
    counts = dict((word, int(number)) for number, word in re.findall(r"(\d+) (\w+)", lines[-1]))
    parts = [f"{counts.get('passed', 0)} passed", f"{counts.get('failed', 0)} failed"]
    parts += [f"{counts[word]} {word}" for word in ("skipped", "errors", "error", "xfailed") if counts.get(word)]
    return ", ".join(parts)
