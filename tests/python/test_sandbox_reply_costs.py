"""What a reply costs the host: linear work whatever a worker sends.

Keys that all hash alike would cost a set or dict time quadratic in their
number: more than a few in one container are refused, before anything is
built when the scan can tell their hashes (ints, floats, complex numbers,
Fractions, timedeltas, tuples of them), as the keys are built otherwise
(Decimals, frozensets, declared types), in a reply of at most a megabyte. A
long Fraction is built without reducing it again. An exception comes
through as itself only when an evaluation can raise it, with fields of
their documented types and within what an honest worker sends, so that
printing it costs no more than the reply.
"""

from __future__ import annotations

import builtins
import collections
import datetime
import decimal
import fractions
import math
import os
import pickle
import sys
import traceback
from random import Random

import pytest
from hypothesis import given, settings, strategies as st

from zarvo_core import _isolation, _reply_keys, _wire, _worker, sandbox
from zarvo_core._native import _scan_reply

from test_sandbox_replies import MERSENNE, colliding_keys, fraction_of

ALLOWED = _wire.reply_types(sandbox.DEFAULT_TYPES)
LIMIT = 2**24


def read(data: bytes) -> object:
    return _wire.read_reply(data, ALLOWED, LIMIT)


def tuples_that_hash_alike(count: int) -> list[tuple[int, int]]:
    """Pairs of ints whose items hash differently but which hash alike as
    tuples: the second item solved for the first from the tuple mixing."""
    size = 2**64
    prime_1, prime_2, prime_5 = 11400714785074694791, 14029467366897019727, 2870177450012600261
    target = hash((7, 8)) % size
    want = (target - (2 ^ prime_5 ^ 3527539)) * pow(prime_1, -1, size) % size
    want = ((want >> 31) | (want << 33)) % size  # the rotation undone
    pairs = []
    first = 0
    while len(pairs) < count:
        first += 1
        acc = (prime_5 + (hash(first) % size) * prime_2) % size
        acc = ((acc << 31) | (acc >> 33)) % size * prime_1 % size
        lane = (want - acc) * pow(prime_2, -1, size) % size
        second = lane - size if lane >= 2**63 else lane
        if -MERSENNE < second < MERSENNE and second != -1 and hash((first, second)) == hash((7, 8)):
            pairs.append((first, second))
    return pairs


def split_items(keys: list[object]) -> list[bytes]:
    """Each key's own pickle, without its protocol and STOP."""
    return [pickle.dumps(key, 5)[2:-1] for key in keys]


# Before Python 3.11 a Fraction pickles as its ratio in text, whose hash the
# scan leaves to the host.
FRACTIONS_AS_INTS = sys.version_info >= (3, 11)

ALIKE = {
    "ints": [5 + k * MERSENNE for k in range(20)],
    "negative ints, and -1 with -2": [-1] + [-2 - k * MERSENNE for k in range(19)],
    "floats": [1.5 * 2.0 ** (61 * k) for k in range(-8, 12)],
    "ints and floats": [3 + k * MERSENNE for k in range(10)] + [3.0 * 2.0 ** (-61 * k) for k in range(1, 11)],
    **({"Fractions": [fractions.Fraction(1 + k * MERSENNE, 3) for k in range(20)]} if FRACTIONS_AS_INTS else {}),
    "complex numbers": [complex(1.5 * 2.0 ** (61 * k), 2.0) for k in range(-8, 12)],
    "tuples of unequal items": tuples_that_hash_alike(20),
    "tuples with a text": [("x", 1 + k * MERSENNE) for k in range(20)],
}


