"""analyze_component_source and analyze_component_scope_writes: the
`$component` initializers of a script, their destructured bindings, their
scope writes and their free identifiers."""

import pytest

from zarvo_core._native import template_parser

source = template_parser.analyze_component_source
writes_of = template_parser.analyze_component_scope_writes


def at(text, needle, nth=0):
    """UTF-8 (start, end) of the nth occurrence of `needle`."""
    index = -1
    for _ in range(nth + 1):
        index = text.index(needle, index + 1)
    start = len(text[:index].encode())
    return start, start + len(needle.encode())


def write(text, name, key, value, key_nth=0, value_nth=0):
    return (name, *at(text, key, key_nth), *at(text, value, value_nth))


def test_the_73_byte_example():
    text = "$component({ init: ({ scope, props: p }) => { scope.total = p.a + b; } })"
    assert len(text.encode()) == 73
    assert source(text) == (True, [("b", 66, 67)],
                            [("scope", "scope", 22, 27, [(46, 51)]), ("props", "p", 36, 37, [(60, 61)])],
                            [("total", 52, 57, 60, 67)])
    assert writes_of(text) == [("total", 52, 57, 60, 67)]


def wrap(body, params="({ scope })"):
    return f"$component({params} => {{ {body} }})"


@pytest.mark.parametrize("body, expected", [
    ("scope.count = 0; scope['items'] = [];", [("count", "count", "0"), ("items", "'items'", "[]")]),
    ("scope[`t`] = 1;", [("t", "`t`", "1")]),
    ("scope.total += 1; scope.n++; delete scope.x; scope.a.b = 1; scope.#p = 1;", []),
    ("scope[`a${b}`] = 1; scope[k] = 1; [scope.a] = [1]; ({ a: scope.b } = c);", []),
    ("setTimeout(() => { scope.late = 1 }); function f() { scope.g = 1 } ({ m() { scope.h = 1 } });", []),
    ("if (a) { scope.k1 = 1 } for (;;) { scope.k2 = 2 } try { scope.k3 = 3 } finally {}"
     " class K { static { scope.k4 = 4 } [scope.k5 = 5]() {} x = scope.k6 = 6 }",
     [(f"k{i}", f"k{i}", str(i)) for i in range(1, 7)]),
    ("{ let scope = {}; scope.x = 1 }", []),
    ("scope.a = 1; scope = other; scope.b = 2;", [("a", "a", "1")]),
    ("scope.a = 1; (scope) = o1; scope.b = 2; scope = o2; scope.c = 3;", [("a", "a", "1")]),
    ("scope.x = await load();", [("x", "x", "await load()")]),
    ("(scope).y = scope.z = 1;", [("y", "y", "scope.z = 1"), ("z", "z", "1")]),
])
def test_scope_writes(body, expected):
    text = wrap(body, "async ({ scope })")
    spans = []
    for name, key, value in expected:
        # the key as written after `scope.` or `scope[`, the value after it
        key_start = text.index(key, text.index("scope") + 5)
        while text[key_start - 1] not in ".[":
            key_start = text.index(key, key_start + 1)
        value_start = text.index(value, key_start + len(key))
        spans.append((name, *at(text[:key_start] + key, key, text[:key_start].count(key)),
                      len(text[:value_start].encode()), len(text[:value_start].encode()) + len(value.encode())))
    assert writes_of(text) == sorted(spans)


def test_scope_binding_forms():
    for params, name in [("({ scope: s })", "s"), ("({ scope = {} })", "scope"), ("({ 'scope': s })", "s"),
                         ("({ scope: s = 1 } = {})", "s"), ("({ scope: { a }, scope: t })", "t")]:
        text = wrap(f"{name}.a = 1; scope.b = 2;", params)
        assert [w[0] for w in writes_of(text)] == (["a", "b"] if name == "scope" else ["a"]), params
    for params in ["(props)", "({ other })", "({ scope: { a } })", "(...args)", "({ [k]: scope })"]:
        assert writes_of(wrap("scope.a = 1", params)) == [], params


@pytest.mark.parametrize("call, names", [
    ("Object.assign(scope, { a: 1, ...rest, ['b']: 2, [k]: 3, c })", ["a", "b", "c"]),
    ("Object.assign(scope, ({ a: 1 }))", []),
    ("Object.assign(scope)", []),
    ("Object.assign(...[scope, { a: 1 }])", []),
    ("Object?.assign(scope, { a: 1 })", ["a"]),
    ("Object['assign'](scope, { a: 1 })", ["a"]),
    ("(Object).assign((scope), { a: 1 }, { b: 2 })", ["a"]),
    ("Object[`assign`](scope, { m() {}, get g() { return 1 } })", ["g", "m"]),
    ("window.Object.assign(scope, { a: 1 })", []),
    ("Object.assign(other, { a: 1 })", []),
])
def test_object_assign(call, names):
    assert sorted(w[0] for w in writes_of(wrap(call))) == names


