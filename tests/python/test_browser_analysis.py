"""analyze_browser_source: free identifiers of Alpine expressions and
statements, the mode check and its message, the wrapper that input may not
escape, and the leniencies of the editor grammar that module code refuses."""

import sys
from pathlib import Path

import pytest

from zarvo_core._native import template_parser

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "js_oracle"))
from corpus import LENIENCY_TABLE  # noqa: E402

analyze = template_parser.analyze_browser_source


@pytest.mark.parametrize("mode, text, expected", [
    ("expression", "count + item.price", (True, [("count", 0, 5), ("item", 8, 12)])),
    ("expression", "", (False, [])),
    ("statement", "", (True, [])),
    ("expression", "é + x", (True, [("é", 0, 2), ("x", 5, 6)])),
    ("statement", "let x = 1; x + y", (True, [("y", 15, 16)])),
    ("statement", "return x", (True, [("x", 7, 8)])),
    ("expression", "return x", (False, [])),
    ("expression", "await load()", (True, [("load", 6, 10)])),
    ("statement", "await load()", (True, [("load", 6, 10)])),
    ("expression", "x = 1", (True, [("x", 0, 1)])),
    ("expression", "typeof window", (True, [("window", 7, 13)])),
    ("expression", "this.x", (True, [])),
    ("statement", "arguments.length", (True, [("arguments", 0, 9)])),
    ("expression", "a as T", (False, [])),
    ("expression", "<div/>", (False, [])),
    ("statement", "with (a) {}", (False, [])),
    ("statement", "delete x", (False, [])),
    ("statement", "let a; let a;", (False, [])),
    ("expression", "a // note", (True, [("a", 0, 1)])),
    ("statement", 'import x from "m"', (False, [])),
    ("statement", "export const a = 1", (False, [])),
    ("expression", "__zarvo_browser_expression__()", (True, [])),
    # The escapes: input that leaves its wrapper is not analysable.
    ("expression", "1); (b", (False, [])),
    ("expression", "0); f(); (1", (False, [])),
    ("expression", "0); } var window; async function g() { (window", (False, [])),
    ("statement", '} import x from "m"; {', (False, [])),
    ("statement", "} function g() {", (False, [])),
])
def test_part_examples_and_wrapper_escapes(mode, text, expected):
    assert analyze(text, mode) == expected


def spans(text, *names):
    """(name, start, end) of each name's first whole-word occurrence after the
    previous one, as UTF-8 byte offsets."""
    import re
    found, at = [], 0
    for name in names:
        # "(g" asks for the `g` written right after a parenthesis
        prefix, name = ("(", name[1:]) if name.startswith("(") and len(name) > 1 else ("", name)
        match = re.compile(re.escape(prefix) + r"(?<![\w$\\])" + re.escape(name) + r"(?![\w$])").search(text, at)
        at = match.end()
        start = len(text[:match.start() + len(prefix)].encode())
        found.append((name, start, start + len(name.encode())))
    return found


@pytest.mark.parametrize("mode, text, names", [
    # Declarations bind their uses; shadowing parameters hide outer names.
    ("expression", "items.map((item, i) => item.price * i + tax)", ["items", "tax"]),
    ("expression", "({ a, b: c = d, ...e }) => a + c + e + f", ["d", "f"]),
    ("statement", "const { a = b } = c; function g(h = a) { var a; return h }", ["b", "c"]),
    # A default sees the parameters, never the body's `var`s.
    ("statement", "function g(h = k) { var k; return h }", ["k"]),
    ("expression", "`${a}b${c}`", ["a", "c"]),
    ("expression", "a?.[b]?.(c)", ["a", "b", "c"]),
    ("expression", "({ a, [b]: c, d() { return e } })", ["a", "b", "c", "e"]),
    ("expression", "class K extends B { #p = q; m() { return K && this.#p } }", ["B", "q"]),
    ("expression", "function f() { return f }", []),
    ("statement", "L: for (const k of o) { if (k) continue L }", ["o"]),
    ("statement", "try { t } catch ({ message }) { message + u }", ["t", "u"]),
    ("statement", "{ function g() {} } (g)", ["(g"]),
    ("statement", "let undefined; undefined", []),
    ("statement", "let x; x = y; [x, z] = w; ({ q } = r); x++", ["y", "z", "w", "q", "r"]),
    ("expression", "undefined ?? NaN", ["undefined", "NaN"]),
    ("statement", "for (let i of i) { var v } v", ["v"]),
    ("expression", "export", []),
])
def test_scopes_and_references(mode, text, names):
    ok, references = analyze(text, mode)
    if text == "export":
        assert not ok
        return
    assert ok
    # the last `v` of the for-of case is the hoisted var: resolved
    expected = spans(text, *names)
    if text.startswith("for (let i of i)"):
        expected = []
    assert references == expected