@pytest.mark.parametrize("keys", ALIKE.values(), ids=ALIKE.keys())
@pytest.mark.parametrize("kind", [set, frozenset, dict])
def test_keys_that_hash_alike_are_refused_before_anything_is_built(keys, kind):
    assert len({hash(key) for key in keys}) <= 2 and len(set(keys)) == len(keys)
    items = split_items(keys)
    if kind is dict:
        data = b"\x80\x05}(" + b"".join(item + b"N" for item in items) + b"u."
    else:
        data = (b"\x80\x05\x8f(" + b"".join(items) + b"\x90.") if kind is set else \
            (b"\x80\x05(" + b"".join(items) + b"\x91.")
    with pytest.raises(pickle.UnpicklingError, match="may not hold more than 16 keys that hash alike"):
        read(data)
    # Sixteen pass: a few keys alike cost the host little.
    few = dict.fromkeys(keys[:16]) if kind is dict else kind(keys[:16])
    assert read(pickle.dumps(few, 5)) == few


def family_of_one_hash(random: Random) -> list[object]:
    """Up to 17 distinct keys of one kind, most or all of which hash alike."""
    kind = random.choice(["fraction"] * FRACTIONS_AS_INTS + ["complex", "timedelta", "int", "float", "tuple"])
    if kind == "fraction":  # a negative one apart: its hash is signed
        base = fractions.Fraction(random.randrange(-10**30, 10**30), random.randrange(1, 10**30))
        return [fractions.Fraction(base.numerator + k * MERSENNE * base.denominator, base.denominator)
                for k in range(17)]
    if kind == "complex":
        real, imag = random.uniform(-1e6, 1e6), random.uniform(-1e6, 1e6)
        return [complex(real * 2.0 ** (61 * k), imag) for k in range(-8, 9)]
    if kind == "timedelta":  # tuples of their three ints, mostly unalike
        return [datetime.timedelta(random.randrange(-10**8, 10**8), random.randrange(86400)) for _ in range(17)]
    number = random.randrange(-10**20, 10**20)
    if kind == "int":
        return [number + k * MERSENNE for k in range(-8, 9)]
    if kind == "float":
        return [number / 7 * 2.0 ** (61 * k) for k in range(-8, 9)]
    return [(number + k * MERSENNE, "a") for k in range(-8, 9)]


def test_the_scan_refuses_exactly_when_the_host_s_hashes_say_so():
    random = Random(7)
    for _ in range(300):
        keys = set(family_of_one_hash(random))
        alike = max(collections.Counter(map(hash, keys)).values())
        refused = False
        try:
            read(pickle.dumps(keys, 5))
        except pickle.UnpicklingError:
            refused = True
        assert refused == (alike > 16), (sorted(keys, key=str)[:2], alike)


def test_a_large_reply_with_many_such_keys_is_refused():
    keys = dict.fromkeys(decimal.Decimal(k) for k in range(600))
    data = pickle.dumps([keys, "x" * _wire.KEY_CHECK_BYTES], 5)
    with pytest.raises(pickle.UnpicklingError, match="may not hold so many keys whose hash is known only once"):
        read(data)


def test_the_issue_s_40_000_keys_are_refused_in_one_pass():
    data = colliding_keys(40_000, "set")
    with pytest.raises(pickle.UnpicklingError, match="keys that hash alike"):
        _wire.read_reply(data, _wire.reply_types(set()), 16 * 2**20)


def hash_calls(monkeypatch) -> list[object]:
    """The keys whose hash the Python reader takes, in order."""
    seen: list[object] = []
    real = _reply_keys._counted_keys

    def counting(items, stride, tally):
        seen.extend(items[::stride])
        return real(items, stride, tally)

    monkeypatch.setattr(_reply_keys, "_counted_keys", counting)
    return seen


