"""Checks of the contributor tool (pyast_json.py) and of the comparison's
type-strictness.

Usage: pyast_json_check.py --dump PATH/TO/pyast-dump

- A small fixture prints CPython's shape: class and field names, byte
  ranges (non-ASCII text before them), constants as JSON only where JSON
  holds them exactly, our range kept with the name of a by-design
  difference.
- A file with a syntax error prints its errors with byte ranges on stderr,
  nothing on stdout, and exits 1.
- normalise.first_difference tells True, 1 and 1.0 apart, as constants and
  as plain fields. Exits 1 on any failed check.
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import normalise  # noqa: E402

FIXTURE = (
    "# -*- coding: latin-1 -*-\n"
    "x = ['\xe9', 1, True, 1.0, 10**0, 2**64, 18446744073709551616, b'\\x00', 1j, ..., None, '\\ud800', 1e999]\n"
    "@d\n"
    "def f(*a, b=2): pass\n"
)


def run_tool(dump, text, encoding="utf-8"):
    with tempfile.NamedTemporaryFile("wb", suffix=".py", delete=False) as handle:
        handle.write(text.encode(encoding))
    try:
        return subprocess.run([sys.executable, os.path.join(HERE, "pyast_json.py"), "--dump", dump, handle.name],
                              capture_output=True, text=True)
    finally:
        os.unlink(handle.name)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dump", required=True)
    args = parser.parse_args()
    failures = []

    def check(condition, what):
        if not condition:
            failures.append(what)

    result = run_tool(args.dump, FIXTURE, "latin-1")
    check(result.returncode == 0, f"fixture exit {result.returncode}: {result.stderr}")
    tree = json.loads(result.stdout) if result.returncode == 0 else {"body": [{}, {}]}
    assign, function = tree["body"][0], tree["body"][1]
    elts = assign.get("value", {}).get("elts", [])
    values = [e.get("value") for e in elts]
    expected = ["\xe9", 1, True, 1.0, None, None, {"_repr": "18446744073709551616"}, {"_repr": "b'\\x00'"},
                {"_repr": "1j"}, {"_repr": "Ellipsis"}, None, {"_repr": "'\\ud800'"}, {"_repr": "inf"}]
    for i, (got, want) in enumerate(zip(values, expected)):
        if i in (4, 5):
            continue  # BinOps
        check(type(got) is type(want) and got == want, f"constant {i}: {got!r} != {want!r}")
    check(len(values) == len(expected), f"{len(values)} elements")
    # The file is Latin-1; ranges are bytes of its UTF-8 text, so the `1`
    # after 'é' (two bytes) starts at 11 of line 2, which starts at 26.
    check(elts[1].get("_range") == [26 + 11, 26 + 12] if len(elts) > 1 else False, f"range of 1: {elts[1:2]}")
    check(assign.get("_type") == "Assign" and assign["targets"][0]["ctx"] == {"_type": "Store"}, "Assign shape")
    check(function.get("_type") == "FunctionDef" and function.get("_range_by_design") == "decorated_definition",
          f"decorated def: { {k: v for k, v in function.items() if k.startswith('_')} }")
    arguments = function.get("args", {})
    check(arguments.get("_type") == "arguments" and arguments.get("kwonlyargs", [{}])[0].get("arg") == "b"
          and arguments.get("kw_defaults", [{}])[0].get("value") == 2 and arguments.get("defaults") == [],
          f"arguments: {arguments}")

    result = run_tool(args.dump, "x = (1,\nif\n")
    check(result.returncode == 1 and result.stdout == "" and "at byte range" in result.stderr,
          f"error file: exit {result.returncode}, stdout {result.stdout[:80]!r}, stderr {result.stderr!r}")

    usage = subprocess.run([sys.executable, os.path.join(HERE, "pyast_json.py"), "--help"],
                           capture_output=True, text=True)
    check(usage.returncode == 0 and "--expression" in usage.stdout and "--dump" not in usage.stdout,
          f"--help lists the internal --dump option: {usage.stdout!r}")

    strict = normalise.first_difference
    for a, b in ((True, 1), (1, 1.0), (True, 1.0), (0, False), (None, 0)):
        check(strict(a, b) is not None, f"first_difference({a!r}, {b!r}) found no difference")
    for a, b in ((True, 1), (1, 1.0), (0, 0.0)):
        ours = {"_type": "Constant", "value": normalise._const(a)}
        theirs = {"_type": "Constant", "value": normalise._const(b)}
        check(strict(ours, theirs) is not None, f"constants {a!r} and {b!r} compare equal")

    for failure in failures:
        print("FAIL", failure)
    print(f"pyast_json checks: {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
