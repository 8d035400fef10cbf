"""The compilers of the portable builds: small wrapper scripts around the zig
binary of the `ziglang` PyPI package (clang, lld and libc++, with glibc stubs
of the target's oldest version), and a CMake toolchain file over them.

Every target gets `cc`, `c++`, `ar` and `ranlib` in its own directory of the
cache; `c++` links libc++, libc++abi and libunwind statically, as zig always
does. zig keeps what it compiles once (libc++, the glibc stubs) in its own
cache below ours, so only the first build of a target pays for them.
"""

from __future__ import annotations

import shlex
import subprocess
import sys
from pathlib import Path

from config import ZIGLANG_REQUIREMENT, Target, cache_dir


def zig_binary() -> Path:
    """The zig binary of the ziglang package of the running interpreter."""
    try:
        import ziglang  # type: ignore[import-not-found]
    except ImportError:
        sys.exit(f"portable build: the {ZIGLANG_REQUIREMENT} package is missing (scripts/install-deps installs it)")
    return Path(ziglang.__file__).parent / "zig"


def zig_version() -> str:
    return subprocess.run([str(zig_binary()), "version"], capture_output=True, text=True, check=True).stdout.strip()


def toolchain_dir(target: Target) -> Path:
    """The directory of TARGET's wrappers and toolchain file, made when missing."""
    directory = cache_dir() / "toolchain" / f"zig-{zig_version()}" / target.arch
    zig = shlex.quote(str(zig_binary()))
    zig_cache = shlex.quote(str(cache_dir() / "zig"))
    environment = f"export ZIG_GLOBAL_CACHE_DIR={zig_cache}\n"
    # zig builds unoptimised code with UBSan traps unless told otherwise;
    # every caller passes its own -O level, and the traps stay out. zig
    # also keeps frame pointers at every level, which gcc's -O2 (the
    # system build's) does not.
    flags = f"-target {target.zig_target} -fno-sanitize=undefined -fomit-frame-pointer"
    wrappers = {
        "cc": f"exec {zig} cc {flags} \"$@\"",
        "c++": f"exec {zig} c++ {flags} \"$@\"",
        "ar": f"exec {zig} ar \"$@\"",
        "ranlib": f"exec {zig} ranlib \"$@\"",
    }
    directory.mkdir(parents=True, exist_ok=True)
    for name, command in wrappers.items():
        path = directory / name
        text = f"#!/bin/sh\n{environment}{command}\n"
        if not path.exists() or path.read_text() != text:
            path.write_text(text)
            path.chmod(0o755)
    toolchain = directory / "toolchain.cmake"
    toolchain.write_text(f"""# zig for {target.zig_target}; written by scripts/portable/toolchain.py
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR {target.arch})
set(CMAKE_C_COMPILER "{directory / 'cc'}")
set(CMAKE_CXX_COMPILER "{directory / 'c++'}")
set(CMAKE_AR "{directory / 'ar'}")
set(CMAKE_RANLIB "{directory / 'ranlib'}")
# Libraries, headers and CMake packages only from CMAKE_FIND_ROOT_PATH (the
# dependency builds); programs from the build machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
""")
    return directory
