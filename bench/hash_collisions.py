"""Names that collide in the hash tables the engines once keyed by input text
with an unseeded hash, for the growth sweep's flooding families.

Those tables now hash with a key read once per process, which no input can
aim at; these names show that they stay linear where the unseeded hashes
made every operation walk one chain. Each generator makes names that land
in one bucket (or one run of slots) of the table as it was, for the bucket
count the table has at that many names on the build that runs (the C++
library's growth policy: the system build's libstdc++ grows through a list
of primes; the portable wheels' libc++ through powers of two), found by
brute force over short suffixes with numpy. Results are cached per process.

- `attribute_names(n)`: attribute names for one tag's duplicate check, an
  open-addressed table of 2n slots or more (a power of two, at least 32)
  probed from FNV-1a, mixed, of the name (ASCII case folded);
- `element_names(n)`: element names for the table of open names by which
  `transform_html` names a stray end tag (FNV-1a of the case-folded name,
  modulo the bucket count);
- `variable_names(n)`: Python names for the table of normalised names that
  hides names bound by a loop (FNV-1a of the name, modulo the bucket count).
"""

from __future__ import annotations

import functools
import itertools
from pathlib import Path

import numpy as np

FNV_OFFSET = 0xCBF29CE484222325
FNV_PRIME = 0x100000001B3
MASK = (1 << 64) - 1
ALPHABET = b"abcdefghijklmnopqrstuvwxyz012345"  # 32 letters: lower case, as folding leaves them
SUFFIX = 6  # 32^6 candidates per prefix

# The bucket counts libstdc++ 12 gives an unordered map of views as names
# are added one by one: (names from which it holds, buckets).
LIBSTDCXX_BUCKETS = ((1, 13), (14, 29), (30, 59), (60, 127), (128, 257), (258, 541), (542, 1109), (1110, 2357),
                     (2358, 5087), (5088, 10273), (10274, 20753), (20754, 42043), (42044, 85229),
                     (85230, 172933), (172934, 351061), (351062, 712697), (712698, 1447153))


@functools.cache
def uses_libstdcxx() -> bool:
    """Whether the installed module uses the system's libstdc++ (the system
    build) rather than a libc++ of its own (the portable wheels)."""
    from zarvo_core import _native

    return b"libstdc++.so" in Path(_native.__file__).read_bytes()


def bucket_count(names: int) -> int:
    """The buckets of an unordered map holding `names` entries, added one by
    one, on this build."""
    if uses_libstdcxx():
        return next(buckets for start, buckets in reversed(LIBSTDCXX_BUCKETS) if names >= start)
    count = 2
    while count < names:
        count *= 2
    return count


def fnv1a(data: bytes) -> int:
    value = FNV_OFFSET
    for byte in data:
        value = ((value ^ byte) * FNV_PRIME) & MASK
    return value


def slot_mix(values: np.ndarray) -> np.ndarray:
    """The attribute table's mix of FNV-1a, on an array of hashes."""
    values = values ^ (values >> np.uint64(29))
    values = values * np.uint64(0xBF58476D1CE4E5B9)
    return values ^ (values >> np.uint64(32))


def candidate_hashes(prefix: bytes):
    """Every suffix of SUFFIX letters after `prefix`, in chunks: (suffix
    indices, FNV-1a of prefix + suffix)."""
    letters = np.frombuffer(ALPHABET, dtype=np.uint8).astype(np.uint64)
    prime = np.uint64(FNV_PRIME)
    head = np.array([fnv1a(prefix)], dtype=np.uint64)
    for _ in range(SUFFIX - 2):  # states after all but the last two letters
        head = ((head[:, None] ^ letters[None, :]) * prime).reshape(-1)
    for second, last in itertools.product(range(len(ALPHABET)), repeat=2):
        values = ((head ^ letters[second]) * prime ^ letters[last]) * prime
        yield (np.arange(head.size) * len(ALPHABET) + second) * len(ALPHABET) + last, values


def suffix_text(index: int) -> str:
    letters = []
    for _ in range(SUFFIX):
        index, letter = divmod(int(index), len(ALPHABET))
        letters.append(chr(ALPHABET[letter]))
    return "".join(reversed(letters))


def colliding(prefix: str, count: int, select) -> list[str]:
    """`count` names prefix + suffix whose hashes `select` keeps (a boolean
    array of an array of FNV-1a hashes)."""
    found: list[str] = []
    with np.errstate(over="ignore"):
        for indices, values in candidate_hashes(prefix.encode()):
            found.extend(prefix + suffix_text(index) for index in indices[select(values)])
            if len(found) >= count:
                return found[:count]
    raise ValueError(f"fewer than {count} colliding names after {prefix!r}")


@functools.cache
def element_names(count: int) -> tuple[str, ...]:
    buckets = np.uint64(bucket_count(count))
    return tuple(colliding("e", count, lambda values: values % buckets == np.uint64(0)))


@functools.cache
def variable_names(count: int) -> tuple[str, ...]:
    buckets = np.uint64(bucket_count(count))
    return tuple(colliding("v", count, lambda values: values % buckets == np.uint64(0)))


@functools.cache
def attribute_names(count: int) -> tuple[str, ...]:
    slots = 32
    while slots < 2 * count:
        slots *= 2
    # A run of slots 1/64 of the table wide: the names fill it and spill
    # into one cluster, which every later name walks.
    window = np.uint64(max(1, slots // 64))
    mask = np.uint64(slots - 1)
    return tuple(colliding("a", count, lambda values: (slot_mix(values) & mask) < window))
