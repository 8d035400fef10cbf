"""The counts of a test run as its runner reports them, for the summaries of
`make test` and `make test-interpreters`.

ctest: one result line per test ("  3/10 Test  #3: name ....   Passed
0.01 sec", "***Skipped", "***Timeout", "***Failed", "***Exception: …",
"***Not Run …"). Its closing line ("99% tests passed, 3 tests failed out of
10") counts a skipped test as passed and a timed-out one as failed, so the
counts come from the result lines: passed, failed (timed-out ones among
them, as ctest counts them), skipped and not run.

pytest: the counts of its closing line.
"""

from __future__ import annotations

import re

CTEST_RESULT = re.compile(r"^\s*(\d+)/(\d+) Test\s+#\d+: (.*?)\s+\.*\s*(Passed|\*\*\*.+?|Not Run.*?)\s+[\d.]+ sec\s*$")
CTEST_CLOSING = re.compile(r"\d+% tests passed(?:, (\d+) tests? failed)? out of (\d+)")


def ctest_outcome(status: str) -> str:
    """'passed', 'skipped', 'timed out', 'not run' or 'failed' for the status
    word of one ctest result line."""
    if status == "Passed":
        return "passed"
    if status.startswith("***Skipped"):
        return "skipped"
    if status.startswith("***Timeout"):
        return "timed out"
    if "Not Run" in status:
        return "not run"
    return "failed"


def ctest_counts(text: str) -> str | None:
    counts = {"passed": 0, "failed": 0, "timed out": 0, "skipped": 0, "not run": 0}
    for line in text.splitlines():
        result = CTEST_RESULT.match(line)
        if result:
            counts[ctest_outcome(result[4])] += 1
    total = sum(counts.values())
    if total == 0:
        closing = CTEST_CLOSING.findall(text)
        if not closing:
            return None
        failed, out_of = (int(number or 0) for number in closing[-1])
        return f"{out_of - failed} passed, {failed} failed"
    failed = counts["failed"] + counts["timed out"]
    parts = [f"{counts['passed']} passed", f"{failed} failed"]
    if counts["timed out"]:
        parts[-1] += f" ({counts['timed out']} timed out)"
    parts += [f"{counts[word]} {word}" for word in ("skipped", "not run") if counts[word]]
    return ", ".join(parts)


def pytest_counts(text: str) -> str | None:
    lines = [line for line in text.splitlines() if re.search(r"\d+ (passed|failed|error)", line)]
    if not lines:
        return None
    counts = dict((word, int(number)) for number, word in re.findall(r"(\d+) (\w+)", lines[-1]))
    parts = [f"{counts.get('passed', 0)} passed", f"{counts.get('failed', 0)} failed"]
    parts += [f"{counts[word]} {word}" for word in ("skipped", "errors", "error", "xfailed", "xpassed")
              if counts.get(word)]
    return ", ".join(parts)
