"""The CPython headers a portable build compiles against, per Python version
and target, assembled in the cache.

The headers are the interpreter's own (its include directory), so each
version's API is exactly that version's. The one platform header,
`pyconfig.h`, is the interpreter's for the build machine's target. For
aarch64 it is the same file with the four lines that differ between the two
machines changed (AARCH64_PYCONFIG): Debian's x86_64 pyconfig.h of Python
3.11 with these four changes is byte for byte Debian's aarch64 one, since
every type size and alignment and every glibc feature that configure finds
is the same on the two LP64 glibc targets; pyenv's 3.10, 3.12 and 3.13 have
the same four lines with the same x86_64 values. Lines that only the
interpreter's own build reads (how it was configured) are left as they are.
"""

from __future__ import annotations

import re
import shutil
import subprocess
import sys
from pathlib import Path

from config import NATIVE_ARCH, Target, cache_dir

# name -> its aarch64 value (None: undefined there).
AARCH64_PYCONFIG: dict[str, str | None] = {
    # Inline assembly for the x87 and x86-64 FPU control words.
    "HAVE_GCC_ASM_FOR_X64": None,
    "HAVE_GCC_ASM_FOR_X87": None,
    # wchar_t is an unsigned 32-bit type on aarch64 (signed on x86_64).
    "HAVE_USABLE_WCHAR_T": "1",
    # CPython's support tier for aarch64-linux-gnu (x86_64's is 1).
    "PY_SUPPORT_TIER": "2",
}


def interpreter_paths(python: Path) -> tuple[str, Path, Path]:
    code = ("import sys, sysconfig; print('.'.join(map(str, sys.version_info[:3]))); "
            "print(sysconfig.get_paths()['include']); print(sysconfig.get_config_h_filename())")
    version, include, pyconfig = subprocess.run([str(python), "-c", code], capture_output=True, text=True,
                                                check=True).stdout.split()
    return version, Path(include), Path(pyconfig)


def adapted_pyconfig(text: str, target: Target) -> str:
    if target.arch == NATIVE_ARCH:
        return text
    if target.arch != "aarch64":
        sys.exit(f"portable build: no pyconfig.h edits known for {target.arch}")
    for name, value in AARCH64_PYCONFIG.items():
        pattern = re.compile(rf"^(#define {name}\b.*|/\* #undef {name} \*/)$", re.MULTILINE)
        replacement = f"/* #undef {name} */" if value is None else f"#define {name} {value}"
        # A macro that this version's file lacks (3.10 has no support tier)
        # stays out.
        text = pattern.sub(replacement, text)
    return text


def headers_for(python: Path, target: Target) -> Path:
    """The include directory for PYTHON's version on TARGET (made when
    missing or stale)."""
    version, include, pyconfig = interpreter_paths(python)
    text = pyconfig.read_text()
    if "#define SIZEOF_VOID_P" not in text:
        sys.exit(f"portable build: {pyconfig} is not a configured pyconfig.h (a per-machine wrapper?)")
    directory = cache_dir() / "python-headers" / f"{version}-{target.arch}" / include.name
    wanted = adapted_pyconfig(text, target)
    if not (directory / "pyconfig.h").exists() or (directory / "pyconfig.h").read_text() != wanted:
        shutil.rmtree(directory, ignore_errors=True)
        shutil.copytree(include, directory)
        (directory / "pyconfig.h").write_text(wanted)
    return directory
