"""Names that collide in the hash tables the engines once keyed by input text
with an unseeded hash, for the flooding families of the growth sweep
(bench/growth_families.py) and of the growth tests.

Those tables now hash with a key read once per process, which no input can
aim at; these names show that they stay linear where the unseeded hashes
made every operation walk one chain. Each generator makes names that land
in one bucket (or one run of slots) of the table as it was, for the bucket
count the table has at that many names on the build that runs (the C++
library's growth policy: the system build's libstdc++ grows through a list
of primes; the portable wheels' libc++ through powers of two), found by
brute force over short suffixes: with numpy where it is installed (the
sweep's thousands of names), else in Python (the tests' hundreds). Results
are cached per process.

- `one_tag(n)`: one tag of n attribute names for its duplicate check, an
  open-addressed table of 2n slots or more (a power of two, at least 32)
  probed from FNV-1a, mixed, of the name (ASCII case folded);
- `stray_end_tag(n)`: n elements opened and closed, then a stray end tag,
  for the table of open names by which `transform_html` names it (FNV-1a
  of the case-folded name, modulo the bucket count);
- `names_then_loop(n)`: n `{{ name }}` then a `c-for`, for the table of
  normalised names that hides names bound by a loop (FNV-1a of the name,
  modulo the bucket count).
"""

from __future__ import annotations

import functools
import itertools
from pathlib import Path

try:
    import numpy as np
except ImportError:  # the tests' sizes are found without it
    np = None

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


def slot_mix(value: int) -> int:
    """The attribute table's mix of FNV-1a (the same on numpy arrays, where
    the multiplication wraps by itself)."""
    value ^= value >> 29
    value = value * 0xBF58476D1CE4E5B9
    value = value if np is not None and isinstance(value, np.ndarray) else value & MASK
    return value ^ (value >> 32)


def numpy_hashes(prefix: bytes):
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


def python_hashes(prefix: bytes):
    """The same one suffix at a time, the last two letters innermost."""
    start = fnv1a(prefix)
    for index, head in enumerate(itertools.product(ALPHABET, repeat=SUFFIX - 2)):
        state = start
        for byte in head:
            state = ((state ^ byte) * FNV_PRIME) & MASK
        for second, byte in enumerate(ALPHABET):
            middle = ((state ^ byte) * FNV_PRIME) & MASK
            for last, final in enumerate(ALPHABET):
                yield (index * len(ALPHABET) + second) * len(ALPHABET) + last, ((middle ^ final) * FNV_PRIME) & MASK


def suffix_text(index: int) -> str:
    letters = []
    for _ in range(SUFFIX):
        index, letter = divmod(int(index), len(ALPHABET))
        letters.append(chr(ALPHABET[letter]))
    return "".join(reversed(letters))


def colliding(prefix: str, count: int, keep) -> list[str]:
    """`count` names prefix + suffix whose FNV-1a hash `keep` keeps (applied
    to one hash, or to an array of them giving an array of truths)."""
    found: list[str] = []
    if np is not None:
        with np.errstate(over="ignore"):
            for indices, values in numpy_hashes(prefix.encode()):
                found.extend(prefix + suffix_text(index) for index in indices[keep(values)])
                if len(found) >= count:
                    return found[:count]
    else:
        for index, value in python_hashes(prefix.encode()):
            if keep(value):
                found.append(prefix + suffix_text(index))
                if len(found) == count:
                    return found
    raise ValueError(f"fewer than {count} colliding names after {prefix!r}")


@functools.cache
def element_names(count: int) -> tuple[str, ...]:
    buckets = bucket_count(count)
    return tuple(colliding("e", count, lambda values: values % buckets == 0))


@functools.cache
def variable_names(count: int) -> tuple[str, ...]:
    buckets = bucket_count(count)
    return tuple(colliding("v", count, lambda values: values % buckets == 0))


@functools.cache
def attribute_names(count: int) -> tuple[str, ...]:
    slots = 32
    while slots < 2 * count:
        slots *= 2
    # A run of slots 1/64 of the table wide: the names fill it and spill
    # into one cluster, which every later name walks.
    window = max(1, slots // 64)
    return tuple(colliding("a", count, lambda values: (slot_mix(values) & (slots - 1)) < window))


def one_tag(count: int) -> str:
    return "<p " + " ".join(f"{name}=x" for name in attribute_names(count)) + ">x</p>"


def stray_end_tag(count: int) -> str:
    names = element_names(count)
    return "".join(f"<{name}>" for name in names) + "".join(f"</{name}>" for name in reversed(names)) + "</zz>"


def names_then_loop(count: int) -> str:
    return "".join(f"{{{{ {name} }}}}" for name in variable_names(count)) + '<p c-for="t in rows">x</p>'
