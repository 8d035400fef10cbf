"""Near-miss snippets: our module parse must refuse exactly what CPython's
`ast.parse` refuses.

Usage: near_miss.py --dump PATH/TO/pyast-dump [--verbose]

The table is every form of a list (starred and double-starred operands,
`yield`, assignment expressions, lambdas, parenthesized names and chains,
tuples, literals, calls...) put in every context of another list
(assignment targets and values, augmented and annotated assignments, `for`
and comprehension targets, `del`, `with` items, call arguments and keyword
names, subscripts and slices, operands and branches, parameters and their
annotations and defaults, decorators, type parameters, f-string fields...),
indentation mixes of tabs, spaces and form feeds (whose refusals must
carry CPython's own message), plus hand-written snippets of the families
the product misses: `yield`
followed by an operator, a branch or a comma, parenthesized keyword and
assignment-expression targets, annotated chains on a parenthesized target,
parameter lists, class patterns. Each snippet is given to `ast.parse` of
this interpreter and of every newer CPython found (as the whole-module
differential finds them), and to pyast-dump in module mode. A snippet is a
failure when
- some CPython accepts it and we record an error (unless BY_DESIGN lists
  it), or
- no CPython accepts it and we record neither an error nor a version note
  (syntax of a version newer than any at hand is accepted with its note).
Parse-time refusals only: what CPython refuses while compiling (`return`
outside a function, duplicate parameters, `y = *o`) is accepted by both.
Prints the counts and the failures; exits 1 on any.
"""

import argparse
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from differential_modules import newer_interpreters  # noqa: E402

CONTEXTS = [
    "X = $", "$ = X", "$ += X", "X += $", "$: T", "$: T = 1", "x: $ = 1", "x: T = $",
    "for $ in X: pass", "for a in $: pass", "del $", "with X as $: pass", "with $: pass",
    "with $ as y: pass", "with ($, b): pass", "[a for $ in X]", "[a for a in $]", "[a for a in b if $]",
    "[$ for a in b]", "{$ for a in b}", "{$: 1 for a in b}", "{1: $ for a in b}", "($ for a in b)",
    "f($)", "f($, z)", "f(z, $)", "f(k=$)", "f($=1)", "class A($): pass", "a[$]", "a[$, 1]", "a[1, $]",
    "a[$:1]", "a[1:$]", "a[::$]", "return $", "yield $", "x = yield $", "($)", "($,)", "($, z)", "[$]",
    "[$, z]", "{$}", "{$, z}", "{$: 1}", "{1: $}", "{**$}", "lambda: $", "lambda a=$: 1", "$ if a else b",
    "a if $ else b", "a if b else $", "not $", "-$", "$ + 1", "1 + $", "$ < 1", "1 < $", "$ or a", "a or $",
    "$.b", "$[0]", "$(0)", "await $", "($ := 1)", "(a := $)", "$, a", "a, $", "x = $, a", "x = a, $",
    "print(*$)", "print(**$)", "assert $", "assert a, $", "raise $", "raise a from $", "if $: pass",
    "while $: pass", "match $:\n    case a: pass", "@$\ndef f(): pass", "def f(a=$): pass",
    "def f(a: $): pass", "def f(*a: $): pass", "def f() -> $: pass", "def f[T: $](): pass",
    "def f[T = $](): pass", "f'{$}'", "f'{$!r}'", "f'{$=}'", "f'{x:{$}}'", "type X = $", "global $",
    "import $", "from a import $", "try:\n    pass\nexcept $:\n    pass", "try:\n    pass\nexcept* $:\n    pass",
    "try:\n    pass\nexcept a as $:\n    pass", "*$, = a", "[*$] = a",
]

FORMS = [
    "yield", "yield a", "yield from a", "(yield)", "*a", "**a", "*a, b", "a := 1", "(a := 1)", "lambda: 1",
    "lambda a: a", "not a", "await a", "a if b else c", "a for a in b", "(a for a in b)", "a, b", "(a, b)",
    "[a, b]", "a < b", "-a", "a.b", "a[0]", "f()", "1", "'s'", "None", "...", "(a)", "((a))", "*a or b",
    "*(a)", "a or b", "a | b", "[*a]", "{**a}", "*a if b else c", "(*a)", "(*a,)", "True", "__debug__", "a b",
    "a,", "", "*", "(a, *b)", "[a, *b]", "a[b:c]", "(a).b", "(a)[0]", "(a)()", "-1", "1j", "f'x'", "b'x'",
    "a.b.c", "a()()", "{a}", "{a: b}", "()", "[]", "{}", "(())", "(a) < b", "(a) or b", "(a) if b else c",
    "(a) + b", "(yield) or a", "(a) := b", "(a).b := c", "not (a)", "(a), b", "(a)(b)[c].d", "(a.b)",
    "(a.b).c", "(a[0])[1]", "(1).a", "(*a).b", "(a for a in b).c", "(yield).a", "(lambda: a).b",
    "*(a) if b else c", "*(a) < b", "*(a) or b", "*(a).b", "**(a) or b", "*yield", "*(yield)", "*lambda: a",
    "*not a", "*a < b", "*-a", "*await a", "**a or b", "yield *a", "yield a, *b",
]

