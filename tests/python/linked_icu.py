"""The major version of the ICU whose CLDR data the installed module formats
with: the system's shared ICU that a build from source links (72 on Debian
12, 76 on Debian 13), or the ICU 72 a portable wheel carries linked in.

Tests whose expectations are CLDR data that changed between those versions
keep one expectation per version, chosen by `icu_major()`."""

import re
from pathlib import Path

import zarvo_core._native

# The ICU the portable wheels are built with and carry.
WHEEL_ICU = "72"


def linked_system_icu() -> str | None:
    """The major version of the shared ICU the module needs, or None when
    ICU is linked in (its dynamic section names no libicuuc)."""
    found = re.search(rb"libicuuc\.so\.(\d+)", Path(zarvo_core._native.__file__).read_bytes())
    return found.group(1).decode() if found else None


def icu_major() -> str:
    return linked_system_icu() or WHEEL_ICU


def per_icu(expectations: dict[str, object]) -> object:
    """The expectation for the linked ICU, out of one per version tested."""
    icu = icu_major()
    assert icu in expectations, f"no expectation for ICU {icu}, only for ICU {', '.join(expectations)}"
    return expectations[icu]
