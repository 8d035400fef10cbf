"""Hostile expression shapes, each grown along one dimension: the shapes of
the doubling test, the hostile-expressions benchmark and the fuzz seeds.

`SAFE_EVAL_SHAPES[name](n)` is an expression of about n repeated units;
`TEMPLATE_SHAPES[name](n)` a template holding one such expression. Shapes
marked in `REFUSED` nest past the rewriter's limit once n passes a few dozen,
or end in a refused construct, and are refused (the refusal is linear too). `REFUSED_ATTRIBUTE_SHAPES[name](n)`
is one tag of n attributes, each refused."""

from __future__ import annotations


def _joined(head: str, unit: str, separator: str, n: int, tail: str) -> str:
    return head + separator.join([unit] * n) + tail


SAFE_EVAL_SHAPES = {
    "a+a+...": lambda n: _joined("", "a", "+", n, ""),
    "f(a,a,...)": lambda n: _joined("f(", "a", ",", n, ")"),
    "a.a.a...": lambda n: "a" + ".a" * n,
    "x[x,x,...]": lambda n: _joined("x[", "x", ",", n, "]"),
    "f'{a}{a}...'": lambda n: "f'" + "{a}" * n + "'",
    "t'{a}{a}...'": lambda n: "t'" + "{a}" * n + "'",
    "f'{a}{a}...{*a}'": lambda n: "f'" + "{a}" * n + "{*a}'",
    "['e',a,a,...]": lambda n: _joined("['e',", "a", ",", n, "]"),
    "['\u00e9',a,a,...]": lambda n: _joined("['\u00e9',", "a", ",", n, "]"),
    "['\u00e9',a,a,...] on lines": lambda n: _joined("['\u00e9',\n", "a", ",\n", n, "]"),
    "[x for x in y ...]": lambda n: "[x" + " for x in y" * n + "]",
    "a[0][0]...": lambda n: "a" + "[0]" * n,
    "f()()...": lambda n: "f" + "()" * n,
}

REFUSED = {"a+a+...", "a.a.a...", "[x for x in y ...]", "a[0][0]...", "f()()...", "f'{a}{a}...{*a}'"}

TEMPLATE_SHAPES = {
    "{{ ['e',a,a,...] }}": lambda n: "{{ " + SAFE_EVAL_SHAPES["['e',a,a,...]"](n) + " }}",
    "{{ ['\u00e9',a,a,...] }}": lambda n: "{{ " + SAFE_EVAL_SHAPES["['\u00e9',a,a,...]"](n) + " }}",
    "{{ f(a,a,...) }}": lambda n: "{{ " + SAFE_EVAL_SHAPES["f(a,a,...)"](n) + " }}",
    "{{ a+a+... }}": lambda n: "{{ " + SAFE_EVAL_SHAPES["a+a+..."](n) + " }}",
}

# One tag whose every attribute is refused, the first refusal reported: a
# `{{` inside each name, or each written as a whole `{{ }}`.
REFUSED_ATTRIBUTE_SHAPES = {
    "<p a{{bN ...> (names holding {{)": lambda n: "<p " + " ".join(f"a{{{{b{i}" for i in range(n)) + ">x</p>",
    '<p {{aN}}="1" ...> (names written as {{ }})': lambda n: "<p " + " ".join(f'{{{{a{i}}}}}="1"' for i in range(n))
    + ">x</p>",
}
