"""Writes the checked-in seed corpus of python_parser_fuzz into seeds/.

Each seed is the option byte (mode in bits 0-1, target 3.7 + bits 2-4; here
3.14) followed by the source. The deep seeds are 300 levels of each form
that spends the nesting budget, the long chains and recoveries of the
parser's nesting tests (cut to a few hundred repeats), a handful of real
snippets of every statement family and the inputs the fuzzer once failed on. Run: python3 make_seeds.py
"""

import os

MODULE, EXPRESSION, PARENTHESIZED, IPYTHON = range(4)
TARGET = 7 << 2
DEEP = 300
HERE = os.path.dirname(os.path.abspath(__file__))


def in_case(pattern):
    return f"match x:\n case {pattern}:\n  pass\n"


def nested_blocks(depth):
    return "".join(" " * i + "if x:\n" for i in range(depth)) + " " * depth + "pass\n"


SEEDS = {
    # Expression forms that spend the budget.
    "deep_not": (EXPRESSION, "not " * DEEP + "x"),
    "deep_minus": (EXPRESSION, "-" * DEEP + "x"),
    "deep_power": (EXPRESSION, "x ** " * DEEP + "x"),
    "deep_await": (EXPRESSION, "await " * DEEP + "x"),
    "deep_lambda": (EXPRESSION, "lambda: " * DEEP + "x"),
    "deep_else": (EXPRESSION, "a if b else " * DEEP + "x"),
    "deep_list": (EXPRESSION, "[" * DEEP + "x" + "]" * DEEP),
    "deep_brace": (EXPRESSION, "{" * DEEP + "x" + "}" * DEEP),
    "deep_paren": (EXPRESSION, "(" * DEEP + "x" + ")" * DEEP),
    "deep_call": (EXPRESSION, "f(" * DEEP + "x" + ")" * DEEP),
    "deep_subscript": (EXPRESSION, "x[" * DEEP + "0" + "]" * DEEP),
    "deep_star": (EXPRESSION, "[" + "* " * DEEP + "x]"),
    "deep_yield": (EXPRESSION, "(" + "yield " * DEEP + "x)"),
    "lambda_default_chain": (EXPRESSION, "lambda a=" * DEEP + "x"),
    "call_after_recovery": (EXPRESSION, "f(lambda 1, " * DEEP + "x"),
    "subscript_after_recovery": (EXPRESSION, "x[a, lambda 1, " * DEEP + "x"),
    "mixed_brackets": (PARENTHESIZED, "[(-f(x[" * 30 + "0" + "]))]" * 30),
    # Strings.
    "fstring_concat_chain": (EXPRESSION, "'' f'{" * DEEP),
    "tstring_concat_chain": (EXPRESSION, "'' t'{" * DEEP),
    "format_spec_chain": (EXPRESSION, "f'{x:{" * DEEP),
    "fstring_nested": (EXPRESSION, "f'{" * DEEP + "x" + "}'" * DEEP),
    # Long chains that are loops, not recursion.
    "chain_operators": (EXPRESSION, "a" + " + a * a - a or a and a < a" * 60),
    "chain_postfix": (EXPRESSION, "a" + "(b)[c].d" * 100),
    "chain_tuple": (EXPRESSION, "a, " * DEEP + "a"),
    # Statements and patterns.
    "async_run": (MODULE, "async " * DEEP + "x\n"),
    "deep_blocks": (MODULE, nested_blocks(100)),
    "case_plus_chain": (MODULE, in_case("1" + "+1" * DEEP)),
    "case_minus_run": (MODULE, in_case("- " * DEEP + "1")),
    "case_sequences": (MODULE, in_case("[" * DEEP + "a" + "]" * DEEP)),
    "case_groups": (MODULE, in_case("(" * DEEP + "a" + ")" * DEEP)),
    "case_classes": (MODULE, in_case("C(" * DEEP + "a" + ")" * DEEP)),
    "case_mappings": (MODULE, in_case("{1: " * DEEP + "a" + "}" * DEEP)),
    "case_alternatives": (MODULE, in_case("1" + " | 1" * DEEP)),
    "help_end_chain": (IPYTHON, "a" + ".a" * DEEP + "?\n"),
    # Real snippets.
    "snippet_class": (MODULE, '''\
from __future__ import annotations
import os.path as p, sys
from .. import (a as b, c,)

@dataclass(frozen=True)
class Point[T: (int, float), *Ts, **P](Base, metaclass=Meta):
    """A point."""
    x: T = 0
    y: T = field(default=0)

    def __post_init__(self, /, *args: *Ts, key=None, **kw) -> None:
        global counter
        counter += 1
        del self.cache[::2], args
        assert isinstance(self.x, (int, float)), f"{self.x!r:>{width}}"
        return None
'''),
    "snippet_async": (MODULE, '''\
async def fetch(session, urls):
    async with session.get(urls[0]) as response, lock:
        data = [await r.json() async for r in response if r.ok]
    async for chunk in stream():
        yield chunk
    try:
        pass
    except* (ValueError, TypeError) as group:
        raise RuntimeError("bad") from group
    else:
        ...
    finally:
        await close()
    return {k: v for k, v in data if (n := len(k)) > 2}
'''),
    "snippet_match": (MODULE, '''\
match command.split():
    case [action]:
        pass
    case ["go", direction] | ["move", direction, *_]:
        go(direction)
    case {"x": 0, **rest} if rest:
        pass
    case Point(x=0, y=0) as origin:
        print(origin)
    case -1 + 2j | "a" "b" | None | True | a.b.c:
        pass
    case _:
        type Alias[T] = list[T]
'''),
    "snippet_strings": (MODULE, '''\
s = b"\\x00\\xff" rb'\\d' u"\\N{BULLET}\\u00e9\\U0001F600" r"\\n" """
multi""" \'\'\'line\'\'\'
f = f"{a!r}{b=}{c:{d}.{e}}{'nested' + f'{g}'}" F'{{}}' rf"\\{h}"
t = t"{x}" f"""{
    y # comment
}"""
n = 1_000 + 0x_ff + 0o17 + 0b1 + 1.5e-3 + 2j + .5 + 1e999
'''),
    "snippet_ipython": (IPYTHON, '''\
%matplotlib inline
!ls -la
files = !ls
x = %time f(1)
obj.method??
%%timeit
?help
'''),
    "snippet_statements": (MODULE, '''\
while True:
    if a: break
    elif b: continue
    else: pass
else:
    x = y = [*a, *b]; z += 1; w: int
for i, (j, k) in enumerate(items): print(i, j, k, sep="", end="\\n")
with (open(a) as f, open(b) as g): pass
lambda *, a=1, **k: (yield)
nonlocal_ = not a is not b in c
'''),
    # Inputs the fuzzer once failed on.
    "found_leading_continuation_byte": (IPYTHON, b"\x80"),
    "found_line_start_help_in_lambda": (IPYTHON, "lambda\n?"),
    "found_or_pattern_without_first": (MODULE, "match x:case |"),
}


def main():
    out = os.path.join(HERE, "seeds")
    os.makedirs(out, exist_ok=True)
    for name, (mode, source) in SEEDS.items():
        with open(os.path.join(out, name), "wb") as handle:
            data = source if isinstance(source, bytes) else source.encode("utf-8")
            handle.write(bytes([TARGET | mode]) + data)


if __name__ == "__main__":
    main()
