#!/usr/bin/env python3
"""Builds the libraries a portable wheel links, for one target, into the
cache: ICU (its data cut, and the code of what was cut compiled out), {fmt}
and utf8proc as static libraries with hidden visibility, and RapidJSON's
headers, all from the pinned Debian sources, with the target's zig
toolchain.

Usage: scripts/portable/deps.py [--jobs N] ARCH...

Prints the prefix of each target. The builds live in
CACHE/deps/KEY/ARCH/prefix, KEY from the pinned sources, the data cut, ICU's
switches, the toolchain and the recipe (config.deps_key()), so a second run
with the same pins rebuilds nothing. A cross target needs the native
target's ICU build (ICU's --with-cross-build); it is built first when
missing.
"""

from __future__ import annotations

import argparse
import fcntl
import fnmatch
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from config import (DEBIAN_SOURCES, ICU_CONFIG_SWITCHES, ICU_DATA_DROPPED, NATIVE_ARCH,  # noqa: E402
                    SOURCES_BY_PACKAGE, TARGETS, Target, cache_dir, deps_key)
from sources import fetch, unpack  # noqa: E402
from toolchain import toolchain_dir  # noqa: E402

# Every object that goes into a module is position independent, optimised
# as the module is, and keeps its symbols hidden; ICU's own export macro
# yields to that when it is told that it is linked statically.
COMMON_FLAGS = "-O2 -fPIC -fvisibility=hidden"
ICU_FLAGS = COMMON_FLAGS + " -fvisibility-inlines-hidden -DU_STATIC_IMPLEMENTATION"
# The only ICU tools the builds run: icupkg cuts and unpacks the data
# archive, pkgdata turns it into libicudata.a (toolutil is their library).
# The cross builds run the native build's (ICU's --with-cross-build).
ICU_TOOLS = ("tools/toolutil", "tools/icupkg", "tools/pkgdata")


def deps_root() -> Path:
    return cache_dir() / "deps" / deps_key()


def prefix_of(target: Target) -> Path:
    return deps_root() / target.arch / "prefix"


def run(command: list[str], cwd: Path, log: Path, environment: dict[str, str] | None = None) -> None:
    """Runs COMMAND with its output appended to LOG; on failure shows the
    log's end."""
    with log.open("a") as stream:
        stream.write(f"$ {' '.join(command)}\n")
        stream.flush()
        done = subprocess.run(command, cwd=cwd, stdout=stream, stderr=subprocess.STDOUT,
                              env=dict(os.environ, **(environment or {})))
    if done.returncode != 0:
        tail = log.read_text().splitlines()[-40:]
        sys.exit(f"portable build: failed: {' '.join(command)} (in {cwd}; log {log})\n" + "\n".join(tail))


def set_icu_switches(icu_source: Path) -> None:
    """Sets every switch of ICU_CONFIG_SWITCHES to 1 in the source's
    unicode/uconfig.h, which ICU's build reads and installs: the header's own
    defaults yield to a definition made before them."""
    header = icu_source / "source" / "common" / "unicode" / "uconfig.h"
    guard = "#define __UCONFIG_H__\n"
    text = header.read_text()
    if guard not in text:
        sys.exit(f"portable build: {header} has no {guard.strip()!r} line to set the switches after")
    block = "".join(f"#define {switch} 1\n" for switch in ICU_CONFIG_SWITCHES)
    header.write_text(text.replace(guard, guard + "\n/* Set by scripts/portable/deps.py. */\n" + block, 1))


