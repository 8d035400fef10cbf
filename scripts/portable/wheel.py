#!/usr/bin/env python3
"""Builds one portable wheel: one Python version for one target.

Usage: scripts/portable/wheel.py --arch ARCH --python PYTHON --out DIR [--engines BUILD_DIR] [--jobs N]

PYTHON is an interpreter of the wheel's version on the build machine (its
headers, see python_headers.py; it also runs the build's code generators).
The module is compiled by zig for ARCH and glibc 2.17 against the dependency
builds of deps.py, in build/portable/<python tag>-<arch>; with --engines it
links the engine libraries of that build directory (of the same ARCH)
instead of compiling them. ICU, {fmt}, utf8proc, tree-sitter, RapidJSON and
the C++ runtime are linked in statically, with every symbol but the module's
init function hidden. The wheel (the package, the module, and the licence of
every bundled library in .dist-info/licenses/, checked by notices.py) is
written to DIR as zarvo_core-VERSION-cpXY-cpXY-manylinux_2_17_ARCH.manylinux2014_ARCH.whl.
Prints the wheel's path.
"""

from __future__ import annotations

import argparse
import base64
import hashlib
import os
import shutil
import string
import subprocess
import sys
import tomllib
import zipfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from config import ROOT, TARGETS, Target, cache_dir  # noqa: E402
from deps import build_target  # noqa: E402
from notices import bundled_notices  # noqa: E402
from python_headers import headers_for  # noqa: E402
from sources import fetch  # noqa: E402
from config import DEBIAN_SOURCES  # noqa: E402
from toolchain import toolchain_dir  # noqa: E402


def python_tag(python: Path) -> str:
    code = "import sys; print(f'cp{sys.version_info.major}{sys.version_info.minor}')"
    return subprocess.run([str(python), "-c", code], capture_output=True, text=True, check=True).stdout.strip()


def build_module(python: Path, target: Target, prefix: Path, engines: Path | None, jobs: str) -> tuple[Path, Path]:
    """Configures, builds and installs the module; returns (the build
    directory, the install tree)."""
    tag = python_tag(python)
    build = ROOT / "build" / "portable" / f"{tag}-{target.arch}"
    stage = build / "stage"
    shutil.rmtree(stage, ignore_errors=True)
    headers = headers_for(python, target)
    suffix = f".cpython-{tag[2:]}-{target.multiarch}.so"
    # Nothing of the static libraries is exported: the module's one visible
    # symbol is its init function. The module is stripped (zig's libc++ and
    # ICU carry debug information).
    build.mkdir(parents=True, exist_ok=True)
    exports = build / "exports.map"
    exports.write_text("{ global: PyInit__native; local: *; };\n")
    # glibc's string functions, not the compiler runtime's (see the file).
    glibc_string = build / "glibc_string.o"
    subprocess.run([str(toolchain_dir(target) / "cc"), "-O2", "-fPIC", "-fno-builtin", "-c",
                    str(Path(__file__).parent / "glibc_string.c"), "-o", str(glibc_string)], check=True)
    environment = dict(os.environ, PKG_CONFIG_LIBDIR=str(prefix / "lib" / "pkgconfig"), PKG_CONFIG_PATH="")
    configure = [
        "cmake", "-S", str(ROOT), "-B", str(build), "-G", "Ninja",
        f"-DCMAKE_TOOLCHAIN_FILE={toolchain_dir(target) / 'toolchain.cmake'}",
        f"-DCMAKE_FIND_ROOT_PATH={prefix}", "-DCMAKE_BUILD_TYPE=Release",
        f"-DPython_EXECUTABLE={python}", f"-DPython_INCLUDE_DIR={headers}",
        f"-DZARVO_EXTENSION_SUFFIX={suffix}",
        # ICU's headers mark its functions for export unless told that ICU
        # is linked statically.
        "-DCMAKE_CXX_FLAGS=-DU_STATIC_IMPLEMENTATION",
        f"-DCMAKE_MODULE_LINKER_FLAGS=-Wl,--version-script={exports} -s {glibc_string}",
        f"-DZARVO_ENGINES_DIR={engines.resolve() if engines else ''}",
        f"-DZARVO_DOWNLOAD_DIR={cache_dir() / 'downloads'}",
    ]
    subprocess.run(configure, check=True, env=environment, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(build), "-j", jobs], check=True, env=environment)
    subprocess.run(["cmake", "--install", str(build), "--prefix", str(stage)], check=True,
                   stdout=subprocess.DEVNULL)
    return build, stage


