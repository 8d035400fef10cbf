"""Writes the seeds of python_formatter_fuzz: expressions of every kind and
the parser's nesting seeds, each prefixed with a few option bytes.

Usage: python3 make_seeds.py (run from anywhere; writes ./seeds next to
this file)."""

import hashlib
import os

HERE = os.path.dirname(os.path.abspath(__file__))

EXPRESSIONS = [
    "'It\\'s'", "'say \"hi\"'", "'a\"b\\'c'", "'\\xAB'", "\"\\N{bullet}\"", "b'\\xE9'", "b\"\\u00E9\"",
    "r'a\"b'", "'''a\"'''", "'''a\"b'''", "''", "U\"x\"", "F\"x\"", "Br\"x\"", "bR'x'", "R\"x\"", "tR\"{x}\"",
    "\"a\" f\"{x}\"", "\"{a}\" f\"{x}\"", "b\"a\" b\"b\"", "u\"a\" \"b\"", "'it\\'s' \"x\"", "(\"aaa\" \"bbb\")",
    "(\"a\"\nr\"b\")", "(\"a\"  # c\n\"b\")", "(\"\\1\" \"1\")", "\"\\0\" \"12\"", "\"x\" \"a\\\n\"",
    "f\"{ {'a': 1}['a'] }\"", "f\"{ ({'a': 1})['a']}\"", "f\"{x = }\"", "f\"{x=!r:>{w}}\"", "f'{d[\"k\"]}'",
    "f\"{[1,]}\"", "f\"{aaaa(bbbb, cccc)}\"", "f\"\"\"{[\n1, 2]}\"\"\"", "f\"\"\"{aaaa\n:>10}\"\"\"",
    "f\"\"\"{f'{x[\"a\"]}'}\"\"\"", "'' f'{'' f'{'' f'{x}'}'}'", "f\"{1+2 = # c\n  }\"", "t\"{x!r:{y}}\"",
    "{  # c\n}", "{a:  # c\nb}", "{**a, 'b': c}", "[1,]", "[aaaa, bbbb, cccc]", "[x for x in y if a if b]",
    "[(a,b) for (a,b) in c]", "{k:v for k,v in x}", "{**d for d in ds}", "f(x for x in y)",
    "{k: v for k,\n#c\n v in d}", "[x async for x in y if a  # c\n]",
    "x[a:-1]", "x[a+1:]", "x[:f(y)]", "x[lo:hi+1]", "x[f(a)::2]", "x[f(a)::]", "x[a:  # c\nb]", "x[::  # c\n]",
    "-x**2", "not(x)", "(y:=f(x))", "f(*  args)",
    "lambda a, b,: 0", "lambda a = 1: a", "lambda: (x := 1)", "lambda x: (x)", "(lambda x:  # c\nx)",
    "(lambda a, b=1\n#c\n:  #c\n a)", "lambda a, /, b, *, c: 0", "(lambda: aaaa + bbbb)",
    "(aaaa if bbbb else cccc if dddd else eeee)", "a if b else (c if d else e)",
    # Chains whose layout adds a pair per level, deep enough that every
    # pair would not fit the parser's nesting budget.
    "lambda: " * 150 + "0", "lambda: a if b else " * 80 + "c", "lambda: f(" * 80 + "x" + ")" * 80,
    "-x**" * 90 + "x", "'' f'{" * 150 + "a" + "}'" * 150,
]

OPTION_BYTES = [0x00, 0x01, 0x03, 0x05, 0x08, 0x29, 0x8B]

# Whole modules (first byte 0x18: the module road, then its option byte):
# suppressed regions, skipped lines, docstrings and their code examples.
MODULES = [
    "# fmt: off\nx = [1,\n  2]\n# fmt: on\ny  =  1\n",
    "a = 1; b = 2  # fmt: skip\nif x:\n    # fmt: off\n    y  =  2\nz = 3\n",
    "x = 1\n# fmt: off\n\n# fmt: on\n\ny = 2\n",
    "def f():\n\t\"\"\"Doc.\n\tone\n          two\n\t\"\"\"\n",
    "def f():\n    \"\"\"Doc.\n\n    >>> x=[1,\n    ...  2]\n    ```\n    a=1\n\n    Example::\n\n        b=2\n    \"\"\"\n",
    "class A:\n    '''  text\"  '''\n",
    # A statement whose expression already nests to the budget.
    "y = " + "a if b else " * 202 + "c\n", "y = 1, " + "f(a, " * 200 + "a" + ")" * 200 + "\n",
    # Pragmas beside other end-of-line comments (one line on the next
    # pass), and own-line comments after keywords, operators and brackets.
    "x = [\n    ffff(aaaa, bbbb)  # noqa\n    ,  # a long comment here\n    c,\n]\n"
    "y = [\n    ffff(aaaa, bbbb)  # a long comment here\n    ,  # type: ignore\n    c,\n]\n",
    "async def f():\n    return (await\n# c\n (y))\n    x = (yield  # c\n (a))\n",
    "x = (a\n# c\n.b\n# d\n(c)\n# e\n[d])\nx = (not\n# c\n(a) if\n# d\nb else\n# e\nc)\n"
    "f(k\n# c\n=v, *\n# d\na, **\n# e\nkw)\nwith (a as\n# c\nb): pass\n",
    # Docstring lines indented by a form feed, a vertical tab, no-break and
    # ideographic spaces.
    "def f():\n    \"\"\"Doc.\n    a\n\f  b\n\v\u00a0c\n \u3000\td\n    \"\"\"\n",
]
MODULE_OPTIONS = [0x00, 0x11, 0x22, 0x30, 0x52]


def write(name, data):
    with open(os.path.join(HERE, "seeds", name), "wb") as handle:
        handle.write(data)


def main():
    os.makedirs(os.path.join(HERE, "seeds"), exist_ok=True)
    for index, text in enumerate(EXPRESSIONS):
        for option in OPTION_BYTES[index % 3::3] or OPTION_BYTES[:1]:
            write("expr_%02d_%02x" % (index, option), bytes([option]) + text.encode())
    for index, text in enumerate(MODULES):
        for option in MODULE_OPTIONS:
            write("module_%02d_%02x" % (index, option), bytes([0x18, option]) + text.encode())
    parser_seeds = os.path.join(HERE, "..", "python_parser", "seeds")
    for name in sorted(os.listdir(parser_seeds)):
        with open(os.path.join(parser_seeds, name), "rb") as handle:
            data = handle.read()
        if len(data) > 16384:
            continue
        digest = hashlib.sha256(data).hexdigest()[:8]
        # The parser's first byte is its mode: the rest is the text.
        write("parser_%s_%s" % (name[:24], digest), bytes([0x00]) + data[1:])


if __name__ == "__main__":
    main()
