"""Deeply nested Python expressions, generated: the constructs CPython's
compiler and tokenizer recurse on, wrapped around one another at random to
depths on both sides of the rewriter's nesting limit.

`deep_shape(rng)` gives one expression text; `compile_checker_source` is a
script that compiles source texts (one JSON string per line on stdin) in a
thread whose stack is 1 MiB, under whichever interpreter runs it, and prints
every text that does not compile. `python tests/python/deep_shapes.py N`
runs the property over N shapes under every interpreter it finds.
"""

from __future__ import annotations

import json
import os
import random
import subprocess
import sys
from pathlib import Path

# Each wrapper puts `{}` one or a few levels inside a new construct.
WRAPPERS = (
    "({})", "[{}]", "{{{}}}", "({},)", "f({})", "f(x, {})", "f(k={})", "f(*{})", "{{{}: 1}}", "{{**{}}}",
    "({}).a", "({})[0]", "({})()", "x[{}:]", "x[1:2:{}]", "x[{}, 1]",
    "-({})", "not ({})", "~({})", "({}) + a", "a * ({})", "({}) ** 2", "a ** ({})", "({}) @ b",
    "({} if a else b)", "(a if {} else b)", "(a if b else {})",
    "(lambda: {})", "(lambda x=({}): x)", "(lambda *a, **k: {})",
    "[{} for x in y]", "[x for x in {}]", "[x for x in y if {}]", "{{x: {} for x in y}}", "(x for x in y for z in {})",
    "f'{{{}}}'", "f'a{{({})!r:>{{w}}}}'", "f'{{a:{{{}}}}}'", "t'{{{}}}'", "t'{{a:{{{}}}}}'", "t'{{a:{{b:{{{}}}}}}}'",
    "(x := {})", "a < ({}) < b", "({}) and b", "a or ({})", "(*{},)", "({}) in b", "(yield_ := {})",
)

# Flat or left-nested runs of one construct around `{}`, `n` long.
CHAINS = (
    lambda n: "{}" + ".a" * n,
    lambda n: "{}" + "[0]" * n,
    lambda n: "({})" + "()" * n,
    lambda n: "({})" + " + a" * n,
    lambda n: "a ** " * n + "({})",
    lambda n: "- " * n + "({})",
    lambda n: "not " * n + "({})",
    lambda n: "lambda: " * n + "({})",
    lambda n: "a if b else " * n + "({})",
    lambda n: "[{}" + " for x in y" * n + "]",
    lambda n: "[{}" + " for x in y if c" * n + "]",
    lambda n: "({})" + " and a" * n,
    lambda n: "({})" + " < a" * n,
    lambda n: "f(" + "a, " * n + "{})",
)

LEAVES = ("a", "0", "x", "'s'", "f(a)", "a.b", "[]", "f'{a}'", "t'{a}'", "...")


def deep_shape(rng: random.Random) -> str:
    """One expression, nested to a depth around the rewriter's limit."""
    text = rng.choice(LEAVES)
    target = rng.choice((40, 100, 140, 160, 170, 180, 190, 200, 230, 300))
    levels = 0
    while levels < target:
        if rng.random() < 0.2:
            n = rng.randint(1, min(60, max(1, target - levels)))
            text = _wrap(rng.choice(CHAINS)(n), text)
            levels += n
        else:
            text = _wrap(rng.choice(WRAPPERS), text)
            levels += 1
    return text


def _wrap(wrapper: str, inner: str) -> str:
    # `wrapper` is a format string with one `{}`; doubled braces are literal.
    return wrapper.format(inner)


def compile_checker_source() -> str:
    return r'''
import json, sys, threading
threading.stack_size(1 << 20)
bad = []
def check(text):
    try:
        compile(text, "<x>", "eval")
    except BaseException as error:  # anything but a clean compile
        bad.append((text[:200], type(error).__name__ + ": " + str(error)[:200]))
def run():
    for line in sys.stdin:
        check(json.loads(line))
worker = threading.Thread(target=run)
worker.start()
worker.join()
print(json.dumps(bad))
'''


def interpreters() -> list[str]:
    """This interpreter and each CPython 3.10 to 3.13 under ~/.pyenv."""
    found = [sys.executable]
    root = Path.home() / ".pyenv" / "versions"
    if root.is_dir():
        for version in sorted(root.iterdir()):
            if version.name.split(".")[:2] in (["3", "10"], ["3", "11"], ["3", "12"], ["3", "13"]):
                python = version / "bin" / "python"
                if python.exists():
                    found.append(str(python))
    return found


def compile_failures(python: str, sources: list[str]) -> list:
    """The sources that `python` does not compile in a 1 MiB thread (or the
    crash of the whole process, as one failure)."""
    done = subprocess.run([python, "-c", compile_checker_source()], input="".join(
        json.dumps(source) + "\n" for source in sources), capture_output=True, text=True, timeout=3600)
    if done.returncode != 0:
        return [("<process>", f"exit {done.returncode}: {done.stderr[-500:]}")]
    return json.loads(done.stdout)


def main(count: int, seed: int = 61) -> None:
    from zarvo_core.safe_eval import safe_eval

    rng = random.Random(seed)
    accepted, refused, parse_errors = [], 0, 0
    for _ in range(count):
        text = deep_shape(rng)
        try:
            accepted.append(safe_eval(text))
        except SyntaxError as error:
            if str(error).startswith("Parse error"):
                parse_errors += 1
            else:
                refused += 1
    print(f"{count} shapes: {len(accepted)} accepted, {refused} refused by the rewriter, "
          f"{parse_errors} parse errors", flush=True)
    failed = False
    for python in interpreters():
        version = subprocess.run([python, "-c", "import sys; print(sys.version.split()[0])"],
                                 capture_output=True, text=True).stdout.strip()
        failures = compile_failures(python, accepted)
        print(f"{python} ({version}): {len(accepted) - len(failures)} of {len(accepted)} compile "
              f"in a 1 MiB thread", flush=True)
        for text, error in failures[:5]:
            print("   ", error, "|", text[:120])
        failed = failed or bool(failures)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main(int(sys.argv[1]) if len(sys.argv) > 1 else 1000, int(os.environ.get("SEED", "61")))
