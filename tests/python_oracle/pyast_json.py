"""Prints our parse of a Python file as JSON in the shape of CPython's `ast`.

Usage: pyast_json.py --dump PATH/TO/pyast-dump [--expression] [FILE|-]

The file is decoded by its encoding declaration (as CPython reads source)
and handed to pyast-dump as UTF-8; the typed dump is mapped to CPython's
shape by normalise.py (for the running interpreter's `ast`: fields that it
lacks are left out) and printed: each node an object with "_type"
(CPython's class name), CPython's field names and "_range": [start, end] in
UTF-8 bytes of the decoded text; `ctx` and operators are objects with only
"_type". A constant is its JSON value where JSON holds it exactly (None,
booleans, ints within +-2**53, finite floats, strings without surrogates),
else {"_repr": repr(value)}. Where our range differs from CPython's by
design (normalise.BY_DESIGN), the node keeps our range and names the
difference in "_range_by_design"; the parts inside an f-string carry no
range. Parse errors go to standard error with their byte ranges and the exit
status is 1; the dump tool's own failure gives its status (2 or 3).
"""

import argparse
import ast
import io
import json
import os
import subprocess
import sys
import tokenize

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import normalise  # noqa: E402

_EXACT_INT = 2 ** 53


class _Node(dict):
    """A normalised node that remembers the range the normaliser drops for a
    by-design difference, so that the tool can still print ours."""

    ours = None

    def __delitem__(self, key):
        if key == "_pos":
            self.ours = self["_pos"]
        super().__delitem__(key)

    def pop(self, key, *default):
        if key == "_pos" and key in self:
            self.ours = self["_pos"]
        return super().pop(key, *default)


_plain_node = normalise._node


def _keeping_node(type_name, pos, **fields):
    return _Node(_plain_node(type_name, pos, **fields))


normalise._node = _keeping_node


def _constant(kind, text):
    if kind == "NoneType":
        return None
    if kind == "bool":
        return text == "True"
    if kind == "int":
        value = int(text)
        return value if -_EXACT_INT <= value <= _EXACT_INT else {"_repr": text}
    if kind == "float":
        value = float(text)
        return value if value - value == 0 else {"_repr": text}
    if kind == "str":
        value = ast.literal_eval(text)
        return value if not any(0xD800 <= ord(c) <= 0xDFFF for c in value) else {"_repr": text}
    return {"_repr": text}


def to_json(value):
    """A normalised value in the printed shape."""
    if isinstance(value, list):
        return [to_json(v) for v in value]
    if isinstance(value, tuple) and len(value) == 3 and value[0] == "Constant":
        return _constant(value[1], value[2])
    if not isinstance(value, dict):
        return value
    out = {}
    for key, item in value.items():
        if key == "_pos":
            out["_range"] = list(item)
        elif key == "_pos_skip":
            ours = getattr(value, "ours", None)
            if ours is not None:
                out["_range"] = list(ours)
                out["_range_by_design"] = item
        else:
            out[key] = to_json(item)
    return out


def read_source(path):
    data = sys.stdin.buffer.read() if path == "-" else open(path, "rb").read()
    encoding, _ = tokenize.detect_encoding(io.BytesIO(data).readline)
    return data.decode(encoding).encode("utf-8", "surrogatepass")


def main():
    parser = argparse.ArgumentParser(prog="build/pyast-dump", description=__doc__.splitlines()[0],
                                     epilog="Exit status: 0 success, 1 a parse error (reported on standard "
                                            "error with its byte range), 2 an unreadable file.")
    # The binary; build/pyast-dump passes it, so --help does not list it.
    parser.add_argument("--dump", required=True, help=argparse.SUPPRESS)
    parser.add_argument("--expression", action="store_true", help="parse one expression instead of a module")
    parser.add_argument("file", nargs="?", default="-", help="the Python file (default: standard input)")
    args = parser.parse_args()
    try:
        data = read_source(args.file)
    except (OSError, SyntaxError, UnicodeDecodeError, LookupError) as problem:
        print(f"pyast-dump: cannot read {args.file}: {problem}", file=sys.stderr)
        return 2
    mode = [] if args.expression else ["--module"]
    result = subprocess.run([args.dump, *mode], input=data, capture_output=True)
    sys.stderr.buffer.write(result.stderr)
    if result.returncode != 0:
        return result.returncode
    tree = normalise.from_ours(json.loads(result.stdout))
    if args.expression:
        tree = {"_type": "Expression", "body": tree}
    try:
        sys.stdout.write(json.dumps(to_json(tree), ensure_ascii=False) + "\n")
        sys.stdout.flush()
    except BrokenPipeError:  # the reader stopped early (`| head`)
        sys.stderr.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
