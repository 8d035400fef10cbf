"""What `make test` and `make demo` do around the tests: the closing summary
counts each runner's outcomes as the runner does, and every target that
builds compiles JOBS files at once."""

from __future__ import annotations

import os
import subprocess
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "scripts"))

from test_counts import ctest_counts, pytest_counts  # noqa: E402


def ctest_line(number: int, total: int, name: str, status: str, seconds: str = "0.01") -> str:
    return f"{number:>4}/{total} Test {'#' + str(number):>5}: {name} {'.' * 20}{status:>11} {seconds:>7} sec"


def ctest_log(statuses: list[str], closing: str) -> str:
    lines = ["Test project /somewhere/build/cp311-cp311-linux_x86_64"]
    for number, status in enumerate(statuses, start=1):
        lines.append(f"          Start {number:>4}: suite.case_{number}")
        lines.append(ctest_line(number, len(statuses), f"suite.case_{number}", status))
    lines += ["", closing, "", "Total Test time (real) = 612.34 sec"]
    return "\n".join(lines) + "\n"


@pytest.mark.parametrize("statuses, closing, expected", [
    # ctest's closing line counts the skip as passed and the timeouts as
    # failures: the summary keeps them apart.
    (["Passed"] * 4 + ["***Skipped"] + ["***Timeout"] * 3, "62% tests passed, 3 tests failed out of 8",
     "4 passed, 3 failed (3 timed out), 1 skipped"),
    (["Passed", "***Failed", "***Exception: SegFault", "***Timeout"], "25% tests passed, 3 tests failed out of 4",
     "1 passed, 3 failed (1 timed out)"),
    (["Passed", "***Not Run (Disabled)", "Passed"], "100% tests passed, 0 tests failed out of 2",
     "2 passed, 0 failed, 1 not run"),
    (["Passed"] * 3, "100% tests passed, 0 tests failed out of 3", "3 passed, 0 failed"),
])
def test_ctest_counts_follow_the_result_lines(statuses, closing, expected):
    assert ctest_counts(ctest_log(statuses, closing)) == expected


def test_ctest_counts_of_a_log_without_result_lines():
    assert ctest_counts("100% tests passed, 0 tests failed out of 7\n") == "7 passed, 0 failed"
    assert ctest_counts("ninja: build stopped\n") is None


@pytest.mark.parametrize("closing, expected", [
    ("3 failed, 120 passed, 4 skipped, 1 xpassed, 2 errors in 12.00s", "120 passed, 3 failed, 4 skipped, 2 errors, 1 xpassed"),
    ("5 passed in 0.10s", "5 passed, 0 failed"),
])
def test_pytest_counts_take_every_outcome_of_the_closing_line(closing, expected):
    assert pytest_counts(f"....\n{closing}\n") == expected


def test_the_summary_prints_the_counts_of_the_logs(tmp_path):
    """scripts/test-summary reads build/logs/ of its own tree: a copy of the
    scripts in a scratch tree reads the logs written there."""
    scripts = tmp_path / "scripts"
    scripts.mkdir()
    for name in ("test-summary", "test_counts.py", "wheel-tag"):
        (scripts / name).write_bytes((ROOT / "scripts" / name).read_bytes())
    logs = tmp_path / "build" / "logs"
    logs.mkdir(parents=True)
    (logs / "cpp.log").write_text(ctest_log(["Passed", "***Skipped", "***Timeout"],
                                            "66% tests passed, 1 tests failed out of 3"))
    (logs / "python.log").write_text("2 failed, 10 passed, 1 skipped in 1.00s\n")
    shown = subprocess.run([sys.executable, str(scripts / "test-summary"), sys.executable], capture_output=True,
                           text=True, timeout=120, check=True).stdout
    assert "C++ tests (ctest)        1 passed, 1 failed (1 timed out), 1 skipped\n" in shown
    assert "Python tests (pytest)    10 passed, 2 failed, 1 skipped\n" in shown
    assert "typing checks (pytest)   not run\n" in shown


@pytest.mark.parametrize("target", ["install", "install-dev", "demo"])
def test_every_building_target_compiles_jobs_files_at_once(target):
    environment = {key: value for key, value in os.environ.items()
                   if key not in ("CMAKE_BUILD_PARALLEL_LEVEL", "MAKEFLAGS", "MAKELEVEL")}
    planned = subprocess.run(["make", "-n", "--no-print-directory", target, "JOBS=5", f"PYTHON={sys.executable}"],
                             cwd=ROOT, capture_output=True, text=True, timeout=120, env=environment, check=True).stdout
    installs = [line for line in planned.splitlines() if "scripts/pip-install" in line]
    assert installs, planned
    assert all(line.startswith("CMAKE_BUILD_PARALLEL_LEVEL=5 ") for line in installs), installs
