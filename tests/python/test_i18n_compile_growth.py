"""Catalog compiles grow linearly on hostile shapes: reference chains and
diamonds, exports across packages, a translated chain missing its end, many
variables or attributes on one message, and fallback chains, diamonds and
long lists. Each shape is compiled at n and 4n; the counted work per
doubling of the input (the square root of the ratio, or a higher root where
the text grows more than fourfold) stays at most 2.5, where quadratic work
gives about 4. The work is the compile's own count, read through the
test-only probe, which a busy machine cannot change: the catalog graph's
steps, the source-map step's bytes and the artifact load's steps.
bench/bench_hostile_catalogs.py prints the CPU time and the instructions per
doubling of the same shapes."""

from __future__ import annotations

import math

import pytest

from i18n_hostile_catalogs import SHAPES
from zarvo_core import i18n

BOUND = 2.5


@pytest.mark.parametrize("shape", list(SHAPES))
def test_compile_work_per_doubling(probe, shape: str) -> None:
    make, n = SHAPES[shape]
    small, large = make(n // 2), make(2 * n)
    i18n.CatalogCompiler().compile(small)  # compiles: a hostile shape is still a valid project
    # Two doublings of n; more where the text grows faster than n (below 50
    # locales, every locale of "fallback lists" lists all later ones, so its
    # text grows about ninefold from n/2 to 2n).
    doublings = max(2.0, math.log2(len(large) / len(small)))
    work = [sum(probe.compile_work(text).values()) for text in (small, large)]
    assert work[0] > 0
    growth = (work[1] / work[0]) ** (1 / doublings)
    assert growth <= BOUND, f"{shape}: {growth:.2f}x per doubling ({work[0]} then {work[1]} steps)"
