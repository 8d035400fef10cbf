"""What a worker's reply would build, found before anything is built.

The pool reads a reply as untrusted input: the worker is the isolation
boundary, and an expression that escaped its policy there could send any
bytes. `check_stream` goes once through a reply's pickle, opcode by opcode,
building nothing. For each value on the unpickler's stack it keeps the size
the value stands for, every shared part counted each time it appears (the
measure by which the worker refuses a value before it sends it), and how
deep the value is nested. It refuses, before any object exists:

- a value nested deeper than the worker sends, or larger than the reply
  limit (a list of a million references to one long string);
- a value that holds itself, or a container changed after it was placed in
  another (an honest pickle fills each container before it is placed);
- a class anywhere but called, a class the reply may not hold, and a call
  of a type that pickles with opcodes of its own (`list(range(10**9))`);
- every opcode the worker's pickler never writes for plain data: the text
  forms of protocols 0 and 1, explicit memo indices (`LONG_BINPUT` 2**24
  alone makes the unpickler reserve 256 MiB), out-of-band buffers,
  extension codes and persistent ids.

What passes builds, in memory, a small constant times its own length: each
opcode makes at most one object of its argument's size, and the only calls
left are those of atoms and declared types, with the arguments they pickle
with. A size is a leaf's (an int), a short string's `(size, its UTF-8)`, or
a composite's `[size, depth, placed, kind]`; one list stands for one object,
so a memo reference changes the same record.
"""

from __future__ import annotations

import pickle
from collections.abc import Collection, Mapping
from typing import Any, Final, NoReturn

# A record's kind.
_CHANGEABLE: Final = 0  # a list, dict, set or object: may be filled until it is placed
_FIXED: Final = 1       # a tuple or frozenset
_ATOM_CLASS: Final = 2  # a class of plain data, called to make an atom (Decimal, datetime)
_DECLARED_CLASS: Final = 3

# The worker's measure: an atom counts 9, an int 5 and a byte of it past
# the first, a string or bytes its length and 5, a container 2 and its parts.
_ATOM: Final = 9
_INT: Final = 5
_TEXT: Final = 5
_CONTAINER: Final = 2

# What each opcode does, by its byte: the codes below; 0 is an opcode the
# worker's pickler never writes for plain data.
_LEAF: Final = 1          # a fixed-size argument, a fixed size
_MEMOIZE: Final = 2
_SHORT_TEXT: Final = 3    # SHORT_BINUNICODE: kept, as it may name a class
_SIZED: Final = 4         # a length, then that many bytes
_GET: Final = 5
_MARK: Final = 6
_EMPTY: Final = 7         # an empty list, dict or set
_FILL_MARKED: Final = 8   # APPENDS, SETITEMS, ADDITEMS
_FILL_ONE: Final = 9      # APPEND, SETITEM
_TUPLE_MARKED: Final = 10  # TUPLE, FROZENSET
_TUPLE_SMALL: Final = 11  # EMPTY_TUPLE, TUPLE1-3
_GLOBAL: Final = 12
_CALL: Final = 13         # REDUCE, NEWOBJ, NEWOBJ_EX
_BUILD: Final = 14
_FRAME: Final = 15
_STOP: Final = 16