@pytest.mark.parametrize("mode, text, expected", [
    # `undefined` is an identifier, also where the grammar wants none
    ("expression", "undefined => 1", (True, [])),
    ("statement", "undefined += 1", (True, [("undefined", 0, 9)])),
    ("statement", "undefined ||= 1; undefined **= y",
     (True, [("undefined", 0, 9), ("undefined", 17, 26), ("y", 31, 32)])),
    ("statement", "for (const undefined of xs) undefined", (True, [("xs", 24, 26)])),
    ("statement", "'undefined' + a.undefined + undefinedx; undefinex += undefined",
     (True, [("a", 14, 15), ("undefinedx", 28, 38), ("undefinex", 40, 49), ("undefined", 53, 62)])),
    # `let`, a line break and a binding: a declaration, the comments and
    # line breaks between kept in the offsets
    ("statement", "let\nx = y; x", (True, [("y", 8, 9)])),
    ("statement", "let\n{a} = b; a", (True, [("b", 10, 11)])),
    ("statement", "let // c\u2028\r\nx = y", (True, [("y", 17, 18)])),
    ("statement", "let /* c\n */ x = y", (True, [("y", 17, 18)])),
    ("statement", "let\n\\u0061 = 1; a", (True, [])),
    ("statement", "let\nx\nlet\ny = x", (True, [])),
    ("statement", "a.let\nx", (True, [("a", 0, 1), ("x", 6, 7)])),
    ("statement", "class A { let\nx }", (True, [])),
    ("statement", "outlet\nx", (True, [("outlet", 0, 6), ("x", 7, 8)])),
    ("statement", "l\\u0065t\nx = 1", (False, [])),
    ("statement", "let\n;", (False, [])),
    ("statement", "if (a) let\nx = 1", (False, [])),
    # a malformed escape: in a tagged template only
    ("statement", "String.raw`\\unicode ${v}`", (True, [("String", 0, 6), ("v", 22, 23)])),
    ("expression", "tag`\\xg${a}\\u{`", (True, [("tag", 0, 3), ("a", 9, 10)])),
    ("expression", "`a${b}\\u12`", (False, [])),
    ("expression", "'\\xg'", (False, [])),
    ("expression", "'\\\\unicode' + `\\\\x${c}`", (True, [("c", 20, 21)])),
    # a comment is white space, or a line break when it holds one
    ("statement", "a /* \n */ ++b", (True, [("a", 0, 1), ("b", 12, 13)])),
    ("statement", "let w/* \n */ = v; class A { m// c\n (x) {} }", (True, [("v", 15, 16)])),
    ("statement", "async /*\n*/ function f() {}", (True, [("async", 0, 5)])),
    ("statement", "a /* c */ b", (False, [])),
    ("statement", "for (const k in v\u2028 ? a : b /* \u2029 */);",
     (True, [("v", 16, 17), ("a", 23, 24), ("b", 27, 28)])),
    # a class field ends at a line break before what cannot continue it
    ("statement", "class A { x\n [y] = 1; 'b'\n *g() {} }", (True, [("y", 14, 15)])),
    ("statement", "class A { get\n [y]() {} }", (True, [("y", 16, 17)])),
    ("statement", "class A { x [y] }", (False, [])),
    ("statement", "class A { async\n [y]() {} }", (True, [("y", 18, 19)])),
    ("statement", "({ async\n [y]() {} })", (False, [])),
    # a string may not span lines unescaped
    ("statement", "'abc // x\n'", (False, [])),
    # NUL: a character in literals and comments, refused elsewhere
    ("expression", "'a\0b' + a", (True, [("a", 8, 9)])),
    ("expression", "`a\0${b}`", (True, [("b", 5, 6)])),
    ("statement", "// c\0\nx /* \0 */ + /a\0/", (True, [("x", 6, 7)])),
    ("expression", "'\\\0' + tag`\\\0`", (True, [("tag", 7, 10)])),
    ("expression", "a \0 b", (False, [])),
])
def test_texts_the_grammar_reads_only_rewritten(mode, text, expected):
    assert analyze(text, mode) == expected


