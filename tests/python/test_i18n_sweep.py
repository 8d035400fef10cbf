"""The i18n sweep of the installed module against the golden made from the
system build (Debian 12's ICU 72): any build of the package (the portable
wheels, another architecture) must give the same text byte for byte.

After a deliberate change of behaviour, write the golden again with
`python tests/python/i18n_sweep.py --out tests/python/golden/i18n_sweep.txt`
and review its diff."""

from pathlib import Path

import i18n_sweep

GOLDEN = Path(__file__).parent / "golden" / "i18n_sweep.txt"


def first_difference(expected: list[str], got: list[str]) -> str:
    section = "(start)"
    for number, (want, have) in enumerate(zip(expected, got), 1):
        if want != have:
            return f"line {number}, in {section}:\n  golden: {want}\n  now:    {have}"
        if want.startswith("## "):
            section = want
    return f"the golden has {len(expected)} lines, the sweep {len(got)}"


def test_sweep_equals_the_golden():
    text = i18n_sweep.sweep()
    golden = GOLDEN.read_bytes().decode("utf-8")
    if text != golden:
        expected, got = golden.split("\n"), text.split("\n")
        changed = sum(want != have for want, have in zip(expected, got)) + abs(len(expected) - len(got))
        raise AssertionError(f"the i18n sweep differs from {GOLDEN.name} in {changed} lines; first at "
                             + first_difference(expected, got))