@pytest.mark.parametrize("kind", [set, frozenset, dict])
def test_keys_made_by_calls_are_hashed_before_their_container_takes_them(monkeypatch, kind):
    seen = hash_calls(monkeypatch)
    # 600 Decimals that all hash alike: past what the host may insert blindly.
    alike = [decimal.Decimal(1 + k * MERSENNE) for k in range(600)]
    with pytest.raises(pickle.UnpicklingError, match="may not hold more than 16 keys that hash alike"):
        read(pickle.dumps(dict.fromkeys(alike) if kind is dict else kind(alike), 5))
    # Honest keys of the same kinds are read back as they were, each hashed once.
    honest = [decimal.Decimal(k) / 8 for k in range(1, 1000)] + [frozenset({k}) for k in range(300)]
    value = dict.fromkeys(honest) if kind is dict else kind(honest)
    seen.clear()
    assert read(pickle.dumps(value, 5)) == value
    assert len(seen) == len(value) + 300  # and each frozenset's own item


def test_a_long_fraction_is_built_without_reducing_it_again(monkeypatch):
    honest = fractions.Fraction(3, 2) ** 200_000
    calls = []
    real_gcd = math.gcd
    monkeypatch.setattr(math, "gcd", lambda *numbers: calls.append(numbers) or real_gcd(*numbers))
    assert read(fraction_of(honest.numerator, honest.denominator)) == honest
    assert calls == []
    # One a hostile worker sent unreduced stays as it came: the same value.
    unreduced = read(fraction_of(6 * 3**200_000, -6 * 2**200_000))
    assert (unreduced.numerator, unreduced.denominator) == (-6 * 3**200_000, 6 * 2**200_000)
    assert calls == []
    assert unreduced.numerator * honest.denominator == -unreduced.denominator * honest.numerator
    # A short one is reduced.
    assert read(fraction_of(6, -4)) == fractions.Fraction(-3, 2)
    assert read(fraction_of(6, -4)).denominator == 2
    with pytest.raises(pickle.UnpicklingError, match="zero denominator"):
        read(fraction_of(1, 0))


@pytest.mark.parametrize("description, raised", [
    ((_wire.BUILTIN, "KeyError", (7,)), KeyError(7)),
    ((_wire.BUILTIN, "OSError", (2, "nope", "/etc/x"), (2, "nope", "/etc/x", None)), FileNotFoundError(2, "nope")),
    ((_wire.BUILTIN, "SyntaxError", ("bad", ("<expr>", 1, 2, "x +", 1, 3))),
     SyntaxError("bad", ("<expr>", 1, 2, "x +", 1, 3))),
    ((_wire.BUILTIN, "MemoryError", ()), None),
    ((_wire.BUILTIN, "OSError", ([1], {"a": 1}), ([1], {"a": 1}, None, None)), None),
    ((_wire.BUILTIN, "OSError", (2, "nope"), (2, "nope", [b"x"], None)), None),
    ((_wire.BUILTIN, "SyntaxError", ("bad", ("<expr>", "one", 2, "x +"))), None),
    ((_wire.BUILTIN, "IndentationError", ("bad", ("<expr>", 1, 1, "\tif 1:\n", 1, -1))),
     IndentationError("bad", ("<expr>", 1, 1, "\tif 1:\n", 1, -1))),
    ((_wire.BUILTIN, "UnicodeDecodeError", ("utf-8", b"a\xff", 1, 2, "invalid start byte")),
     UnicodeDecodeError("utf-8", b"a\xff", 1, 2, "invalid start byte")),
    ((_wire.BUILTIN, "SyntaxError", ("bad", ("<expr>", 1, 1, "x +", 1, 10**9))), None),
    ((_wire.BUILTIN, "TabError", ("bad", ("<expr>", 1, 10**9, "x +", 1, 10**9 + 1))), None),
    ((_wire.BUILTIN, "IndentationError", ("bad", ("<expr>", 1, 5, "x +", 1, 5))), None),
    ((_wire.BUILTIN, "SyntaxError", ("bad", ("<expr>", 0, 1, "x +", 0, 2))), None),
    ((_wire.BUILTIN, "SyntaxError", ("bad", ("<expr>", 10**5000, 1, "x +", 1, 2))), None),
    ((_wire.BUILTIN, "UnicodeDecodeError", ("utf-8", b"a\xff", 1, 3, "invalid start byte")), None),
    ((_wire.BUILTIN, "UnicodeEncodeError", ("ascii", "\xe9", 1, 0, "ordinal not in range")), None),
    ((_wire.BUILTIN, "UnicodeTranslateError", ("abc", -1, 2, "no")), None),
    ((_wire.BUILTIN, "OSError", (10**5000, "nope"), (10**5000, "nope", None, None)), None),
    ((_wire.BUILTIN, "OSError", (9, "bad descriptor"), (9, "bad descriptor", 2**40, None)), None),
], ids=["key", "os error", "syntax error", "memory", "errno and strerror untyped", "filename untyped",
        "lineno untyped", "no end offset", "unicode", "end offset past the text", "offset past the text",
        "offset one further", "line 0", "a line past a C int", "range past the object", "range reversed",
        "range before the object", "errno past a C int", "descriptor past a C int"])
