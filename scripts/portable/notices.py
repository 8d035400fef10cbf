"""The licence notices a portable wheel carries, found from what its module
actually links: every static archive on the module's link line is either one
of ours (built from src/ of this tree, so under the build directory, and not
a third-party one listed in config.BUNDLED_NOTICES) or needs a notice there;
RapidJSON (headers only) and the C++ runtime that zig links into every C++
module (libc++, libc++abi, libunwind, and zig's compiler-rt) always do.
A bundled library without a notice stops the build, naming it.
"""

from __future__ import annotations

import shlex
import subprocess
import sys
from pathlib import Path

from config import BUNDLED_NOTICES, ROOT
from toolchain import zig_binary

# Always in a C++ module built by zig, or compiled in from headers.
ALWAYS_BUNDLED = ("libc++", "libc++abi", "libunwind", "compiler-rt", "rapidjson headers")
# glibc's own libraries, which the module links dynamically.
SYSTEM_LIBRARIES = {"c", "m", "dl", "pthread", "rt"}


def zig_notices() -> dict[str, Path]:
    lib = zig_binary().parent / "lib"
    return {"libc++.LICENSE": lib / "libcxx" / "LICENSE.TXT", "libc++abi.LICENSE": lib / "libcxxabi" / "LICENSE.TXT",
            "libunwind.LICENSE": lib / "libunwind" / "LICENSE.TXT", "zig.LICENSE": zig_binary().parent / "LICENSE"}


def linked_archives(build: Path) -> list[str]:
    """The archives and -l libraries on the module's link line, as paths or
    `-lNAME`."""
    (module,) = [path for path in (build / "src" / "zarvo_core_py").glob("_native*.so")]
    commands = subprocess.run(["ninja", "-C", str(build), "-t", "commands", str(module.relative_to(build))],
                              capture_output=True, text=True, check=True).stdout.strip().splitlines()
    (link,) = [part for part in commands[-1].split("&&") if " -o " in part]
    words = shlex.split(link)
    found = []
    for word in words:
        if word.endswith(".a"):
            found.append(str((build / word).resolve()) if not word.startswith("/") else word)
        elif word.startswith("-l"):
            found.append(word)
    return found


def bundled_notices(build: Path, prefix: Path, stage: Path) -> dict[str, Path]:
    """{notice name in the wheel: its file} for everything the module in
    BUILD bundles; exits naming any bundled library without a notice."""
    available = {path.name: path for path in (prefix / "licenses").glob("*.LICENSE")}
    available.update({path.name: path for path in (stage / "zarvo_core" / "licenses").glob("*.LICENSE")})
    available.update(zig_notices())
    bundled = list(ALWAYS_BUNDLED)
    for item in linked_archives(build):
        name = item if item.startswith("-l") else Path(item).name
        if item.startswith("-l") and item[2:] in SYSTEM_LIBRARIES:
            continue
        # Ours: compiled in one of this tree's build directories (the
        # module's own, or the one whose engines it links).
        ours = item.startswith(str(ROOT / "build") + "/")
        if name in BUNDLED_NOTICES or not ours:
            bundled.append(name)
    missing = []
    notices: dict[str, Path] = {}
    for name in bundled:
        notice = BUNDLED_NOTICES.get(name)
        if notice is None or notice not in available or not available[notice].is_file():
            missing.append(f"{name} (notice {notice or 'unknown'})")
        else:
            notices[notice] = available[notice]
    if missing:
        sys.exit("portable build: bundled without a licence notice: " + ", ".join(missing))
    return notices
