"""Writes seeds/: honest reply pickles and hostile ones, each after the byte
that picks the scan's limits (0xFF: the largest size, a depth of 16)."""

import datetime
import decimal
import fractions
import pickle
from pathlib import Path

HERE = Path(__file__).resolve().parent
MERSENNE = 2**61 - 1

SEEDS = {
    "flat": pickle.dumps([1, "a", None, True, 2.5, b"x"], 5),
    "nested": pickle.dumps({"a": [(1, 2), {3, 4}], "b": frozenset({"x"})}, 5),
    "atoms": pickle.dumps([decimal.Decimal("1.5"), fractions.Fraction(2, 3), datetime.date(2024, 1, 2)], 5),
    "shared": pickle.dumps([["x" * 40] * 3] * 3, 5),
    "colliding_keys": b"\x80\x05\x8f(" + b"".join(
        b"\x8a\x09" + (5 + k * MERSENNE).to_bytes(9, "little", signed=True) for k in range(20)) + b"\x90.",
    "colliding_tuples": pickle.dumps({("x", 1 + k * MERSENNE): None for k in range(20)}, 5),
    "decimal_keys": pickle.dumps({decimal.Decimal(k): None for k in range(40)}, 5),
    "holds_itself": b"\x80\x05]\x94(h\x00e.",
    "deep": b"\x80\x05)" + b"\x85" * 40 + b".",
    # app.Point (declared) made by NEWOBJ and filled, by NEWOBJ_EX, and
    # filled through the memo, in a frame.
    "declared_calls": b"\x80\x05\x95\x05\x00\x00\x00\x00\x00\x00\x00]\x94(\x8c\x03app\x8c\x05Point\x93\x94)\x81}b"
                      b"h\x01)}\x92h\x01)\x81\x94h\x02}b\x86e.",
}

for name, data in SEEDS.items():
    (HERE / "seeds" / name).write_bytes(b"\xff" + data)