def cut_icu_data(icu_source: Path, icupkg: Path, log: Path) -> None:
    """Removes the dropped data categories from the ICU data archive that the
    build links (source/data/in/icudt*l.dat), in place."""
    (archive,) = (icu_source / "source" / "data" / "in").glob("icudt*l.dat")
    listing = subprocess.run([str(icupkg), "-l", str(archive)], capture_output=True, text=True, check=True).stdout
    items = listing.split()
    dropped = [item for item in items if any(fnmatch.fnmatchcase(item, pattern) for pattern in ICU_DATA_DROPPED)]
    if not dropped:
        return
    remove_list = archive.parent / "dropped-items.txt"
    remove_list.write_text("\n".join(dropped) + "\n")
    before = archive.stat().st_size
    run([str(icupkg), "-r", str(remove_list), str(archive)], archive.parent, log)
    print(f"portable build: ICU data cut from {before / 1e6:.1f} MB to {archive.stat().st_size / 1e6:.1f} MB "
          f"({len(dropped)} of {len(items)} items dropped)", flush=True)


def build_icu(target: Target, icu_source: Path, jobs: str, log: Path) -> None:
    """Configures, builds and installs ICU for TARGET: static libraries, the
    data linked in (`--with-data-packaging=static`). Only the native build
    compiles tools, only ICU_TOOLS, and none is installed: the top-level make
    runs with its tools directory left out (TOOLS=)."""
    tools = toolchain_dir(target)
    build = deps_root() / target.arch / "icu-build"
    shutil.rmtree(build, ignore_errors=True)
    build.mkdir(parents=True)
    environment = {"CC": str(tools / "cc"), "CXX": str(tools / "c++"), "AR": str(tools / "ar"),
                   "RANLIB": str(tools / "ranlib"), "CFLAGS": ICU_FLAGS, "CXXFLAGS": ICU_FLAGS + " -std=c++17"}
    configure = [str(icu_source / "source" / "configure"), f"--prefix={prefix_of(target)}",
                 "--enable-static", "--disable-shared", "--with-data-packaging=static", "--disable-dyload",
                 "--disable-tests", "--disable-samples", "--disable-extras", "--disable-icuio",
                 "--disable-layoutex"]
    if target.arch != NATIVE_ARCH:
        configure += [f"--host={target.multiarch}", f"--with-cross-build={deps_root() / NATIVE_ARCH / 'icu-build'}"]
    run(configure, build, log, environment)
    if target.arch == NATIVE_ARCH:
        # The tools first: the native icupkg cuts the data archive that every
        # target's build then links. (The top-level make would make lib/ and bin/.)
        (build / "lib").mkdir()
        (build / "bin").mkdir()
        for part in ("stubdata", "common", "i18n", *ICU_TOOLS):
            run(["make", f"-j{jobs}", "-C", part], build, log)
        cut_icu_data(icu_source, build / "bin" / "icupkg", log)
    run(["make", f"-j{jobs}", "TOOLS="], build, log)
    run(["make", "install", "TOOLS="], build, log)


def build_cmake_library(target: Target, source: Path, name: str, jobs: str, log: Path, options: list[str]) -> None:
    build = deps_root() / target.arch / f"{name}-build"
    shutil.rmtree(build, ignore_errors=True)
    run(["cmake", "-S", str(source), "-B", str(build), "-G", "Ninja",
         f"-DCMAKE_TOOLCHAIN_FILE={toolchain_dir(target) / 'toolchain.cmake'}",
         "-DCMAKE_BUILD_TYPE=Release", f"-DCMAKE_C_FLAGS_RELEASE={COMMON_FLAGS}",
         f"-DCMAKE_CXX_FLAGS_RELEASE={COMMON_FLAGS} -fvisibility-inlines-hidden",
         "-DBUILD_SHARED_LIBS=OFF", "-DCMAKE_POSITION_INDEPENDENT_CODE=ON",
         f"-DCMAKE_INSTALL_PREFIX={prefix_of(target)}", "-DCMAKE_INSTALL_LIBDIR=lib",
         # utf8proc 2.8 asks for CMake 3.0, whose behaviour CMake 4 no longer has.
         "-DCMAKE_POLICY_VERSION_MINIMUM=3.5", *options], source, log)
    run(["cmake", "--build", str(build), "-j", jobs], source, log)
    run(["cmake", "--install", str(build)], source, log)


