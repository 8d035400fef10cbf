"""What the portable wheels are: the one place that names their targets, their
Pythons, the toolchain and the pinned sources of the libraries they carry.

Every other script of scripts/portable/ reads it; nothing else names a
target, a Python version or a source archive.
"""

from __future__ import annotations

import hashlib
import json
import os
from dataclasses import dataclass
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]

# The oldest glibc the wheels run on, and the wheel tag that says so.
GLIBC = "2.17"
MANYLINUX = "manylinux_2_17"
LEGACY_MANYLINUX = "manylinux2014"
PYTHON_VERSIONS = ("3.10", "3.11", "3.12", "3.13")
# The C and C++ compilers, linker and archiver for every target: zig's clang,
# lld and libc++ from the PyPI package, with glibc stubs of any version.
ZIGLANG_REQUIREMENT = "ziglang==0.17.1"


@dataclass(frozen=True)
class Target:
    arch: str        # the wheel's machine name (and the kernel's)
    zig_target: str  # the compiler's -target: machine, OS, libc and its oldest version
    multiarch: str   # the machine triple in CPython's extension suffix

    @property
    def platform_tags(self) -> str:
        return f"{MANYLINUX}_{self.arch}.{LEGACY_MANYLINUX}_{self.arch}"


TARGETS = {
    "x86_64": Target("x86_64", f"x86_64-linux-gnu.{GLIBC}", "x86_64-linux-gnu"),
    "aarch64": Target("aarch64", f"aarch64-linux-gnu.{GLIBC}", "aarch64-linux-gnu"),
}
# The target that runs on the build machine: its ICU build serves the cross
# builds as their native tools (ICU's --with-cross-build).
NATIVE_ARCH = "x86_64"


@dataclass(frozen=True)
class DebianSource:
    package: str
    version: str
    files: dict[str, str]  # file name -> SHA-256
    license_files: tuple[tuple[str, str], ...]  # (path in the unpacked tree, name in the wheel)


# Debian 12's sources of the libraries compiled into the wheels, whichever
# Debian release the build machine runs: `apt-get source PACKAGE=VERSION`
# fetches exactly these from the machine's own mirrors, with the suite names
# of RELEASE, and every file is checked against its digest before use.
DEBIAN_RELEASE = "bookworm"
DEBIAN_SOURCES = (
    DebianSource("icu", "72.1-3+deb12u1", {
        "icu_72.1-3+deb12u1.dsc": "8fd50a21664422b2dd5df4e20175dce3396c89a3a85363db26dd4529bba62a92",
        "icu_72.1.orig.tar.gz": "a2d2d38217092a7ed56635e34467f92f976b370e20182ad325edea6681a71d68",
        "icu_72.1.orig.tar.gz.asc": "87b6ff610d587292cec0444fa8cbbfb12994cb89bade40578f5ba6470de245c7",
        "icu_72.1-3+deb12u1.debian.tar.xz": "bd6b27fc0a18f6044a47cd96c7d687720b95e4f592718bf8e34c6391b7753a1d",
    }, (("LICENSE", "ICU.LICENSE"),)),
    DebianSource("fmtlib", "9.1.0+ds1-2", {
        "fmtlib_9.1.0+ds1-2.dsc": "1c8982464f1281f5b7d42ca24e058d80d71db7c381b278cc22cbdb40c534f0c5",
        "fmtlib_9.1.0+ds1.orig.tar.gz": "84ce1c2d0be3a9863935137969dcec6970125caac032f82474640bfc81463583",
        "fmtlib_9.1.0+ds1-2.debian.tar.xz": "aead535c0b3d7a02a89f6e004ac62d1e15bdbf8d34c36cd37038dcc7d37bc9e3",
    }, (("LICENSE.rst", "fmt.LICENSE"),)),
    DebianSource("utf8proc", "2.8.0-1", {
        "utf8proc_2.8.0-1.dsc": "6ce2b0ab12fe7d0c3fd0a40d4eb886ae82bf6ea356e4db1a0a9f76582947625c",
        "utf8proc_2.8.0.orig.tar.gz": "a0a60a79fe6f6d54e7d411facbfcc867a6e198608f2cd992490e46f04b1bcecc",
        "utf8proc_2.8.0-1.debian.tar.xz": "eae4af835e46ccd258d3eebb501b3610330a434ec6194a0d11c0569fe4c8480b",
    }, (("LICENSE.md", "utf8proc.LICENSE"),)),
    DebianSource("rapidjson", "1.1.0+dfsg2-7.1", {
        "rapidjson_1.1.0+dfsg2-7.1.dsc": "ccfe68492259b162b3eb5e96f02c7f2f33b49edbb156c500ce9df561797cc2ce",
        "rapidjson_1.1.0+dfsg2.orig.tar.gz": "92aa6402743012e5f2c3db17def1ff5273df4f3ca7a8f8ed9f1041d392c14ce7",
        "rapidjson_1.1.0+dfsg2-7.1.debian.tar.xz": "385fe432cccac9e9997440cab9cfd3005b2598e803af1071ac4d2c52eb178b1a",
    }, (("license.txt", "rapidjson.LICENSE"),)),
)
SOURCES_BY_PACKAGE = {source.package: source for source in DEBIAN_SOURCES}

