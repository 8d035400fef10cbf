"""The stubs checked with mypy and pyright against the installed package.

mypy's stubtest compares the stubs with the module, every submodule reached
by its dotted name as users import it; the package's pure-Python modules
pass `mypy --strict` as they are installed; `usage.py` must pass `mypy --strict`
and pyright's strict mode (no error, no warning: a dotted import finds a
module's source too) and run; every line of `wrong_call.py` that carries an
expected error must be refused with that error, and no other line.
"""

import json
import os
import re
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
# The checks run in a directory of the build tree: nothing there can answer
# `import zarvo_core` but the installed package, and mypy's cache lands there.
WORK = HERE.parents[1] / "build" / "typing"


def run(*arguments: str) -> subprocess.CompletedProcess[str]:
    WORK.mkdir(parents=True, exist_ok=True)
    return subprocess.run([sys.executable, *arguments], cwd=WORK, capture_output=True, text=True, timeout=600)


def mypy(file: str) -> subprocess.CompletedProcess[str]:
    return run("-m", "mypy", "--strict", "--show-error-codes", "--no-pretty", str(HERE / file))


def pyright(directory: Path, files: list[str], **settings: object) -> list[tuple[str, int, str]]:
    """(file name, line, message) of each error and warning of pyright's
    strict mode, with `settings` over it, run in `directory` with this
    interpreter's packages."""
    config = {"typeCheckingMode": "strict", "pythonVersion": "3.10", **settings}
    (directory / "pyrightconfig.json").write_text(json.dumps(config), encoding="utf-8")
    result = subprocess.run([sys.executable, "-m", "pyright", "--outputjson", "--pythonpath", sys.executable, *files],
                            cwd=directory, capture_output=True, text=True, timeout=600,
                            env=dict(os.environ, PYRIGHT_PYTHON_IGNORE_WARNINGS="1"))
    assert result.stdout.startswith("{"), result.stdout + result.stderr
    return [(Path(diagnostic["file"]).name, diagnostic["range"]["start"]["line"] + 1,
             f"{diagnostic['message']} ({diagnostic.get('rule', diagnostic['severity'])})")
            for diagnostic in json.loads(result.stdout)["generalDiagnostics"]
            if diagnostic["severity"] in ("error", "warning")]


def test_stubs_match_the_module():
    result = run("-m", "mypy.stubtest", "zarvo_core")
    assert result.returncode == 0, result.stdout + result.stderr


def test_the_pure_python_modules_pass_strict_mypy():
    modules = ["sandbox", "_isolation", "_lease", "_policy", "_reply_keys", "_server_handle", "_wire", "_worker",
               "_worker_server"]
    checked = run("-m", "mypy", "--strict", "--show-error-codes", "--no-pretty",
                  *(argument for module in modules for argument in ("-p", f"zarvo_core.{module}")))
    assert checked.returncode == 0, checked.stdout + checked.stderr


def test_usage_passes_strict_mypy_and_runs():
    checked = mypy("usage.py")
    assert checked.returncode == 0, checked.stdout + checked.stderr
    ran = run(str(HERE / "usage.py"))
    assert ran.returncode == 0, ran.stdout + ran.stderr


def test_usage_passes_strict_pyright():
    WORK.mkdir(parents=True, exist_ok=True)
    assert pyright(WORK, [str(HERE / "usage.py")]) == []


def test_wrong_calls_are_refused():
    expected = {}
    for number, line in enumerate((HERE / "wrong_call.py").read_text().splitlines(), start=1):
        marker = re.search(r"# E: \[([a-z-]+)\] (.+)$", line)
        if marker:
            expected[number] = (marker[1], marker[2])
    assert expected

    result = mypy("wrong_call.py")
    assert result.returncode == 1, result.stdout + result.stderr
    refused = {}
    for line in result.stdout.splitlines():
        error = re.match(r".*wrong_call\.py:(\d+): error: (.*)  \[([a-z-]+)\]$", line)
        if error:
            refused.setdefault(int(error[1]), []).append((error[3], error[2]))
    assert set(refused) == set(expected), result.stdout
    for number, (code, text) in expected.items():
        assert any(code == got_code and text in message for got_code, message in refused[number]), (
            f"line {number}: expected [{code}] {text!r}, got {refused[number]}")