def test_escaped_names_are_decoded():
    assert analyze("a\\u0062c; x", "statement") == (True, [("abc", 0, 8), ("x", 10, 11)])


def test_results_sorted_with_duplicates_kept():
    ok, references = analyze("b + a + b", "expression")
    assert ok and references == [("b", 0, 1), ("a", 4, 5), ("b", 8, 9)]


@pytest.mark.parametrize("mode, refused, valid", LENIENCY_TABLE)
def test_leniency_table(mode, refused, valid):
    if mode == "module":
        assert template_parser.analyze_component_source(refused)[0] is False
        assert template_parser.analyze_component_source(valid)[0] is True
    else:
        assert analyze(refused, mode) == (False, [])
        assert analyze(valid, mode)[0] is True


@pytest.mark.parametrize("mode, message", [
    ("Expression", 'unknown browser analysis mode: "Expression"'),
    ("Statement", 'unknown browser analysis mode: "Statement"'),
    (" statement", 'unknown browser analysis mode: " statement"'),
    ("a\tb\rc\nd\0e", 'unknown browser analysis mode: "a\\tb\\rc\\nd\\0e"'),
    ('q"b\\s\'', 'unknown browser analysis mode: "q\\"b\\\\s\'"'),
    ("\x7f\x01é", 'unknown browser analysis mode: "\\u{7f}\\u{1}é"'),
    ("e\u0301\u00a0\u200b\U0001F600", 'unknown browser analysis mode: "e\\u{301}\\u{a0}\\u{200b}\U0001F600"'),
    ("", 'unknown browser analysis mode: ""'),
])
def test_unknown_mode_message(mode, message):
    with pytest.raises(ValueError) as raised:
        analyze("a", mode)
    assert raised.value.args == (message,)


@pytest.mark.parametrize("name, signature, doc", [
    ("analyze_browser_source", "(input, mode)",
     "Parse one Alpine expression/statement and return exact free identifier ranges."),
    ("analyze_component_scope_writes", "(input)",
     "Return direct synchronous `$component` scope writes and their source ranges."),
    ("analyze_component_source", "(input)", "Return detached source facts for runtime `$component` initializers."),
])
def test_docstrings_and_signatures(name, signature, doc):
    function = getattr(template_parser, name)
    assert function.__doc__ == doc
    assert function.__text_signature__ == signature
    assert function.__module__ == "template_parser" and function.__self__ is template_parser


def test_arguments_are_read_input_first():
    with pytest.raises(TypeError, match="^argument 'input': ") as raised:
        analyze(1, 2)
    assert isinstance(raised.value.__cause__, TypeError)
    with pytest.raises(TypeError, match="^argument 'mode': "):
        analyze("a", None)
    with pytest.raises(UnicodeEncodeError):
        analyze("\ud800", "expression")
    assert analyze(mode="statement", input="a") == (True, [("a", 0, 1)])
    with pytest.raises(TypeError):
        analyze("a")


@pytest.mark.parametrize("opener, closer", [("(", ")"), ("[", "]")])
def test_deep_nesting_gives_a_result(opener, closer):
    depth = 100_000
    ok, references = analyze(opener * depth + "a" + closer * depth, "expression")
    assert isinstance(ok, bool)
    if ok:
        assert references == [("a", depth, depth + 1)]
    ok, _ = analyze(opener * depth, "expression")
    assert ok is False
