"""The i18n sweep of the installed module against the golden made from the
system build (Debian 12's ICU 72): any build of the package that carries
ICU 72 (the portable wheels, another architecture) must give the same text
byte for byte. A build against another system ICU (Debian 13 has ICU 76)
formats by other CLDR data, so the comparison is skipped there.

After a deliberate change of behaviour, write the golden again with
`python tests/python/i18n_sweep.py --out tests/python/golden/i18n_sweep.txt`
and review its diff."""

import re
from pathlib import Path

import pytest

import i18n_sweep
import zarvo_core._native

GOLDEN = Path(__file__).parent / "golden" / "i18n_sweep.txt"
# The ICU major version the golden was written with; the portable wheels
# link this version in statically.
GOLDEN_ICU = "72"


def linked_system_icu() -> str | None:
    """The major version of the shared ICU the module needs, or None when
    ICU is linked in (its dynamic section names no libicuuc)."""
    found = re.search(rb"libicuuc\.so\.(\d+)", Path(zarvo_core._native.__file__).read_bytes())
    return found.group(1).decode() if found else None


def first_difference(expected: list[str], got: list[str]) -> str:
    section = "(start)"
    for number, (want, have) in enumerate(zip(expected, got), 1):
        if want != have:
            return f"line {number}, in {section}:\n  golden: {want}\n  now:    {have}"
        if want.startswith("## "):
            section = want
    return f"the golden has {len(expected)} lines, the sweep {len(got)}"


def test_sweep_equals_the_golden():
    system_icu = linked_system_icu()
    if system_icu not in (None, GOLDEN_ICU):
        pytest.skip(f"the golden was written with ICU {GOLDEN_ICU}; this build links the system's ICU {system_icu}")
    text = i18n_sweep.sweep()
    golden = GOLDEN.read_bytes().decode("utf-8")
    if text != golden:
        expected, got = golden.split("\n"), text.split("\n")
        changed = sum(want != have for want, have in zip(expected, got)) + abs(len(expected) - len(got))
        raise AssertionError(f"the i18n sweep differs from {GOLDEN.name} in {changed} lines; first at "
                             + first_difference(expected, got))