_OPCODES: Final[dict[int, tuple[int, int, int]]] = {  # opcode: (code, argument bytes or count, size)
    0x4E: (_LEAF, 0, _ATOM),  # NONE
    0x88: (_LEAF, 0, _ATOM),  # NEWTRUE
    0x89: (_LEAF, 0, _ATOM),  # NEWFALSE
    0x4B: (_LEAF, 1, _INT),   # BININT1
    0x4D: (_LEAF, 2, _INT),   # BININT2
    0x4A: (_LEAF, 4, _INT),   # BININT
    0x47: (_LEAF, 8, _ATOM),  # BINFLOAT
    0x94: (_MEMOIZE, 0, 0),
    0x8C: (_SHORT_TEXT, 1, 0),
    # _SIZED: the bytes of the length, and what follows: 0 bytes, 1 an int, 2 a string
    0x8A: (_SIZED, 1, 1),  # LONG1
    0x8B: (_SIZED, 4, 1),  # LONG4 (a signed length)
    0x43: (_SIZED, 1, 0),  # SHORT_BINBYTES
    0x42: (_SIZED, 4, 0),  # BINBYTES
    0x8E: (_SIZED, 8, 0),  # BINBYTES8
    0x96: (_SIZED, 8, 0),  # BYTEARRAY8
    0x58: (_SIZED, 4, 2),  # BINUNICODE
    0x8D: (_SIZED, 8, 2),  # BINUNICODE8
    0x68: (_GET, 1, 0),    # BINGET
    0x6A: (_GET, 4, 0),    # LONG_BINGET
    0x28: (_MARK, 0, 0),
    0x5D: (_EMPTY, 0, 0),  # EMPTY_LIST
    0x7D: (_EMPTY, 0, 0),  # EMPTY_DICT
    0x8F: (_EMPTY, 0, 0),  # EMPTY_SET
    0x65: (_FILL_MARKED, 0, 0),  # APPENDS
    0x75: (_FILL_MARKED, 0, 0),  # SETITEMS
    0x90: (_FILL_MARKED, 0, 0),  # ADDITEMS
    0x61: (_FILL_ONE, 1, 0),     # APPEND
    0x73: (_FILL_ONE, 2, 0),     # SETITEM
    0x74: (_TUPLE_MARKED, 0, 0),  # TUPLE
    0x91: (_TUPLE_MARKED, 0, 0),  # FROZENSET
    0x29: (_TUPLE_SMALL, 0, 0),   # EMPTY_TUPLE
    0x85: (_TUPLE_SMALL, 1, 0),   # TUPLE1
    0x86: (_TUPLE_SMALL, 2, 0),   # TUPLE2
    0x87: (_TUPLE_SMALL, 3, 0),   # TUPLE3
    0x93: (_GLOBAL, 0, 0),        # STACK_GLOBAL
    0x52: (_CALL, 2, 0),          # REDUCE
    0x81: (_CALL, 2, 0),          # NEWOBJ
    0x92: (_CALL, 3, 0),          # NEWOBJ_EX
    0x62: (_BUILD, 0, 0),
    0x95: (_FRAME, 8, 0),
    0x2E: (_STOP, 0, 0),
}
_UNKNOWN: Final = (0, 0, 0)
_TABLE: Final[tuple[tuple[int, int, int], ...]] = tuple(_OPCODES.get(op, _UNKNOWN) for op in range(256))
_PROTO: Final = 0x80
_BYTEARRAY8: Final = 0x96
_LONG4: Final = 0x8B
_REDUCE: Final = 0x52


def _refuse(why: str) -> NoReturn:
    raise pickle.UnpicklingError(why)


def _absorb(items: list[Any], into: object, depth_limit: int) -> tuple[int, int]:
    """The summed size and the greatest depth of `items`, which are placed
    (in `into`, when that is a container being filled)."""
    size = 0
    depth = 0
    for item in items:
        kind = type(item)
        if kind is int:
            size += item
        elif kind is tuple:
            size += item[0]
        else:
            if item is into:
                _refuse("a reply may not hold itself")
            if item[3] >= _ATOM_CLASS:
                _refuse("a reply may hold a class only to call it")
            size += item[0]
            if item[1] > depth:
                depth = item[1]
            item[2] = True
    if depth >= depth_limit:
        _refuse(f"a reply may not be nested more than {depth_limit} levels deep")
    return size, depth


def _fill(target: Any, items: list[Any], limit: int, depth_limit: int) -> None:
    if type(target) is not list or target[3] != _CHANGEABLE:
        _refuse("a reply fills only its lists, dicts, sets and objects")
    if target[2]:
        _refuse("a reply fills a container before it places it")
    size, depth = _absorb(items, target, depth_limit)
    target[0] += size
    if depth + 1 > target[1]:
        target[1] = depth + 1
    if target[0] > limit:
        _refuse(f"a reply may not be larger than {limit}, shared parts counted each time they appear")


def _text_size(raw: bytes | memoryview) -> int:
    data = bytes(raw)
    return (len(data) if data.isascii() else len(data.decode("utf-8", "surrogatepass"))) + _TEXT


