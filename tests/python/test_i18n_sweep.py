"""The i18n sweep of the installed module against the golden of the ICU it
formats with: the one made from the system build of Debian 12 (ICU 72),
which any build that carries ICU 72 (the portable wheels, another
architecture) must give byte for byte, or the one made from the system build
of Debian 13 (ICU 76, whose CLDR data formats otherwise: other digits in
`ar`, Gregorian dates in `ar-SA`, 12-hour times in `es-MX`, ...).

After a deliberate change of behaviour, write each golden again with
`python tests/python/i18n_sweep.py --out tests/python/golden/i18n_sweep.txt`
(ICU 72) and, in the Debian 13 root of `make debian13-check`, with `--out
tests/python/golden/i18n_sweep.icu76.txt`, and review their diffs."""

from pathlib import Path

import pytest

import i18n_sweep
from linked_icu import icu_major

GOLDENS = {"72": Path(__file__).parent / "golden" / "i18n_sweep.txt",
           "76": Path(__file__).parent / "golden" / "i18n_sweep.icu76.txt"}


def first_difference(expected: list[str], got: list[str]) -> str:
    section = "(start)"
    for number, (want, have) in enumerate(zip(expected, got), 1):
        if want != have:
            return f"line {number}, in {section}:\n  golden: {want}\n  now:    {have}"
        if want.startswith("## "):
            section = want
    return f"the golden has {len(expected)} lines, the sweep {len(got)}"


def test_sweep_equals_the_golden():
    icu = icu_major()
    if icu not in GOLDENS:
        pytest.skip(f"no golden was written with ICU {icu} (only with {' and '.join(GOLDENS)})")
    text = i18n_sweep.sweep()
    golden = GOLDENS[icu].read_bytes().decode("utf-8")
    if text != golden:
        expected, got = golden.split("\n"), text.split("\n")
        changed = sum(want != have for want, have in zip(expected, got)) + abs(len(expected) - len(got))
        raise AssertionError(f"the i18n sweep differs from {GOLDENS[icu].name} in {changed} lines; first at "
                             + first_difference(expected, got))