# ICU's data, cut to what the i18n calls read (see scripts/portable/README.md):
# these item patterns of ICU's data archive are removed before it is linked.
ICU_DATA_DROPPED = (
    "coll/*",       # collation: nothing sorts or compares by locale
    "brkitr/*",     # break iteration and its dictionaries: nothing segments text
    "translit/*",   # transliteration
    "lang/*",       # language display names: no call names a locale
    "*.cnv",        # legacy charset converters: text is UTF-8/UTF-16 only
    "*.spp",        # StringPrep profiles
    "uts46.nrm",    # IDNA
    "confusables.cfu",  # spoof checking
)
# ICU's code for what that cut removes is compiled out as well: each switch
# is set to 1 in the unpacked source's unicode/uconfig.h, so the installed
# headers that the engine compiles against describe the same classes as the
# libraries, on every target. Break iteration stays compiled (its data is
# dropped): ICU builds the relative time formatter only with it.
ICU_CONFIG_SWITCHES = (
    "UCONFIG_NO_COLLATION",
    "UCONFIG_NO_FILTERED_BREAK_ITERATION",
    "UCONFIG_NO_TRANSLITERATION",
    "UCONFIG_NO_LEGACY_CONVERSION",
    "UCONFIG_NO_IDNA",               # IDNA and StringPrep
    "UCONFIG_NO_REGULAR_EXPRESSIONS",
)

# Every library a wheel carries and the notice it carries for it, by the
# static archive (or runtime part) it is linked from: scripts/portable/notices.py
# fails the build when the module links an archive that has no entry here.
BUNDLED_NOTICES = {
    "libicuuc.a": "ICU.LICENSE",
    "libicui18n.a": "ICU.LICENSE",
    "libicudata.a": "ICU.LICENSE",
    "libfmt.a": "fmt.LICENSE",
    "libutf8proc.a": "utf8proc.LICENSE",
    "libzarvo_tree_sitter_runtime.a": "tree-sitter.LICENSE",
    "libzarvo_tree_sitter_javascript.a": "tree-sitter-javascript.LICENSE",
    "rapidjson headers": "rapidjson.LICENSE",
    "libc++": "libc++.LICENSE",
    "libc++abi": "libc++abi.LICENSE",
    "libunwind": "libunwind.LICENSE",
    "compiler-rt": "zig.LICENSE",
}


def cache_dir() -> Path:
    """Where toolchains, sources and dependency builds are kept, outside the
    clone (ZARVO_CACHE_DIR, else ~/.cache/zarvo-core)."""
    base = os.environ.get("ZARVO_CACHE_DIR") or Path.home() / ".cache" / "zarvo-core"
    return Path(base)


# Bumped when the way the dependencies are built changes, so that the cache
# key changes with it.
DEPS_RECIPE = 3


def deps_key() -> str:
    """The cache key of the dependency builds: the pinned sources, the data
    cut, ICU's switches, the toolchain and the recipe."""
    pinned = {
        "sources": [[s.package, s.version, sorted(s.files.items())] for s in DEBIAN_SOURCES],
        "icu_data_dropped": ICU_DATA_DROPPED,
        "icu_config_switches": ICU_CONFIG_SWITCHES,
        "toolchain": ZIGLANG_REQUIREMENT,
        "glibc": GLIBC,
        "recipe": DEPS_RECIPE,
    }
    return hashlib.sha256(json.dumps(pinned, sort_keys=True).encode()).hexdigest()[:16]
