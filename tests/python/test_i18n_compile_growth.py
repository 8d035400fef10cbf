"""Catalog compiles grow linearly on hostile shapes: reference chains and
diamonds, exports across packages, a translated chain missing its end, many
variables or attributes on one message, and fallback chains, diamonds and
long lists. Each shape is compiled at n and 4n: the CPU time per doubling of
the input (the square root of the ratio, or a higher root where the text grows
more than fourfold; best of five, taken twice when past its bound)
stays at most 2.5, where quadratic work gives about 4. The work itself is
counted, shape by shape, in the C++ test of the linking."""

from __future__ import annotations

import math

import pytest

from i18n_hostile_catalogs import SHAPES, compile_cpu_seconds
from zarvo_core import i18n

BOUND = 2.5


def per_doubling(small: str, large: str) -> float:
    # Two doublings of n; more where the text grows faster than n (below 50
    # locales, every locale of "fallback lists" lists all later ones, so its
    # text grows about ninefold from n/2 to 2n).
    doublings = max(2.0, math.log2(len(large) / len(small)))
    return (compile_cpu_seconds(large) / max(compile_cpu_seconds(small), 1e-6)) ** (1 / doublings)


@pytest.mark.parametrize("shape", list(SHAPES))
def test_compile_time_per_doubling(shape: str) -> None:
    make, n = SHAPES[shape]
    # Half the bench's sizes: quadratic work already shows there, and the
    # tables stay in the caches.
    small, large = make(n // 2), make(2 * n)
    i18n.CatalogCompiler().compile(small)  # compiles: a hostile shape is still a valid project
    growth = per_doubling(small, large)
    if growth > BOUND:  # one busy moment of a shared machine is no finding
        growth = per_doubling(small, large)
    assert growth <= BOUND, f"{shape}: {growth:.2f}x per doubling"
