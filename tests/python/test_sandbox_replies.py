"""What the host takes from a worker, and what it keeps of its own.

A reply is untrusted input: whatever bytes a worker sends (one whose
expression escaped the policy there), the host gives a value no larger than
an honest reply, or refuses it as `WorkerFailure('result')`, before building
it, within bounded memory and time (keys that hash alike, long Fractions:
see also test_sandbox_reply_costs.py). Every honest reply is read back as it was sent.
An `OSError` crosses with its file names. A policy's callables are the
host's, shared and never copied, and a policy stored by the previous
release loads.
"""

from __future__ import annotations

import dataclasses
import datetime
import decimal
import enum
import fractions
import functools
import io
import os
import pickle
import pickletools
import socket
import subprocess
import sys
import textwrap
import threading
import time
import tracemalloc

import pytest
from hypothesis import given, settings, strategies as st

from zarvo_core import _wire, _worker, sandbox

from own_measures import held_by, in_a_fresh_process

LIMIT = 2**20
DEFAULT_ALLOWED = _wire.reply_types(sandbox.DEFAULT_TYPES)
DECLARED = set(DEFAULT_ALLOWED.values()) - _wire.ATOMS - _wire.CONTAINERS


def read(data: bytes, limit: int = LIMIT) -> object:
    return _wire.read_reply(data, DEFAULT_ALLOWED, limit)


def deep_tuple_key(depth: int) -> bytes:
    """A dict whose key is a tuple `depth` deep: hashing it recurses in C."""
    return b"\x80\x05}" + b")" + b"\x85" * depth + b"K\x00s."


def doubling(levels: int) -> bytes:
    """A list that holds its predecessor twice, `levels` times: small, but
    2**levels strings when walked."""
    stream = b"\x80\x05\x8c\x01x\x94"
    for level in range(levels):
        stream += b"h" + bytes((level,)) + b"\x86\x94"
    return stream + b"."


def long_string_repeated(length: int, times: int) -> bytes:
    return (b"\x80\x05](X" + length.to_bytes(4, "little") + b"a" * length + b"\x94"
            + b"h\x00" * times + b"e.")


MERSENNE = 2**61 - 1  # ints this far apart hash alike