def test_only_exceptions_an_evaluation_raises_come_through_with_typed_fields(description, raised):
    rebuilt = _isolation._rebuilt(description, "expression")
    if raised is None:
        assert type(rebuilt) is sandbox.WorkerFailure and rebuilt.cause == "result"
        assert str(rebuilt) == f"the evaluation raised {description[1]}"
    else:
        assert (type(rebuilt), rebuilt.args) == (type(raised), raised.args)


def test_an_exception_described_in_another_shape_is_refused():
    with pytest.raises(pickle.UnpicklingError, match="described in an unknown way"):
        _isolation._rebuilt((_wire.BUILTIN, "OSError", (1, "x"), "not a tuple"), "expression")


def honest_exceptions() -> list[Exception]:
    """Exceptions this interpreter raises, with fields at their honest
    extremes."""
    raised: list[Exception] = []
    sources = ["f(1,\n2", "'\'\'abc\ndef", "(1 +\n  2 3)", "\tif 1:\n  x\n\ty", "if 1:\n\tx\n        y", "f'{'",
               "x = 1 +", "a b", "é ö", "\x00"]
    for source in sources:
        for mode in ("eval", "exec"):
            try:
                compile(source, "<expr>", mode)
            except (SyntaxError, ValueError) as error:
                raised.append(error)
    for run in [lambda: b"a\xff".decode(), lambda: b"\xe2\x82".decode(), lambda: "\xe9".encode("ascii"),
                lambda: "a\udc80".encode(), lambda: os.stat("/no/such/file"), lambda: os.rename("/no/a", "/no/b"),
                lambda: os.fstat(2**31 - 1)]:
        try:
            run()
        except (UnicodeError, OSError) as error:
            raised.append(error)
    raised.append(UnicodeTranslateError("abc", 1, 3, "no mapping"))
    raised.append(BlockingIOError(11, "would block", 5))
    return raised


def fields(error: BaseException) -> tuple[object, ...]:
    names = ["args", "errno", "strerror", "filename", "filename2", "msg", "lineno", "offset", "text", "end_lineno",
             "end_offset", "encoding", "object", "start", "end", "reason", "characters_written"]
    return (type(error), *(getattr(error, name, None) for name in names))


def test_what_this_interpreter_raises_comes_through_whole():
    for error in honest_exceptions():
        described = _worker._describe_exception(error, LIMIT)
        payload = _wire.read_reply(pickle.dumps(described, _wire.PROTOCOL), ALLOWED, LIMIT, _wire.DESCRIBED_DEPTH)
        assert fields(_isolation._rebuilt(payload, "expression")) == fields(error)


SENT_TYPES = sorted((kind for kind in vars(builtins).values() if isinstance(kind, type) and issubclass(kind, Exception)
                     and kind.__module__ == "builtins" and kind is not MemoryError), key=lambda kind: kind.__name__)