def check_stream(data: bytes | bytearray | memoryview, allowed: Mapping[tuple[str, str], type],
                 atoms: Collection[type], never_named: Collection[tuple[str, str]], limit: int,
                 depth_limit: int) -> bool:
    """Refuses (`pickle.UnpicklingError`) a reply's pickle that would build
    more than an honest reply: see the module's text. `allowed` are the
    classes it may name, `atoms` those among them that make plain data,
    `never_named` the classes it may not name. True when the stream names a
    class, so that it must be read by an unpickler that gives out only
    `allowed`."""
    view = memoryview(data).cast("B") if not isinstance(data, bytes) else data
    end = len(view)
    if end < 3 or view[0] != _PROTO or not 2 <= view[1] <= 5:
        _refuse("a reply is a pickle of protocol 2 to 5")
    pos = 2
    stack: list[Any] = []
    marks: list[int] = []
    fence = 0  # the stack's length at the last mark: nothing below it is popped
    memo: list[Any] = []
    named = False
    table = _TABLE
    too_large = f"a reply may not be larger than {limit}, shared parts counted each time they appear"
    while True:
        if pos >= end:
            _refuse("a reply ends before its STOP")
        op = view[pos]
        code, count, size = table[op]
        pos += 1
        if code == _LEAF:
            pos += count
            stack.append(size)
        elif code == _MEMOIZE:
            if len(stack) <= fence:
                _refuse("a reply memoizes nothing")
            memo.append(stack[-1])
        elif code == _SHORT_TEXT:
            length = view[pos] if pos < end else 0
            raw = bytes(view[pos + 1:pos + 1 + length])
            pos += 1 + length
            stack.append((len(raw) + _TEXT if raw.isascii() else _text_size(raw), raw))
        elif code == _GET:
            index = view[pos] if count == 1 else int.from_bytes(view[pos:pos + 4], "little")
            pos += count
            if index >= len(memo):
                _refuse("a reply refers to a value it did not keep")
            stack.append(memo[index])
        elif code == _MARK:
            marks.append(len(stack))
            fence = len(stack)
        elif code == _EMPTY:
            stack.append([_CONTAINER, 1, False, _CHANGEABLE])
        elif code == _FILL_MARKED or code == _TUPLE_MARKED:
            if not marks:
                _refuse("a reply's items have no mark")
            start = marks.pop()
            items = stack[start:]
            del stack[start:]
            fence = marks[-1] if marks else 0
            if code == _TUPLE_MARKED:
                total, depth = _absorb(items, None, depth_limit)
                if _CONTAINER + total > limit:
                    _refuse(too_large)
                stack.append([_CONTAINER + total, depth + 1, False, _FIXED])
            else:
                if start <= fence:
                    _refuse("a reply fills nothing")
                _fill(stack[-1], items, limit, depth_limit)
        elif code == _TUPLE_SMALL or code == _FILL_ONE:
            # FILL_ONE: the items and their container below them.
            start = len(stack) - count
            if start < fence or (code == _FILL_ONE and start <= fence):
                _refuse("a reply takes more values than it has")
            items = stack[start:]
            del stack[start:]
            if code == _FILL_ONE:
                _fill(stack[-1], items, limit, depth_limit)
            else:
                total, depth = _absorb(items, None, depth_limit)
                if _CONTAINER + total > limit:
                    _refuse(too_large)
                stack.append([_CONTAINER + total, depth + 1, False, _FIXED])
        elif code == _SIZED:
            if op == _BYTEARRAY8 and ("builtins", "bytearray") not in allowed:
                _refuse("a reply may not hold builtins.bytearray")
            length = int.from_bytes(view[pos:pos + count], "little", signed=op == _LONG4)
            pos += count
            if not 0 <= length <= end - pos:
                _refuse("a reply's value is longer than the reply")
            if size == 1:
                stack.append(_INT + max(length - 2, 0))
            elif size == 2:
                stack.append(_text_size(view[pos:pos + length]))
            else:
                stack.append(length + _TEXT)
            pos += length
        elif code == _GLOBAL:
            if len(stack) - 2 < fence:
                _refuse("a reply takes more values than it has")
            name = stack.pop()
            module = stack.pop()
            if type(module) is not tuple or type(name) is not tuple:
                _refuse("a reply names a class by two short strings")
            key = (module[1].decode("utf-8", "surrogatepass"), name[1].decode("utf-8", "surrogatepass"))
            found = None if key in never_named else allowed.get(key)
            if found is None:
                _refuse(f"a reply may not hold {key[0]}.{key[1]}")
            stack.append([0, 0, False, _ATOM_CLASS if found in atoms else _DECLARED_CLASS])
            named = True
        elif code == _CALL:
            start = len(stack) - count
            if start < fence:
                _refuse("a reply takes more values than it has")
            parts = stack[start:]
            del stack[start:]
            called = parts[0]
            if type(called) is not list or called[3] < _ATOM_CLASS:
                _refuse("a reply calls only the classes it names")
            if called[3] == _ATOM_CLASS:
                if op != _REDUCE:
                    _refuse("a reply makes its atoms by calling their class")
                _absorb(parts[1:], None, depth_limit)
                stack.append(_ATOM)
            else:
                total, depth = _absorb(parts[1:], None, depth_limit)
                stack.append([_CONTAINER + total, depth, False, _CHANGEABLE])
        elif code == _BUILD:
            if len(stack) - 2 < fence:
                _refuse("a reply takes more values than it has")
            state = stack.pop()
            _fill(stack[-1], [state], limit, depth_limit)
        elif code == _FRAME:
            length = int.from_bytes(view[pos:pos + 8], "little")
            pos += 8
            if length > end - pos:
                _refuse("a reply's frame is longer than the reply")
        elif code == _STOP:
            if len(stack) != 1 or marks:
                _refuse("a reply ends with one value")
            value = stack[0]
            if type(value) is list and value[3] >= _ATOM_CLASS:
                _refuse("a reply may hold a class only to call it")
            if pos != end:
                _refuse("a reply ends at its STOP")
            return named
        else:
            _refuse(f"a reply may not hold the opcode {bytes((op,))!r}")