def write_utf8proc_pkgconfig(prefix: Path) -> None:
    """utf8proc's CMake build installs no pkg-config file; the module's build
    finds utf8proc through one."""
    pkgconfig = prefix / "lib" / "pkgconfig"
    pkgconfig.mkdir(parents=True, exist_ok=True)
    (pkgconfig / "libutf8proc.pc").write_text(
        f"prefix={prefix}\nlibdir=${{prefix}}/lib\nincludedir=${{prefix}}/include\n\n"
        f"Name: libutf8proc\nDescription: UTF-8 processing\nVersion: {SOURCES_BY_PACKAGE['utf8proc'].version}\n"
        "Cflags: -I${includedir} -DUTF8PROC_STATIC\nLibs: -L${libdir} -lutf8proc\n")


def build_target(target: Target, fetched: dict[str, Path], jobs: str) -> Path:
    """TARGET's prefix, built when missing. Concurrent builds of one target
    (two checkouts' runs sharing the cache) wait for each other on a lock."""
    prefix = prefix_of(target)
    if (prefix / ".built").exists():
        return prefix
    deps_root().mkdir(parents=True, exist_ok=True)
    with open(deps_root() / f"{target.arch}.lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        return _build_target(target, fetched, jobs)


def _build_target(target: Target, fetched: dict[str, Path], jobs: str) -> Path:
    prefix = prefix_of(target)
    stamp = prefix / ".built"
    if stamp.exists():
        return prefix
    started = time.monotonic()
    if target.arch != NATIVE_ARCH and not (prefix_of(TARGETS[NATIVE_ARCH]) / ".built").exists():
        build_target(TARGETS[NATIVE_ARCH], fetched, jobs)
    prefix.mkdir(parents=True, exist_ok=True)
    log = deps_root() / target.arch / "build.log"
    print(f"portable build: building ICU, {{fmt}}, utf8proc for {target.zig_target} into {prefix} (log {log})",
          flush=True)
    work = deps_root() / "src"
    trees = {}
    for source in DEBIAN_SOURCES:
        # The trees are shared by the targets (the native ICU build cuts the
        # data that every target links).
        tree = work / source.package
        if not (work / f"{source.package}.unpacked").exists():
            unpack(source, fetched[source.package], tree)
            if source.package == "icu":
                set_icu_switches(tree)
            (work / f"{source.package}.unpacked").touch()
        trees[source.package] = tree
    # Each library is installed once; a run that stopped half way resumes
    # at the first library not yet installed.
    steps = {
        "icu": lambda: build_icu(target, trees["icu"], jobs, log),
        "fmt": lambda: build_cmake_library(target, trees["fmtlib"], "fmt", jobs, log,
                                           ["-DFMT_TEST=OFF", "-DFMT_DOC=OFF"]),
        "utf8proc": lambda: (build_cmake_library(target, trees["utf8proc"], "utf8proc", jobs, log,
                                                 ["-DUTF8PROC_INSTALL=ON"]), write_utf8proc_pkgconfig(prefix)),
        "rapidjson": lambda: shutil.copytree(trees["rapidjson"] / "include" / "rapidjson",
                                             prefix / "include" / "rapidjson", dirs_exist_ok=True),
    }
    for name, step in steps.items():
        done = deps_root() / target.arch / f"{name}.installed"
        if not done.exists():
            step()
            done.touch()
    licenses = prefix / "licenses"
    licenses.mkdir(exist_ok=True)
    for source in DEBIAN_SOURCES:
        for path, name in source.license_files:
            shutil.copy(trees[source.package] / path, licenses / name)
    stamp.write_text(f"{time.monotonic() - started:.0f}\n")
    print(f"portable build: {target.arch} dependencies built in {time.monotonic() - started:.0f}s", flush=True)
    return prefix


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--jobs", default=os.environ.get("JOBS", str(os.cpu_count())))
    parser.add_argument("arches", nargs="+", choices=sorted(TARGETS))
    options = parser.parse_args()
    fetched = fetch(DEBIAN_SOURCES)
    for arch in options.arches:
        print(f"portable build: {arch} prefix {build_target(TARGETS[arch], fetched, options.jobs)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