def record_line(name: str, data: bytes) -> str:
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}"


def metadata(licenses: list[str]) -> str:
    project = tomllib.loads((ROOT / "pyproject.toml").read_text())["project"]
    lines = ["Metadata-Version: 2.4", f"Name: {project['name']}", f"Version: {project['version']}",
             f"Summary: {project['description']}", f"License: {project['license']['text']}",
             *(f"License-File: {name}" for name in licenses),
             f"Requires-Python: {project['requires-python']}", "Description-Content-Type: text/markdown", ""]
    return "\n".join(lines) + "\n" + (ROOT / project["readme"]).read_text()


def write_wheel(python: Path, target: Target, stage: Path, notices: dict[str, Path], out: Path) -> Path:
    project = tomllib.loads((ROOT / "pyproject.toml").read_text())["project"]
    distribution = project["name"].replace("-", "_")
    tag = python_tag(python)
    wheel_tag = f"{tag}-{tag}-{target.platform_tags}"
    dist_info = f"{distribution}-{project['version']}.dist-info"
    files: dict[str, bytes] = {}
    package = ROOT / "python" / "zarvo_core"
    for path in sorted(package.rglob("*")):
        if path.is_file() and "__pycache__" not in path.parts:
            files[f"zarvo_core/{path.relative_to(package)}"] = path.read_bytes()
    for path in sorted(stage.rglob("*")):
        if path.is_file():
            files[str(path.relative_to(stage))] = path.read_bytes()
    # The files the build backend writes from pyproject.toml's templates
    # (zarvo_core/_version.py), written here from the same templates.
    for generated in tomllib.loads((ROOT / "pyproject.toml").read_text())["tool"]["scikit-build"]["generate"]:
        files[generated["path"]] = string.Template(generated["template"]).substitute(
            version=project["version"]).lstrip("\n").encode()
    license_names = []
    for name, path in sorted(notices.items()):
        files[f"{dist_info}/licenses/{name}"] = path.read_bytes()
        license_names.append(f"licenses/{name}")
    files[f"{dist_info}/METADATA"] = metadata(license_names).encode()
    files[f"{dist_info}/WHEEL"] = (f"Wheel-Version: 1.0\nGenerator: zarvo-core scripts/portable/wheel.py\n"
                                   f"Root-Is-Purelib: false\n"
                                   + "".join(f"Tag: {tag}-{tag}-{platform}\n"
                                             for platform in target.platform_tags.split("."))).encode()
    record = [record_line(name, data) for name, data in files.items()] + [f"{dist_info}/RECORD,,"]
    files[f"{dist_info}/RECORD"] = ("\n".join(record) + "\n").encode()
    out.mkdir(parents=True, exist_ok=True)
    wheel = out / f"{distribution}-{project['version']}-{wheel_tag}.whl"
    with zipfile.ZipFile(wheel, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
        for name, data in files.items():
            info = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = (0o755 if name.endswith(".so") else 0o644) << 16
            archive.writestr(info, data, compresslevel=9)
    return wheel


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--arch", required=True, choices=sorted(TARGETS))
    parser.add_argument("--python", required=True, type=Path)
    parser.add_argument("--out", required=True, type=Path)
    parser.add_argument("--engines", type=Path)
    parser.add_argument("--jobs", default=os.environ.get("JOBS", str(os.cpu_count())))
    options = parser.parse_args()
    target = TARGETS[options.arch]
    prefix = build_target(target, fetch(DEBIAN_SOURCES), options.jobs)
    build, stage = build_module(options.python, target, prefix, options.engines, options.jobs)
    notices = bundled_notices(build, prefix, stage)
    wheel = write_wheel(options.python, target, stage, notices, options.out)
    print(f"wheel: {wheel}  {wheel.stat().st_size / 1e6:.1f} MB", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