EXTRA = [
    # `yield` is a whole expression only.
    "yield < 1", "x = yield in a", "x = yield is not a", "x = yield or a", "x = yield | a", "yield if a else b",
    "x = yield if a else b", "x = (yield) if a else b", "yield, 1", "x = yield,", "x = (yield, 1)",
    "x = (yield for a in b)", "x = yield from a, b", "x = yield from a or b",
    # Keyword-argument and keyword-pattern names.
    "f(a.b=1)", "f((a)=1)", "f(((a))=1)", "f(a[0]=1)", "f(**a=1)", "f(*a=1)", "f(a()=1)", "f((a, b)=1)",
    "class A((a)=1): pass", "match x:\n    case C((a)=1): pass", "match x:\n    case C(a=1, (b)=2): pass",
    "match x:\n    case C(a.b=1): pass",
    # Assignment targets.
    "(a) := 1", "((a) := 1)", "(((a)) := 1)", "(a.b := 1)", "((a, b) := 1)", "(a, b) += 1", "a, b: int",
    "(a).b: int", "(a)[0]: int", "((a)).b: int", "(a.b).c: int", "(a)().b: int", "(a())[0]: int",
    "(1).b: int", "(a.b): int", "[a][0]: int", "a().b: int", "(a).b = 1", "(a).b += 1", "1 = a", "f() = a",
    "a < b = c", "-a = b", "a if b else c = d", "lambda: 1 = a", "(a, f()) = 1", "[a, *b, *c] = d",
    "for f() in a: pass", "with a as f(): pass", "del f()", "del (a, [b, f()])", "[x for f() in a]",
    # Parameters.
    "def f(a=1, b): pass", "def f(a, b=1, /, c): pass", "def f(*): pass", "def f(*, **k): pass",
    "def f(/): pass", "def f(a, /, /): pass", "def f(*a, /): pass", "def f(**k, a): pass",
    "def f(*a, *b): pass", "def f(*a=1): pass", "def f(a, a): pass", "def f((a)): pass",
    "def f(a, *, b=1, c): pass", "def f(a=1, *, b): pass", "def f(*, a, *b): pass", "def f(a, *,): pass",
    "def f(*a: *b): pass", "def f(a: *b): pass", "def f(**a: *b): pass", "def f(*a: *b or c): pass",
    "lambda a=1, b: 1", "lambda *: 1", "lambda /: 1", "lambda **k, a: 1", "lambda *a=1: 1",
    "lambda a: int: 1", "lambda (a): 1", "lambda a, a: 1", "lambda *, a, *: 1", "lambda a, /, *: 1",
    # Arguments.
    "f(a, b=1, c)", "f(b=1, *c)", "f(**b, *c)", "f(**b, c)", "f(a for a in b, c)", "f(c, a for a in b)",
    "f(a for a in b,)", "f(a := 1, b)", "f(x=a := 1)", "f(*a := b)", "f(**a or b)",
    # Star patterns in a group; fields inside three nested format specs.
    "match x:\n    case [(*a)]: pass", "match x:\n    case (*a), 1: pass", "match x:\n    case (*a): pass",
    "match x:\n    case [((*a))]: pass", "match x:\n    case [(*a) as b]: pass",
    "f'{a:{b:{c:{d}}}}'", "f'{a:{b:{c:{}}}}'", "f'{a:{b:{c:{d:{e}}}}}'",
    # Refused while compiling only.
    "y = *o", "x += *a", "return *a", "a, *b, *c = d", "x = yield", "nonlocal a", "return 1",
]