def test_object_assign_spans():
    text = wrap("Object.assign(scope, { 'q': 1, ['r']: 2, cc, m(x) { return x } })")
    assert writes_of(text) == [
        write(text, "q", "'q'", "1"), write(text, "r", "'r'", "2"), write(text, "cc", "cc", "cc"),
        ("m", at(text, "m(")[0], at(text, "m(")[0] + 1, at(text, "(x)")[0], at(text, "} })")[0] + 1),
    ]


@pytest.mark.parametrize("key, name", [
    ("a", "a"), ("'s'", "s"), ("'\\u0041\\x42'", "AB"), ("0x10", "16"), ("1.50", "1.5"), ("1_0.5e1", "105"),
    ("1e21", "1000000000000000000000"), ("0b101", "5"), ("0o17", "15"), ("1e400", "Infinity"),
    ("10n", "10"), ("0x10n", "16"), ("[null]", "null"), ("[/a\\/b/gi]", "/a\\/b/gi"), ("[`t\\n`]", "t\n"),
    ("['\\uD800']", "\ud800"), ("['\\uD83D\\uDE00']", "\U0001F600"),
])
def test_key_literal_names(key, name):
    ok, _, facts, _ = source(f"$component(({{ {key}: v }}) => v)")
    assert ok and [fact[0] for fact in facts] == [name]


def test_facts():
    text = "$component(({ aa, bb: cc = 1, dd, ...r }, ee) => { aa; aa; cc = 2; const x = 1; })"
    ok, references, facts, writes = source(text)
    assert ok and references == [] and writes == []
    assert facts == [("aa", "aa", *at(text, "aa"), [at(text, "aa", 1), at(text, "aa", 2)]),
                     ("bb", "cc", *at(text, "cc"), [at(text, "cc", 1)]),
                     ("dd", "dd", *at(text, "dd"), [])]
    for params in ["({ props: { a } })", "({ [name]: v })", "(p)", "([a])"]:
        assert source(f"$component({params} => 1)")[2] == [], params


@pytest.mark.parametrize("text, names", [
    ("$component(() => { x(); }); console.log(y)", ["x"]),
    ("const base = 1; $component(() => base)", []),
    ("function $component() {}\n$component({ init() { scope.x = 1 } })", []),
    ("$component(); $component(...args); $component(setup); function setup() { z }", []),
    ("$component?.(() => q)", ["q"]),
    ("($component)(function () { return w })", ["w"]),
    ("window.$component(() => q)", []),
    ("$component({ init: { init: () => deep }, other: () => skipped })", ["deep"]),
    ("$component(() => { $component(() => inner) })", ["$component", "inner"]),
    ('import { h } from "m"; await h; $component(() => h + k)', ["k"]),
])
def test_component_references(text, names):
    ok, references, _, _ = source(text)
    assert ok and [r[0] for r in references] == names


def test_two_initializers_merge_sorted():
    text = "$component(({ b }) => { scope; b.x = y }); $component(({ scope, a }) => { scope.w = a; scope.v = 1 })"
    ok, references, facts, writes = source(text)
    assert ok
    assert references == [("scope", *at(text, "scope")), ("y", *at(text, "y"))]
    assert [f[1] for f in facts] == ["b", "scope", "a"]
    assert [w[0] for w in writes] == ["w", "v"]


def test_texts_the_grammar_reads_only_rewritten():
    # `let` and a line break, `undefined` as a binding and a target, a
    # malformed escape in a tagged template, NUL in a literal and a comment
    text = ("$component(({ scope, undefined }) => { let\n  x = undefined; undefined += y;\n"
            "  scope.t = String.raw`\\u${x}\0`; /* \0 */ })")
    assert source(text) == (
        True,
        [("y", *at(text, "y")), ("String", *at(text, "String"))],
        [("scope", "scope", *at(text, "scope"), [at(text, "scope", 1)]),
         ("undefined", "undefined", *at(text, "undefined"), [at(text, "undefined", 1), at(text, "undefined", 2)])],
        [("t", at(text, "t = ")[0], at(text, "t = ")[0] + 1, *at(text, "String.raw`\\u${x}\0`"))])
    assert writes_of(text) == source(text)[3]


@pytest.mark.parametrize("text", ["$component(() => {", "let x: number = 1", "$component(() => <div/>)",
                                  "with (a) {}", "$component(() => { let a; let a })"])
def test_not_analysable(text):
    assert source(text) == (False, [], [], [])
    assert writes_of(text) == []


def test_arguments():
    with pytest.raises(TypeError, match="^argument 'input': "):
        source(b"x")
    with pytest.raises(TypeError, match="^argument 'input': "):
        writes_of(None)
    with pytest.raises(UnicodeEncodeError):
        source("\udc00")
    assert source(input="") == (True, [], [], [])