def long_int(number: int) -> bytes:
    data = number.to_bytes(number.bit_length() // 8 + 1, "little", signed=True)
    return b"\x8b" + len(data).to_bytes(4, "little") + data


def colliding_keys(count: int, container: str) -> bytes:
    """A set, frozenset or dict of `count` distinct ints that all hash alike."""
    keys = [long_int(5 + k * MERSENNE) for k in range(count)]
    if container == "set":
        return b"\x80\x05\x8f(" + b"".join(keys) + b"\x90."
    if container == "frozenset":
        return b"\x80\x05(" + b"".join(keys) + b"\x91."
    return b"\x80\x05}(" + b"N".join(keys) + (b"N" if keys else b"") + b"u."


def fraction_of(numerator: int, denominator: int) -> bytes:
    """A Fraction of the two ints as they come, reduced or not."""
    return (b"\x80\x05\x8c\tfractions\x8c\x08Fraction\x93" + long_int(numerator) + long_int(denominator)
            + b"\x86R.")


# (what the reply is, its pickle, part of the refusal)
HOSTILE = [
    ("a tuple 300,000 deep as a dict key", deep_tuple_key(300_000), "nested more than 200 levels deep"),
    ("list(range(50_000_000)), by GLOBAL",
     b"\x80\x05cbuiltins\nlist\ncbuiltins\nrange\nJ\x80\xf0\xfa\x02\x85R\x85R.", "may not hold the opcode b'c'"),
    ("list(range(50_000_000)), by STACK_GLOBAL",
     b"\x80\x05\x8c\x08builtins\x8c\x04list\x93\x8c\x08builtins\x8c\x05range\x93J\x80\xf0\xfa\x02\x85R\x85R.",
     "may not hold builtins.list"),
    ("bytes(10**9)", b"\x80\x05\x8c\x08builtins\x8c\x05bytes\x93J\x00\xca\x9a;\x85R.", "may not hold builtins.bytes"),
    ("a memo index of 2**24, which reserves 256 MiB", b"\x80\x05Nr\x00\x00\x00\x01.", "the opcode b'r'"),
    ("a Fraction from text: 10**10**10",
     b"\x80\x05\x8c\tfractions\x8c\x08Fraction\x93\x8c\x0c1e9999999999\x85R.", "Fraction is made of two ints"),
    ("a megabyte string, 30 times", long_string_repeated(2**20, 30), "may not be larger than"),
    ("a pair of pairs, 60 deep in sharing", doubling(60), "may not be larger than"),
    ("a list that holds itself", b"\x80\x05]\x94(h\x00e.", "may not hold itself"),
    ("a list filled after it was placed", b"\x80\x05]\x94\x85h\x00K\x01a.", "before it places it"),
    ("a list that holds itself through another", b"\x80\x05]\x94]\x94h\x00aa.", "before it places it"),
    ("a class as a value", b"\x80\x05\x8c\x08builtins\x8c\x05range\x93.", "a class only to call it"),
    ("a bytearray the policy does not declare", b"\x80\x05\x96\x01\x00\x00\x00\x00\x00\x00\x00x.",
     "may not hold builtins.bytearray"),
    ("the same object twice, by DUP", b"\x80\x05]2a.", "the opcode b'2'"),
    ("an extension code", b"\x80\x05\x82\x01.", "the opcode b'\\x82'"),
    ("a persistent id", b"\x80\x05K\x01Q.", "the opcode b'Q'"),
    ("an out-of-band buffer", b"\x80\x05\x97.", "the opcode b'\\x97'"),
    ("a string longer than the reply", b"\x80\x05X\xff\xff\xff\x7fab.", "longer than the reply"),
    ("a frame longer than the reply", b"\x80\x05\x95\xff\xff\xff\xff\x00\x00\x00\x00N.", "frame is longer"),
    ("a memo reference to nothing", b"\x80\x05h\x05.", "did not keep"),
    ("two values", b"\x80\x05K\x01K\x02.", "ends with one value"),
    ("a call of something not a class", b"\x80\x05K\x01)R.", "calls only the classes it names"),
    ("no STOP", b"\x80\x05K\x01", "ends before its STOP"),
    ("not a pickle", b"hello", "protocol 2 to 5"),
]


def hostile_refusals() -> dict[str, tuple[str | None, int]]:
    """Each hostile reply's refusal (None when it is read), and the peak of
    the memory traced as it is read."""
    found = {}
    for name, data, _ in HOSTILE:
        tracemalloc.start()
        try:
            try:
                read(data)
                refusal = None
            except pickle.UnpicklingError as error:
                refusal = str(error)
            peak = tracemalloc.get_traced_memory()[1]
        finally:
            tracemalloc.stop()
        found[name] = (refusal, peak)
    return found


@pytest.fixture(scope="module")
def hostile_read():
    # The peak is the whole process's: measured where no other thread runs.
    return in_a_fresh_process(hostile_refusals)


@pytest.mark.parametrize("name, data, message", HOSTILE, ids=[row[0] for row in HOSTILE])
def test_a_hostile_reply_is_refused_before_it_is_built(hostile_read, name, data, message):
    refusal, peak = hostile_read[name]
    assert refusal is not None and message in refusal, refusal
    assert peak < 4 * len(data) + 2**20, peak


def in_a_worker_send_as_reply(kind: int, body: bytes) -> None:
    """Run in a worker: sends `body` as the reply to the request being
    evaluated, then ends the worker, as one whose expression escaped the
    policy could."""
    frame = sys._getframe()
    while frame is not None:
        names = frame.f_locals
        request_id = names.get("request_id")
        connected = next((value for value in names.values() if isinstance(value, socket.socket)), None)
        if type(request_id) is int and connected is not None:
            connected.sendall(_wire.HEADER.pack(len(body) + 1, request_id) + bytes((kind,)) + body)
            os._exit(0)
        frame = frame.f_back
    raise AssertionError("no request in the frames above")


@pytest.fixture(scope="module")
def isolated():
    with sandbox.IsolatedSandbox(sandbox.Policy(), workers=1, reply_limit=LIMIT, time_limit=5.0) as evaluator:
        yield evaluator


SENT = [
    ("the deep dict key", _wire.VALUE, deep_tuple_key(300_000)),
    ("list(range(50_000_000))", _wire.VALUE, HOSTILE[2][1]),
    ("the memo index", _wire.VALUE, HOSTILE[4][1]),
    ("40,000 keys that hash alike", _wire.VALUE, colliding_keys(40_000, "set")),
    ("an exception described by a deep tuple", _wire.RAISED,
     b"\x80\x05K\x00\x8c\x08KeyError" + b")" + b"\x85" * 300_000 + b"\x85\x87."),
]


@pytest.mark.parametrize("name, kind, body", SENT, ids=[row[0] for row in SENT])
def test_whatever_a_worker_sends_the_host_refuses_as_result_and_goes_on(isolated, name, kind, body):
    with pytest.raises(sandbox.WorkerFailure) as caught:
        isolated.evaluate("send(kind, body)", {"send": in_a_worker_send_as_reply, "kind": kind, "body": body})
    assert caught.value.cause == "result"
    assert str(caught.value).startswith("the reply can't be read back: UnpicklingError: ")
    assert isolated.evaluate("[n] * 2", {"n": 1}) == [1, 1]


# A text of the worker's choosing, where the message shows it.
CHOSEN_TEXT = "first line\r\nTraceback (most recent call last):\n\x1b[2J\u2028  forged\tline " + "x" * 100_000


@pytest.mark.parametrize("kind, failure, start", [
    (_wire.REFUSED, sandbox.WorkerFailure, "first line Traceback (most recent call last): [2J forged line xxx"),
    (_wire.UNLOADABLE, TypeError, "argument 'context' can't be loaded in a worker process: first line Traceback"),
])
def test_a_text_the_worker_chose_is_one_line_of_bounded_length(isolated, kind, failure, start):
    with pytest.raises(failure) as caught:
        isolated.evaluate("send(kind, body)", {"send": in_a_worker_send_as_reply, "kind": kind,
                                                "body": CHOSEN_TEXT.encode()})
    message = str(caught.value)
    assert message.startswith(start) and message.endswith("x [cut]")
    assert message.isprintable() and len(message) < 1100
    assert isolated.evaluate("[n] * 2", {"n": 1}) == [1, 1]


# -- honest replies ---------------------------------------------------------------

ATOMS = st.one_of(
    st.none(), st.booleans(), st.integers(), st.integers(min_value=-(2**300), max_value=2**300),
    st.floats(allow_nan=False), st.complex_numbers(allow_nan=False), st.text(max_size=40), st.binary(max_size=40),
    st.decimals(allow_nan=False), st.fractions(), st.dates(), st.datetimes(timezones=st.just(datetime.timezone.utc)),
    st.times(), st.timedeltas(), st.builds(range, st.integers(-5, 5), st.integers(-5, 50), st.integers(1, 3)))
HASHABLE = st.one_of(st.integers(), st.text(max_size=10), st.tuples(st.integers(), st.text(max_size=5)))
VALUES = st.recursive(ATOMS, lambda inner: st.one_of(
    st.lists(inner, max_size=6), st.tuples(inner, inner), st.dictionaries(HASHABLE, inner, max_size=5),
    st.sets(HASHABLE, max_size=5), st.frozensets(HASHABLE, max_size=5)), max_leaves=40)


def worker_pickle(value: object) -> bytes | None:
    """The reply a worker sends for `value`, or None when it refuses it."""
    try:
        _worker.check_reply(value, LIMIT, DECLARED)
    except _worker._Refused:
        return None
    return _worker._dumps_reply(value, DECLARED)


@given(VALUES)
@settings(max_examples=300)
def test_every_value_a_worker_sends_is_read_back_as_it_was(value):
    data = worker_pickle(value)
    if data is not None:
        assert read(data) == value


@pytest.mark.parametrize("value", [
    functools.reduce(lambda inner, _: [inner], range(_wire.MAX_DEPTH - 1), []),  # as deep as a worker sends
    ["x" * 1000] * ((LIMIT - 2) // 1005),  # one string, repeated up to the limit
    ["é" * 100, "€" * 100] * 4900,  # counted in characters, as the worker counts them
    [decimal.Decimal("1.5"), fractions.Fraction(2, 3), 3j, datetime.datetime(2024, 1, 2)] * 20_000,
    {(1, "a"): frozenset({(2, 3)}), "s": {None, True}, b"k": (range(10**18),)},
], ids=["deepest", "repeated up to the limit", "characters", "atoms by the thousand", "keys"])
def test_honest_replies_at_the_worker_s_limits_are_read(value):
    data = worker_pickle(value)
    assert data is not None
    assert read(data) == value


def test_an_exception_described_at_the_worker_s_depth_is_read():
    args = (functools.reduce(lambda inner, _: (inner,), range(_wire.MAX_DEPTH - 2), ()),)
    described = _worker._describe_exception(KeyError(*args), LIMIT)
    assert described[0] == _wire.BUILTIN
    data = pickle.dumps(described, _wire.PROTOCOL)
    assert _wire.read_reply(data, DEFAULT_ALLOWED, LIMIT, _wire.DESCRIBED_DEPTH) == described
    with pytest.raises(pickle.UnpicklingError, match="nested more than 200"):
        read(data)


# -- random and mutated replies -------------------------------------------------------

FRAGMENTS = [b")", b"\x85", b"]", b"}", b"(", b"e", b"u", b"t", b"h\x00", b"h\x01", b"\x94", b"R", b"\x81", b"b",
             b"\x93", b"\x8c\x08builtins", b"\x8c\x05range", b"\x8c\x04list", b"r\x00\x00\x00\x01", b"K\x07",
             b"X\x00\x00\x10\x00", b"\x95\x00\x00\x00\x10\x00\x00\x00\x00", b"a", b"s", b"2", b"0", b"."]


HONEST = st.builds(pickle.dumps, VALUES, st.sampled_from([2, 4, 5]))
HOSTILE_SHAPES = st.one_of(
    st.integers(1, 3000).map(lambda depth: b"\x80\x05)" + b"\x85" * depth + b"."),
    st.integers(1, 3000).map(deep_tuple_key),
    st.integers(1, 40).map(doubling),
    st.tuples(st.integers(0, 3000), st.integers(0, 300)).map(lambda shape: long_string_repeated(*shape)),
    st.tuples(st.integers(0, 3000), st.sampled_from(["set", "frozenset", "dict"])).map(
        lambda shape: colliding_keys(*shape)),
    # Parts with a common factor, up to what the host still writes as text.
    st.tuples(st.integers(1, 14_000), st.integers(1, 14_000)).map(
        lambda bits: fraction_of(6 * (2 ** bits[0] - 1), -6 * (2 ** bits[1] - 1))))


@st.composite
def mutated(draw, pickles):
    data = bytearray(draw(pickles))
    for _ in range(draw(st.integers(0, 6))):
        where = draw(st.integers(0, len(data)))
        how = draw(st.sampled_from(["flip", "insert", "delete", "repeat"]))
        if how == "flip" and where < len(data):
            data[where] = draw(st.integers(0, 255))
        elif how == "insert":
            data[where:where] = draw(st.sampled_from(FRAGMENTS))
        elif how == "delete":
            del data[where:where + draw(st.integers(1, 8))]
        else:  # a run of the bytes there, as a hostile stream repeats an opcode
            data[where:where] = bytes(data[where:where + draw(st.integers(1, 3))]) * draw(st.integers(2, 2000))
    return bytes(data)


REPLIES = st.one_of(mutated(HONEST), mutated(HOSTILE_SHAPES), st.binary(max_size=200).map(lambda tail: b"\x80\x05" + tail),
                    st.lists(st.sampled_from(FRAGMENTS), max_size=400).map(lambda parts: b"\x80\x05" + b"".join(parts)))


@given(REPLIES)
@settings(max_examples=int(os.environ.get("ZARVO_SANDBOX_EXAMPLES", "15")) * 40)
def test_any_reply_gives_a_bounded_value_or_a_clean_refusal(data):
    started = time.thread_time()
    try:
        value, held = held_by(lambda: read(data, limit=2**16))
    except pickle.UnpicklingError:
        return
    finally:
        # A guard against work that grows faster than the reply: reading
        # one of these takes milliseconds (of this thread's time: other
        # threads of the process may run meanwhile).
        assert time.thread_time() - started < 2.0
    assert held < 256 * len(data) + 2**16, (held, len(data))
    # What the host then does with it stays shallow and small.
    depth, parts = shape(value)
    assert depth <= _wire.MAX_DEPTH and parts <= 2**16 // 2 + 1
    hash(pickle.dumps(value))
    repr(value)


def shape(value: object) -> tuple[int, int]:
    """How deep containers nest in `value`, and how many parts it has, a
    shared part counted each time it appears."""
    known: dict[int, tuple[int, int]] = {}
    open_ids: set[int] = set()
    stack = [(value, None)]
    while stack:
        part, children = stack.pop()
        if type(part) not in _wire.CONTAINERS:
            known[id(part)] = (0, 1)
            continue
        if children is None:
            assert id(part) not in open_ids, "a part holds itself"
            open_ids.add(id(part))
            children = [*part.keys(), *part.values()] if type(part) is dict else list(part)
            stack.append((part, children))
            stack.extend((child, None) for child in children if id(child) not in known)
            continue
        open_ids.discard(id(part))
        depth = 1 + max((known[id(child)][0] for child in children), default=0)
        known[id(part)] = (depth, 1 + sum(known[id(child)][1] for child in children))
    return known[id(value)]


# -- a reply makes new objects only --------------------------------------------------

class Status(enum.Enum):
    OPEN = "open"
    DONE = "done"


@dataclasses.dataclass
class Point:
    x: int
    y: int


class Single:
    """A class whose `__new__` hands out one instance to all."""

    def __new__(cls) -> Single:
        return SINGLE


class SharedDict(dict):
    def __new__(cls) -> SharedDict:
        return SHARED_DICT


class SharedList(list):
    def __new__(cls) -> SharedList:
        return SHARED_LIST


class SharedSet(set):
    def __new__(cls) -> SharedSet:
        return SHARED_SET


class Monostate:
    """A class whose instances share one dict of attributes."""

    shared: dict[str, object] = {"state": "kept"}

    def __init__(self, *args: object) -> None:
        self.__dict__ = Monostate.shared


class Plain:
    pass


class FreshDict(dict):
    pass


class FreshList(list):
    pass


class FreshSet(set):
    pass


SINGLE = object.__new__(Single)
SINGLE.state = "kept"
SHARED_DICT = dict.__new__(SharedDict)
SHARED_DICT["kept"] = 1
SHARED_LIST = list.__new__(SharedList)
SHARED_LIST.append("kept")
SHARED_SET = set.__new__(SharedSet)
SHARED_SET.add("kept")
FILLED_TYPES = {Status, Point, Single, SharedDict, SharedList, SharedSet, Monostate, Plain, FreshDict, FreshList,
                FreshSet}
FILLED_ALLOWED = _wire.reply_types(sandbox.DEFAULT_TYPES | FILLED_TYPES)


def host_objects() -> object:
    """What the host holds that a reply could reach by a call of a
    declared class: all of it must stay as it is."""
    return ([(member, member.value, member.name, vars(member).copy()) for member in Status],
            vars(SINGLE).copy(), dict(SHARED_DICT), list(SHARED_LIST), set(SHARED_SET), dict(Monostate.shared))


def short_text(text: str) -> bytes:
    return b"\x8c" + bytes((len(text),)) + text.encode()


def made_by(name: str, call: str) -> bytes:
    """The pickle ops that push what a call of the class `name` of this
    module returns: by REDUCE of `('open',)`, or by NEWOBJ or NEWOBJ_EX of
    no arguments."""
    named = short_text(__name__) + short_text(name) + b"\x93"
    return named + {"reduce": short_text("open") + b"\x85R", "newobj": b")\x81", "newobj_ex": b")}\x92"}[call]


# The fills, each as it follows the object it fills.
FILLS = {
    "BUILD": b"}" + short_text("state") + short_text("evil") + b"sb",
    "SETITEMS": b"(" + short_text("evil") + b"K\x01u",
    "SETITEM": short_text("evil") + b"K\x01s",
    "APPENDS": b"(" + short_text("evil") + b"e",
    "APPEND": short_text("evil") + b"a",
    "ADDITEMS": b"(" + short_text("evil") + b"\x90",
}


def filled_reply(name: str, call: str, fill: str, where: str) -> bytes:
    """A reply that fills what a call of `name` returns: as it is, within a
    list, or through the memo (a pair of it twice)."""
    made = made_by(name, call)
    if where == "list":
        return b"\x80\x05]\x94" + made + FILLS[fill] + b"a."
    if where == "memo":
        return b"\x80\x05" + made + b"\x94h\x00" + FILLS[fill] + b"\x86."
    return b"\x80\x05" + made + FILLS[fill] + b"."


# (the class, how the worker's pickle calls it, a fill it takes)
SHARED = [("Status", "reduce", "BUILD"), ("Single", "newobj", "BUILD"), ("SharedDict", "newobj", "SETITEMS"),
          ("SharedList", "newobj", "APPENDS"), ("SharedSet", "newobj", "ADDITEMS"), ("Monostate", "reduce", "BUILD")]
FRESH = [("Plain", "BUILD"), ("Point", "BUILD"), ("FreshDict", "SETITEMS"), ("FreshDict", "SETITEM"),
         ("FreshList", "APPENDS"), ("FreshList", "APPEND")]
# Made otherwise than the worker's pickle makes it: a set subclass by NEWOBJ
# would run the class's own `__new__` (it comes by a call, with its items).
NOT_MADE = [("FreshSet", "newobj", "ADDITEMS")]


@given(st.one_of(st.sampled_from(SHARED + NOT_MADE),
                 st.sampled_from(FRESH).map(lambda row: (row[0], "newobj", row[1]))),
       st.sampled_from(list(FILLS)), st.booleans(), st.sampled_from(["newobj", "newobj_ex"]),
       st.sampled_from(["alone", "list", "memo"]))
@settings(max_examples=300)
def test_a_reply_fills_only_the_objects_its_calls_made(row, other_fill, own_fill, new_call, where):
    name, call, fill = row
    fill = fill if own_fill else other_fill
    call = new_call if call == "newobj" else call
    before = host_objects()
    data = filled_reply(name, call, fill, where)
    try:
        value = _wire.read_reply(data, FILLED_ALLOWED, LIMIT)
    except pickle.UnpicklingError as error:
        assert row in SHARED + NOT_MADE or fill != row[2], (data, error)
    else:
        assert row not in SHARED + NOT_MADE, data
        made = value[0] if where != "alone" else value
        assert type(made).__name__ == name and "evil" in (vars(made).values() if fill == "BUILD" else made)
        if where == "memo":
            assert value[1] is made
    assert host_objects() == before


def test_honest_replies_of_declared_classes_still_load():
    for value in [Status.OPEN, [Status.DONE, Status.OPEN, Status.OPEN], Point(1, 2), [Point(3, 4)] * 3,
                  {"range": range(2, 9, 3), "status": Status.DONE, "points": (Point(5, 6), Point(5, 6))},
                  FreshDict(a=[1]), FreshList([Point(7, 8)]), FreshSet({1, 2})]:
        data = _worker._dumps_reply(value, FILLED_TYPES | {range})
        read_back = _wire.read_reply(data, FILLED_ALLOWED, LIMIT)
        assert read_back == value and type(read_back) is type(value)


HOSTILE_WRITER = '''
    import zarvo_core._worker as worker

    _honest = worker._evaluate

    def _evaluate(host, expression, context, reply_limit, declared):
        # A worker whose expression escaped the policy: it sends what the
        # context asks for as its reply, a kind byte and a body.
        if "__reply__" in context:
            return context["__reply__"][0], bytes(context["__reply__"][1:])
        return _honest(host, expression, context, reply_limit, declared)

    worker._evaluate = _evaluate
'''

HOST_OBJECTS = '''
    import dataclasses
    import enum

    class Status(enum.Enum):
        OPEN = "open"
        DONE = "done"

    class Single:
        def __new__(cls):
            return SINGLE

    class SharedDict(dict):
        def __new__(cls):
            return SHARED_DICT

    @dataclasses.dataclass
    class Point:
        x: int
        y: int

    SINGLE = object.__new__(Single)
    SINGLE.state = "kept"
    SHARED_DICT = dict.__new__(SharedDict)
    SHARED_DICT["kept"] = 1
'''


def test_a_hostile_worker_changes_no_object_of_the_host_s(tmp_path, monkeypatch):
    for name, source in [("hostile_reply", HOSTILE_WRITER), ("host_objects", HOST_OBJECTS)]:
        (tmp_path / f"{name}.py").write_text(textwrap.dedent(source))
    monkeypatch.syspath_prepend(str(tmp_path))
    import host_objects as objects

    def text(value: str) -> bytes:
        return b"\x8c" + bytes((len(value),)) + value.encode()

    named = b"\x80\x05" + text("host_objects")
    replies = [  # the member itself, then BUILD fills it
        named + text("Status") + b"\x93" + text("open") + b"\x85R" + b"}" + text("_value_") + text("evil") + b"s"
        + text("_name_") + text("HACKED") + b"sb.",
        named + text("Single") + b"\x93)\x81}" + text("state") + text("evil") + b"sb.",
        named + text("SharedDict") + b"\x93)\x81(" + text("kept") + text("evil") + b"u.",
    ]
    policy = sandbox.Policy(types=sandbox.DEFAULT_TYPES | {objects.Status, objects.Single, objects.SharedDict,
                                                           objects.Point})
    members = {objects.Status.OPEN: "open"}
    with sandbox.IsolatedSandbox(policy, workers=1, preload=["hostile_reply"], time_limit=5.0) as pool:
        for body in replies:
            with pytest.raises(sandbox.WorkerFailure) as caught:
                pool.evaluate("1", {"__reply__": bytes((_wire.VALUE,)) + body})
            assert caught.value.cause == "result"
            assert "fills only the objects it makes" in str(caught.value)
        assert pool.evaluate("[s.value for s in ss]", {"ss": [objects.Status.OPEN, objects.Status.DONE]}) == \
            ["open", "done"]
        assert pool.evaluate("p", {"p": objects.Point(1, 2)}) == objects.Point(1, 2)
    assert (objects.Status.OPEN.value, objects.Status.OPEN.name, objects.Status("open")) == \
        ("open", "OPEN", objects.Status.OPEN)
    assert members[objects.Status.OPEN] == "open"
    assert vars(objects.SINGLE) == {"state": "kept"} and dict(objects.SHARED_DICT) == {"kept": 1}


# -- exceptions -----------------------------------------------------------------------

def raise_os_error(*args: object) -> None:
    raise OSError(*args)


def look_up(path: str) -> os.stat_result:
    return os.stat(path)


@pytest.mark.parametrize("expression, context", [
    ("fail(2, 'nope', '/etc/x')", {"fail": raise_os_error}),
    ("fail(13, 'denied', b'/raw', None, '/other')", {"fail": raise_os_error}),
    ("fail(11, 'would block', 5)", {"fail": raise_os_error}),
    ("fail('text only')", {"fail": raise_os_error}),
    ("look('/nonexistent/a')", {"look": look_up}),
], ids=["filename", "filename2 and bytes", "characters written", "no errno", "from the system"])
def test_an_os_error_crosses_whole(isolated, expression, context):
    def seen(run):
        with pytest.raises(OSError) as caught:
            run()
        error = caught.value
        return (type(error), error.args, error.errno, error.strerror, error.filename, error.filename2, str(error))

    here = seen(lambda: sandbox.Sandbox().evaluate(expression, context))
    assert seen(lambda: isolated.evaluate(expression, context)) == here


# -- the policy's builtins ---------------------------------------------------------------

class Translations:
    """A host object: a lock, a cache, and a count of the calls it serves."""

    def __init__(self) -> None:
        self.lock = threading.Lock()
        self.calls = 0

    def gettext(self, text: str) -> str:
        with self.lock:
            self.calls += 1
        return text.upper()

    def __call__(self, text: str) -> str:
        return self.gettext(text)


def test_host_callables_are_shared_and_data_is_copied():
    translations = Translations()
    policy = sandbox.Policy(builtins={
        "_": translations.gettext, "ngettext": functools.partial(translations.gettext), "translate": translations,
        "menu": {"title": translations.gettext}, "seen": [], "len": len})
    host = sandbox.Sandbox(policy)
    for _ in range(3):
        assert host.evaluate("[_('a'), ngettext('b'), translate('c'), menu['title']('d')]", {}) == ["A", "B", "C", "D"]
        assert host.evaluate("seen.append(1) or len(seen)", {}) == 1
    assert translations.calls == 12
    assert policy.builtins["seen"] == [] and policy.builtins["menu"]["title"].__self__ is translations


def test_a_value_that_can_t_be_copied_is_refused_naming_it_and_pointing_nowhere_else():
    with pytest.raises(TypeError, match="argument 'builtins': 'state' can't be copied for each evaluation"):
        sandbox.Policy(builtins={"_": Translations().gettext, "state": {"lock": threading.Lock()}})


# -- stored policies -----------------------------------------------------------------

# `pickle.dumps(Policy(builtins={"len": len, "tags": ["a"], "limit": 3}, types=frozenset({int, str, Fraction}),
# max_width=80, max_range=500))` as the previous release wrote it.
PREVIOUS_RELEASE_POLICY = (
    b"\x80\x04\x95\x9a\x00\x00\x00\x00\x00\x00\x00\x8c\x12zarvo_core.sandbox\x94\x8c\x07_policy\x94\x93\x94(}"
    b"\x94(\x8c\x03len\x94\x8c\x08builtins\x94\x8c\x03len\x94\x93\x94\x8c\x04tags\x94]\x94\x8c\x01a\x94a\x8c\x05"
    b"limit\x94K\x03u(\x8c\x08builtins\x94\x8c\x03str\x94\x93\x94\x8c\tfractions\x94\x8c\x08Fraction\x94\x93\x94"
    b"h\x0c\x8c\x03int\x94\x93\x94\x91\x94KPM\xf4\x01t\x94R\x94.")


def test_a_policy_stored_by_the_previous_release_loads_and_one_stored_now_loads_there():
    policy = sandbox.Policy(builtins={"len": len, "tags": ["a"], "limit": 3},
                            types=frozenset({int, str, fractions.Fraction}), max_width=80, max_range=500)
    assert pickle.loads(PREVIOUS_RELEASE_POLICY) == policy
    named = [argument for opcode, argument, _ in pickletools.genops(pickle.dumps(policy, 0))
             if opcode.name == "GLOBAL"]
    assert named[0] == "zarvo_core.sandbox _policy"
    assert pickle.loads(pickle.dumps(policy)) == policy
    # the worker's copy of the default policy
    assert pickle.load(io.BytesIO(pickle.dumps(sandbox.Policy()))) == sandbox.Policy()


class Evil(enum.Enum):
    """A declared Enum with no members: its functional form makes a class."""


class Counted:
    """A class whose `__new__` hands out one instance, and whose
    `__init__` counts its runs."""

    runs = 0

    def __new__(cls, *args: object) -> Counted:
        return COUNTED

    def __init__(self, *args: object) -> None:
        Counted.runs += 1


class HandsOutSet(set):
    """A set class whose `__new__` hands out one set, whatever it is given."""

    def __new__(cls, *args: object) -> HandsOutSet:
        return HANDED_OUT


COUNTED = object.__new__(Counted)
HANDED_OUT = set.__new__(HandsOutSet)
HANDED_OUT.add("kept")
CALLED_ALLOWED = _wire.reply_types(sandbox.DEFAULT_TYPES | FILLED_TYPES | {Evil, Counted, HandsOutSet})


def called(name: str, arguments: bytes) -> bytes:
    return b"\x80\x05" + short_text(__name__) + short_text(name) + b"\x93" + arguments + b"R."


@pytest.mark.parametrize("data", [
    called("Counted", short_text("evil") + b"\x85"),  # __init__ on the shared instance
    b"\x80\x05]" + called("Counted", b")")[2:-1] + b"a.",  # ... within a list
    called("Evil", short_text("Injected") + short_text("A B") + b"\x86"),  # a new class
    called("Status", short_text("open") + short_text("done") + b"\x86"),  # an Enum of two arguments
    called("Point", b"K\x01K\x02\x86"),  # a plain class called, not made
], ids=["shared init", "in a list", "functional enum", "two values", "plain class"])
def test_a_reply_calls_a_declared_class_only_as_the_worker_pickles_it(data):
    before = host_objects(), Counted.runs, set(vars(Evil)), set(HANDED_OUT)
    with pytest.raises(pickle.UnpicklingError):
        _wire.read_reply(data, CALLED_ALLOWED, LIMIT)
    assert (host_objects(), Counted.runs, set(vars(Evil)), set(HANDED_OUT)) == before


# -- what a reply's declared calls run -------------------------------------------------

RAN: list[object] = []  # what class code of the classes below ran, in the host


class Account:
    """A class whose property setter and `__setattr__` would run in the host."""

    @property
    def owner(self) -> str:
        return "owner"

    @owner.setter
    def owner(self, value: object) -> None:
        RAN.append(("owner", value))

    currency = "USD"

    def __setattr__(self, name: str, value: object) -> None:
        RAN.append(("setattr", name))
        object.__setattr__(self, name, value)

    def close(self) -> None:
        RAN.append("close")

    @classmethod
    def opened(cls) -> str:
        return "never"


class Slotted:
    __slots__ = ("a", "b")

    def __setattr__(self, name: str, value: object) -> None:
        RAN.append(("setattr", name))
        object.__setattr__(self, name, value)

    def __eq__(self, other: object) -> bool:
        return type(other) is Slotted and (self.a, self.b) == (other.a, other.b)


class NoisySet(set):
    def __new__(cls, *args: object) -> NoisySet:
        RAN.append("set __new__")
        return super().__new__(cls)

    def __init__(self, *args: object) -> None:
        RAN.append("set __init__")
        super().__init__(*args)


class NoisyFrozenSet(frozenset):
    def __new__(cls, *args: object) -> NoisyFrozenSet:
        RAN.append("frozenset __new__")
        return super().__new__(cls, *args)


class Level(enum.Enum):
    LOW = 1
    HIGH = 2

    @classmethod
    def _missing_(cls, value: object) -> None:
        RAN.append(("_missing_", value))


class Permission(enum.Flag):
    READ = 1
    WRITE = 2


class Mode(enum.IntFlag):
    EXECUTE = 1
    WRITE = 2
    READ = 4


class CountedKey:
    """A key whose every hash the host takes is counted."""

    def __init__(self, n: int) -> None:
        self.n = n

    def __hash__(self) -> int:
        RAN.append("hash")
        return hash(self.n)

    def __eq__(self, other: object) -> bool:
        return type(other) is CountedKey and other.n == self.n


RUN_TYPES = {Account, Slotted, NoisySet, NoisyFrozenSet, Level, Permission, Mode, CountedKey, HandsOutSet}
RUN_ALLOWED = _wire.reply_types(sandbox.DEFAULT_TYPES | RUN_TYPES)


def ops_of(value: object) -> bytes:
    """The pickle ops that push `value`, plain data, with no memo."""
    out = io.BytesIO()
    pickler = pickle._Pickler(out, 2)  # type: ignore[attr-defined]
    pickler.fast = True
    pickler.dump(value)
    return out.getvalue()[2:-1]


def with_state(name: str, state: object) -> bytes:
    """A reply that makes a new object of the class `name` and sets `state`."""
    return b"\x80\x05" + short_text(__name__) + short_text(name) + b"\x93)\x81" + ops_of(state) + b"b."


def read_running(data: bytes) -> tuple[object, list[object]]:
    """What a reply reads as (or the refusal), and the class code it ran."""
    RAN.clear()
    try:
        value: object = _wire.read_reply(data, RUN_ALLOWED, LIMIT)
    except pickle.UnpicklingError as error:
        value = error
    return value, list(RAN)


@pytest.mark.parametrize("name, state, refused", [
    ("Account", (None, {"owner": "mallory"}), True),  # a property's setter
    ("Account", (None, {"x": 1}), True),  # slot state for a class without slots
    ("Account", {"x": 1, "y": [2]}, False),  # its attributes: its __dict__, as they are
    ("Account", {"owner": "mallory", "x": 1}, True),  # a property's name, where the property would hide it
    ("Account", ({"owner": "mallory"}, None), True),  # ... in the two-part form too
    ("Account", {"close": 1, "opened": 2}, False),  # methods' names: the new object's attributes hide them
    ("Account", {"currency": "EUR"}, False),  # a plain class attribute's, as an instance sets it
    ("Slotted", ({}, {"a": 1}), True),  # no dict to take them
    ("Slotted", (None, {"a": 1, "b": 2}), False),  # through the slots' own descriptors
    ("Slotted", (None, {"a": 1, "__class__": 2}), True),  # not a slot
    ("Slotted", ({"a": 1}, {"b": 2}), True),  # attributes for a class that keeps none
    ("Slotted", [1, 2], True),
], ids=["property", "no slots", "attributes", "a property's name", "a property's name in two parts", "methods' names",
        "a class attribute's name", "empty dict", "slots", "not a slot", "no dict", "a list"])
def test_an_object_s_state_goes_only_where_an_honest_worker_puts_it(name, state, refused):
    value, ran = read_running(with_state(name, state))
    assert ran == []
    assert isinstance(value, pickle.UnpicklingError) == refused, value
    if not refused:
        kind = type(value)
        assert kind.__name__ == name
        parts = state if type(state) is tuple else (state, None)
        if parts[0] is not None:
            assert vars(value) == parts[0]
        for slot, item in (parts[1] or {}).items():
            assert getattr(value, slot) == item


def test_set_subclasses_are_made_and_filled_by_set_s_own_code():
    for value in [NoisySet({1, "a", (2, 3)}), NoisyFrozenSet({4, 5.5}), [NoisySet(), NoisyFrozenSet({"x"})]]:
        data = _worker._dumps_reply(value, RUN_TYPES)
        read_back, ran = read_running(data)
        assert ran == [] and read_back == value
        assert type(read_back) is type(value)
    # a set class whose __new__ hands out one set: a new one all the same
    read_back, ran = read_running(called("HandsOutSet", b"](" + short_text("evil") + b"e\x85"))
    assert type(read_back) is HandsOutSet and read_back == {"evil"} and read_back is not HANDED_OUT
    assert HANDED_OUT == {"kept"}


@pytest.mark.parametrize("kind", ["NoisySet", "NoisyFrozenSet"])
@pytest.mark.parametrize("count", [17, 32_000])
def test_set_subclass_items_that_hash_alike_are_refused_as_a_plain_set_s(kind, count):
    items = b"](" + b"".join(ops_of(k * MERSENNE) for k in range(count)) + b"e\x85"
    value, ran = read_running(called(kind, items))
    assert isinstance(value, pickle.UnpicklingError) and "keys that hash alike" in str(value)
    assert ran == []


def alike(count: int, first: int = 0) -> bytes:
    """The ops of `count` ints that hash alike, from the `first`th."""
    return b"".join(ops_of(k * MERSENNE) for k in range(first, first + count))


@pytest.mark.parametrize("data", [
    # its own __new__ by NEWOBJ or NEWOBJ_EX, then its items
    b"\x80\x05" + short_text(__name__) + short_text("NoisySet") + b"\x93)\x81(" + short_text("a") + b"\x90.",
    b"\x80\x05" + short_text(__name__) + short_text("NoisySet") + b"\x93)}\x92(" + short_text("a") + b"\x90.",
    b"\x80\x05" + short_text(__name__) + short_text("NoisyFrozenSet") + b"\x93)\x81.",
    # 16 keys that hash alike in its call, and 16 more added after
    called("NoisySet", b"](" + alike(16) + b"e\x85")[:-1] + b"(" + alike(16, 16) + b"\x90.",
], ids=["NEWOBJ", "NEWOBJ_EX", "a frozenset by NEWOBJ", "16 keys and 16 more"])
def test_a_set_subclass_is_made_only_of_its_call_s_items(data):
    value, ran = read_running(data)
    assert isinstance(value, pickle.UnpicklingError), value
    assert ran == []


def test_an_enum_value_is_looked_up_among_its_members():
    def member(name: str, value: bytes) -> bytes:
        return called(name, value + b"\x85")

    assert read_running(member("Level", b"K\x02")) == (Level.HIGH, [])
    value, ran = read_running(member("Level", b"K\x03"))  # no member has it
    assert isinstance(value, pickle.UnpicklingError) and ran == []
    value, ran = read_running(member("Level", b"]"))  # unhashable
    assert isinstance(value, pickle.UnpicklingError) and ran == []
    # a standard Flag's combination is made by enum's own code, as before
    assert read_running(member("Permission", b"K\x03")) == (Permission.READ | Permission.WRITE, [])
    # never a value wider than its members' bits, which the class would keep as a member (first: some
    # Pythons keep members for single bits past them as they invert a value)
    for wide in (-(2**20000), 2**20000, 8, -9):
        before = dict(Mode._value2member_map_)
        value, ran = read_running(member("Mode", long_int(wide)))
        assert isinstance(value, pickle.UnpicklingError) and ran == []
        assert Mode._value2member_map_ == before
    for flag in (Mode.READ | Mode.WRITE, ~Mode.READ, Mode(0)):
        assert read_running(_worker._dumps_reply(flag, RUN_TYPES)) == (flag, [])


def test_each_key_is_hashed_once():
    keys = {CountedKey(n): n for n in range(600)}
    data = _worker._dumps_reply(keys, RUN_TYPES)
    read_back, ran = read_running(data)
    assert {key.n: value for key, value in read_back.items()} == {key.n: value for key, value in keys.items()}
    assert ran.count("hash") == len(keys)


def test_a_worker_refuses_a_declared_value_that_pickles_by_a_call():
    class ByCall:
        def __reduce__(self):
            return ByCall, ()

    with pytest.raises(_worker._Refused, match="pickles by a call"):
        _worker.check_reply([ByCall()], LIMIT, {ByCall})


def test_a_header_reserves_nothing_of_the_size_it_announces():
    ours, theirs = socket.socketpair()
    connection = _wire.Connection(ours)
    try:
        theirs.sendall(_wire.HEADER.pack(3 * 2**30, 1) + b"x" * 100)
        theirs.close()
        tracemalloc.start()
        try:
            with pytest.raises(EOFError):
                connection.receive(time.monotonic() + 60, 2**32)
            _, peak = tracemalloc.get_traced_memory()
        finally:
            tracemalloc.stop()
        assert peak < 2**24
    finally:
        connection.close()


TRICKLING_PEER = """
import socket, sys
peer = socket.socket(fileno=int(sys.argv[1]))
peer.sendall(sys.stdin.buffer.read())
try:
    while True:
        peer.send(b"N")
except OSError:
    pass
"""


def test_a_body_that_trickles_on_past_the_deadline_ends_the_call():
    # Another process sends a byte at a time for as long as it is read: past
    # the deadline, the reads drain what queued, and the first that comes
    # back short ends the call, however many more bytes are on their way.
    ours, theirs = socket.socketpair()
    peer = subprocess.Popen([sys.executable, "-c", TRICKLING_PEER, str(theirs.fileno())],
                            stdin=subprocess.PIPE, pass_fds=[theirs.fileno()])
    theirs.close()
    late_reads = []

    class Counted:
        def fileno(self) -> int:
            return ours.fileno()

        def recv(self, size: int) -> bytes:
            more = ours.recv(size)
            if time.monotonic() >= deadline:
                late_reads.append(len(more))
            return more

    connection = _wire.Connection(ours)
    connection.socket = Counted()  # type: ignore[assignment]
    assert peer.stdin is not None
    peer.stdin.write(_wire.HEADER.pack(2**30, 1))
    peer.stdin.close()
    try:
        deadline = time.monotonic() + 0.2
        with pytest.raises(_wire.Timeout):
            connection.receive(deadline, 2**31)
        assert len(late_reads) <= 2, late_reads[:20]
    finally:
        peer.kill()
        peer.wait()
        ours.close()