# Indentation mixes: three nested lines, each indented by one of these
# runs of tabs, spaces and form feeds, with every dedent; CPython reads a
# tab as 8 columns and as 1, and refuses a line the two readings place
# differently ("inconsistent use of tabs and spaces in indentation").
INDENTS = ["", " ", "  ", "\t", " \t", "\t ", "\t  ", "        ", "\t\t", "        \t", "\f  ", "\t\f "]
for first in INDENTS[1:]:
    for second in INDENTS:
        for third in INDENTS:
            EXTRA.append(f"if a:\n{first}if b:\n{second}c\n{third}d\n")
# 99 open blocks are the most CPython allows.
for depth in (99, 100):
    EXTRA.append("".join(" " * i + "if a:\n" for i in range(depth)) + " " * depth + "pass\n")
# Refusals whose message must be CPython's own.
SAME_MESSAGE = ("inconsistent use of tabs and spaces in indentation", "too many levels of indentation")

# Snippets whose refusal is deliberate although some CPython at hand
# accepts them.
BY_DESIGN = {
    # CPython 3.11 reads a field as a parenthesized expression, so a bare
    # generator passes; 3.12 and later refuse it as we do.
    "f'{a for a in b}'": "bare generator in an f-string field (accepted up to 3.11 only)",
    "f'{a for a in b!r}'": "bare generator in an f-string field (accepted up to 3.11 only)",
    "f'{a for a in b=}'": "bare generator in an f-string field (accepted up to 3.11 only)",
    "f'{x:{a for a in b}}'": "bare generator in an f-string field (accepted up to 3.11 only)",
    # Refused while parsing here, while compiling by CPython.
    "f(a=1, a=2)": "duplicate keyword argument",
}
EXTRA.append("f(a=1, a=2)")

CLASSIFY = r"""
import ast, json, sys, warnings
out = []
for source in json.load(sys.stdin):
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            ast.parse(source)
        out.append(None)
    except SyntaxError as error:
        out.append(error.msg or "invalid syntax")
    except ValueError as error:
        out.append(str(error))
print(json.dumps(out))
"""


def snippets():
    out = []
    for context in CONTEXTS:
        for form in FORMS:
            out.append(context.replace("$", form))
    out.extend(EXTRA)
    return list(dict.fromkeys(out))


def cpython_verdicts(interpreter, sources):
    result = subprocess.run([interpreter, "-c", CLASSIFY], input=json.dumps(sources), capture_output=True,
                            text=True, check=True)
    return json.loads(result.stdout)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dump", required=True)
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args()
    sources = snippets()
    interpreters = {sys.version_info.minor: sys.executable, **newer_interpreters()}
    verdicts = {minor: cpython_verdicts(path, sources) for minor, path in sorted(interpreters.items())}
    payload = "\0".join(sources).encode("utf-8")
    result = subprocess.run([args.dump, "--batch", "--module"], input=payload, capture_output=True)
    ours = [json.loads(line) for line in result.stdout.decode("utf-8").splitlines()]
    if result.returncode != 0 or len(ours) != len(sources):
        print(f"dump tool failed: rc={result.returncode} {result.stderr[-300:]!r}")
        return 1
    failures = []
    counts = {"accepted": 0, "refused": 0, "noted": 0, "by_design": 0}
    for index, source in enumerate(sources):
        theirs = {minor: verdicts[minor][index] for minor in verdicts}
        accepted_by = [minor for minor, verdict in theirs.items() if verdict is None]
        errors = ours[index]["errors"]
        notes = ours[index]["notes"]
        if accepted_by:
            counts["accepted"] += 1
            if errors:
                if source in BY_DESIGN:
                    counts["by_design"] += 1
                    continue
                failures.append((source, f"accepted by 3.{accepted_by}, we record {errors[0]['message']!r}"))
        else:
            counts["refused"] += 1
            message = next(iter(theirs.values()))
            if message in SAME_MESSAGE and errors and message not in [error["message"] for error in errors]:
                failures.append((source, f"refused by every CPython ({message!r}), we say {errors[0]['message']!r}"))
                continue
            if not errors:
                if notes:
                    counts["noted"] += 1
                    continue
                message = next(iter(theirs.values()))
                failures.append((source, f"refused by every CPython ({message!r}), we accept it"))
    print(f"snippets: {len(sources)}; CPython versions: {', '.join(f'3.{m}' for m in sorted(verdicts))}")
    for key, value in counts.items():
        print(f"  {key}: {value}")
    print(f"  failures: {len(failures)}")
    for source, what in failures[: (len(failures) if args.verbose else 40)]:
        print(f"FAIL {source!r}\n     {what}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