# Extremes that cost nothing to refuse: any that a field's cost follows
# (an offset, a range) is at most a megabyte, so that a host that drew it
# would print a megabyte and fail below, not a gigabyte.
BIG = st.sampled_from([0, 1, -1, -2, 2**20, -(2**20), 2**31 - 1, 2**31, -(2**31) - 1, 2**63, -(2**63), 10**5000])
TEXT = st.one_of(st.text(max_size=20), st.sampled_from(["", "\n", " " * 3000 + "x\n", "\t\x00\u200b" * 700]))
VALUE = st.one_of(st.none(), BIG, st.integers(), TEXT, st.binary(max_size=20))


@st.composite
def described_exceptions(draw) -> tuple[object, ...]:
    kind = draw(st.sampled_from(SENT_TYPES))
    text = draw(st.one_of(st.none(), TEXT))
    span = len(text) if text else 0
    near = st.one_of(BIG, st.integers(-2, span + 3))
    fields: tuple[object, ...] = ()
    if issubclass(kind, SyntaxError):
        args: tuple[object, ...] = (draw(VALUE), (draw(st.one_of(st.none(), TEXT)), draw(near), draw(near), text,
                                                  draw(near), draw(near)))
    elif kind in (UnicodeEncodeError, UnicodeDecodeError, UnicodeTranslateError):
        thing = draw(st.binary(max_size=40)) if kind is UnicodeDecodeError else (text or "")
        bounds = st.one_of(BIG, st.integers(-2, len(thing) + 2))
        args = (thing, draw(bounds), draw(bounds), draw(TEXT))
        if kind is not UnicodeTranslateError:
            args = (draw(st.sampled_from(["utf-8", "ascii"])), *args)
    elif issubclass(kind, OSError):
        args = tuple(draw(st.lists(VALUE, max_size=5)))
        fields = (draw(st.one_of(st.none(), BIG)), draw(st.one_of(st.none(), TEXT)), draw(VALUE), draw(VALUE))
    else:
        args = tuple(draw(st.lists(VALUE, max_size=3)))
    return (_wire.BUILTIN, kind.__name__, args, fields) if issubclass(kind, OSError) else \
        (_wire.BUILTIN, kind.__name__, args)


def printed_length(error: BaseException) -> int:
    """The length of the texts the host makes of an exception: str, repr
    and the traceback a log writes."""
    length = 0
    for show in (str, repr, lambda error: "".join(traceback.format_exception(error))):
        try:
            length += len(show(error))
        except ValueError:  # an int past the interpreter's digit limit: refused as it is printed
            pass
    return length


@given(described_exceptions())
@settings(max_examples=int(os.environ.get("ZARVO_SANDBOX_EXAMPLES", "15")) * 40)
def test_a_rebuilt_exception_prints_in_text_linear_in_its_reply(description):
    data = pickle.dumps(description, _wire.PROTOCOL)
    try:
        payload = _wire.read_reply(data, ALLOWED, LIMIT, _wire.DESCRIBED_DEPTH)
    except pickle.UnpicklingError:
        return
    rebuilt = _isolation._rebuilt(payload, "expression")
    # A character may print as ten (its escape in a repr), and a text
    # appears in each of the three.
    assert printed_length(rebuilt) <= 32 * len(data) + 2048, (description, type(rebuilt))


def test_keys_that_cost_much_to_compare_are_counted_by_their_size():
    """60 frozensets of 2,000 ints: few keys, but each comparison of two
    that hash alike walks a whole set, so the host checks their hashes."""
    keys = {frozenset(range(k, k + 2000)) for k in range(60)}
    few = {frozenset(range(k, k + 2)) for k in range(60)}
    bits = [_native_scan(pickle.dumps(value, _wire.PROTOCOL)) for value in (keys, few)]
    assert bits == [2, 0]


def _native_scan(data: bytes) -> int:
    found, _, _ = _scan_reply(data, DEFAULT_ALLOWED_HERE, _wire.ATOMS, _wire._NEVER_NAMED, 2**24, _wire.MAX_DEPTH)
    return found & 2


DEFAULT_ALLOWED_HERE = _wire.reply_types(sandbox.DEFAULT_TYPES)
