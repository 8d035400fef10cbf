"""Finding the interpreters the package supports, and a venv over each, for
scripts/test-interpreters and scripts/build-wheels."""

from __future__ import annotations

import os
import shutil
import subprocess
from pathlib import Path


def find_python(version: str) -> Path | None:
    """The newest pyenv CPython VERSION.x, else pythonVERSION on PATH."""
    pyenv_root = Path(os.environ.get("PYENV_ROOT", Path.home() / ".pyenv"))
    candidates = sorted(
        (pyenv_root / "versions").glob(f"{version}.*/bin/python{version}"),
        key=lambda path: tuple(int(part) for part in path.parents[1].name.split(".") if part.isdigit()),
    )
    if candidates:
        return candidates[-1]
    found = shutil.which(f"python{version}")
    return Path(found) if found else None


def interpreter_version(python: Path, minor_only: bool = False) -> str:
    """The version of the interpreter PYTHON: 3.12.1, or 3.12 with MINOR_ONLY."""
    fields = "sys.version_info[:2]" if minor_only else "sys.version_info[:3]"
    code = f"import sys; print('.'.join(map(str, {fields})))"
    return subprocess.run([str(python), "-c", code], capture_output=True, text=True, check=True).stdout.strip()


def venv_for(python: Path, directory: Path, fresh: bool = False, system_site_packages: bool = True) -> Path:
    """The python of a venv in DIRECTORY over PYTHON, made when missing (or
    always with FRESH). It sees the interpreter's own site-packages unless
    SYSTEM_SITE_PACKAGES is false."""
    venv_python = directory / "bin" / "python"
    if fresh and directory.exists():
        shutil.rmtree(directory)
    if not venv_python.exists():
        options = ["--system-site-packages"] if system_site_packages else []
        subprocess.run([str(python), "-m", "venv", *options, str(directory)], check=True)
    return venv_python
