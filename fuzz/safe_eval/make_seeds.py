"""Writes the hostile-expression seeds of safe_eval_fuzz into seeds/: each
shape of tests/python/hostile_expressions.py at 3,000 units (as
"hostile_<n>"), and a comprehension of 8,000 clauses, which CPython's
compiler cannot take in a thread with a 1 MiB stack. The other seeds (named
by their hashes) are the expressions of the rewriter's tests, kept as they
are. Run: python3 make_seeds.py
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "python"))
from hostile_expressions import SAFE_EVAL_SHAPES  # noqa: E402


def main():
    directory = os.path.join(HERE, "seeds")
    os.makedirs(directory, exist_ok=True)
    entries = {f"hostile_{number}": shape(3_000) for number, shape in enumerate(SAFE_EVAL_SHAPES.values())}
    entries["hostile_clauses"] = "[x" + " for x in y" * 8_000 + "]"
    for name, text in entries.items():
        with open(os.path.join(directory, name), "wb") as out:
            out.write(text.encode())


if __name__ == "__main__":
    main()
