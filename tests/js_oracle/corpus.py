"""Snippets for the browser-analysis differential test.

Three kinds, all deterministic (fixed seeds):
- the leniency table: what the editor grammar accepts and module code
  refuses, each beside a valid neighbour;
- generated Alpine-style expressions and statements: members, calls, arrows
  with shadowing parameters, destructuring with defaults, shorthand,
  template literals, optional chaining, await, typeof, nested functions and
  classes;
- token-level mutations of the generated ones (a token dropped, doubled,
  swapped with its neighbour, or replaced).

Each snippet is a (mode, text) pair, mode "expression" or "statement"
(or "module" for text analysed with no wrapper).
"""

from __future__ import annotations

import random
import re

# (mode, refused text, valid neighbour)
LENIENCY_TABLE = [
    ("expression", "<div/>", "a < div / 1"),
    ("statement", "<!-- c\nx", "a < !--c\nx"),
    ("statement", 'import x from "m"', 'import("m")'),
    ("statement", "export const a = 1", "const a = 1"),
    ("module", "return 1", "function f() { return 1 }"),
    ("statement", "with (a) {}", "if (a) {}"),
    ("statement", "delete x", "delete x.y"),
    ("expression", "(a+b) = 1", "(a) = 1"),
    ("expression", "a?.b = 1", "a.b = 1"),
    ("statement", "a++ ++", "a++"),
    ("expression", "[a, ...b,] = c", "[a, ...b] = c"),
    ("expression", "a ?? b || c", "a ?? (b || c)"),
    ("expression", "0_1", "0.1_2"),
    ("expression", "010", "0o10"),
    ("expression", '"\\01"', '"\\0"'),
    ("expression", "a\u20acb", "a\u00e9b"),
    ("statement", "var await", "var awaited"),
    ("statement", "let let = 1", "let lets = 1"),
    ("statement", "if (a) let x = 1", "if (a) { let x = 1 }"),
    ("statement", "label: function f(){}", "label: { function f(){} }"),
    ("statement", "L: L: x", "L: M: x"),
    ("statement", "break", "for (;;) break"),
    ("statement", "continue", "for (;;) continue"),
    ("module", "new.target", "function f() { new.target }"),
    ("expression", "/a/gg", "/a/g"),
    ("statement", "class A { m() { this.#y } }", "class A { #y; m() { this.#y } }"),
    ("expression", "{__proto__: 1, __proto__: 2}", '{__proto__: 1, ["__proto__"]: 2}'),
    ("statement", 'function f(a, a) {"use strict"}', 'function f(a, b) {"use strict"}'),
    ("statement", "function* g(){ yield } yield", "function* g(){ yield }"),
    ("expression", "-x ** 2", "(-x) ** 2"),
    ("expression", "a?.b`t`", "a.b`t`"),
    ("expression", "new a?.b()", "new a.b()"),
    ("expression", "3in x", "3 in x"),
    ("statement", "const x;", "const x = 1;"),
    ("statement", "let {a};", "let {a} = b;"),
    ("statement", "for (var x = 1 in y);", "for (var x in y);"),
    ("statement", "for (let a of b) { var a }", "for (let a of b) { let c }"),
    ("statement", "try {} catch (e) { let e }", "try {} catch (e) { var e }"),
    ("statement", "function f(a = 1) { 'use strict' }", "function f(a) { 'use strict' }"),
    ("statement", "({ get x(a) {} })", "({ get x() {} })"),
    ("statement", "({ set x() {} })", "({ set x(v) {} })"),
    ("statement", "class A { constructor() {} constructor() {} }", "class A { constructor() {} m() {} }"),
    ("statement", "class A { m() { super() } }", "class A extends B { constructor() { super() } }"),
    ("statement", "function f() { super.x }", "({ m() { super.x } })"),
    ("statement", "class A { static prototype() {} }", "class A { static proto() {} }"),
    ("statement", "class A { #a; #a }", "class A { get #a() {} set #a(v) {} }"),
    ("statement", "class A { x = arguments }", "class A { x = () => this }"),
    ("statement", "x\n=> 1", "x =>\n1"),
    ("statement", "throw\nx", "throw x"),
    ("expression", "import(a, b)", "import(a)"),
    ("expression", "(a) => {} ? 1 : 2", "((a) => {}) ? 1 : 2"),
    ("statement", "switch (a) { default: default: }", "switch (a) { case 1: default: }"),
    ("statement", "for (x = a in b;;);", "for (x = (a in b);;);"),
    ("statement", "(function () { await x })", "(async function () { await x })"),
    ("statement", "async (a = await b) => a", "async (a = b) => await a"),
    ("statement", "function* g(a = yield) {}", "function* g(a) { yield a }"),
    ("statement", "L: { continue L }", "L: for (;;) { continue L }"),
    ("statement", "x = { a = 1 }", "({ a = 1 } = x)"),
    ("statement", "let [a, a] = b", "let [a, c] = b"),
    ("statement", "'\\u{110000}'", "'\\u{10FFFF}'"),
    ("statement", "`\\unicode`", "`\\u{75}nicode`"),
    ("statement", "eval = 1", "evaluate = 1"),
    ("module", "export { a }", "let a; export { a }"),
    ("module", "let a; export { a, a }", "let a; export { a, a as b }"),
    ("statement", "try {} {}", "try {} finally {}"),
    ("expression", "/a\u2028b/", "/a\u00a0b/"),
    ("expression", "'a\n'", "'a\\\n'"),
]

# (mode, text): what the tree-sitter grammar cannot read as it stands, valid
# or not, beside the neighbours that a rewrite for it must leave alone
GRAMMAR_LIMITS = [
    # `undefined` is an identifier: a binding and an assignment target
    ("expression", "(undefined) => undefined"),
    ("expression", "undefined => 1"),
    ("expression", "async (a, undefined) => a"),
    ("statement", "undefined += 1"),
    ("statement", "undefined ||= 1; undefined **= y"),
    ("statement", "for (const undefined of xs) undefined"),
    ("statement", "for (let undefined in o) {}"),
    ("statement", "let [undefined] = a; undefined"),
    ("statement", "function f(undefined) { return undefined }"),
    ("statement", "({ undefined } = o); ({ a: undefined = 1 }) => undefined"),
    ("statement", "try {} catch (undefined) { undefined }"),
    ("statement", "class undefined {} new undefined"),
    ("statement", "'undefined' + a.undefined + undefinedx; undefinex += undefined"),
    ("statement", "let undefined; undefined = 1"),
    # `let`, a line break, then a binding: a declaration
    ("statement", "let\nx = y; x"),
    ("statement", "let\n[a] = b; a"),
    ("statement", "let\n{a} = b; a"),
    ("statement", "let\r\nx = 1, z = x"),
    ("statement", "let\u2028x = 1; x"),
    ("statement", "let // c\nx = y"),
    ("statement", "let /* c\n */ x = y"),
    ("statement", "for (let\nx of y) x"),
    ("statement", "const a = 1; {\n  let\n\tb = a; b }"),
    ("statement", "let\n\\u0061 = 1; a"),
    ("statement", "let\n\u00e9 = 1; \u00e9"),
    ("module", "export let\nx = y"),
    ("statement", "class A { let\nx }"),
    ("statement", "class A { static let\nx = 1; let\n= 2 }"),
    ("statement", "a.let\nx"),
    ("statement", "a?.let\n{}"),
    ("statement", "({ let: 1 }).let\nb"),
    ("statement", "'let'\nx"),
    ("statement", "outlet\nx"),
    ("statement", "l\\u0065t\nx = 1"),
    ("statement", "let\n;"),
    ("statement", "let\nlet = 1"),
    ("statement", "let\nyield = 1"),
    ("statement", "if (a) let\nx = 1"),
    ("statement", "let\nx\nlet\ny = x"),
    # a tagged template may hold a malformed escape; nothing else may
    ("statement", "String.raw`\\unicode ${v}`"),
    ("expression", "tag`\\xg${a}\\u{`"),
    ("expression", "tag`a${b}\\u12`"),
    ("expression", "tag`\\u` + tag`\\x`"),
    ("expression", "`\\xg`"),
    ("expression", "`a${b}\\u12`"),
    ("expression", "'\\xg'"),
    ("expression", '"\\u{"'),
    ("expression", "/\\u/.test(a) && /[\\x]/"),
    ("expression", "'\\\\unicode' + `\\\\x`"),
    # a comment is white space, and a line break when it holds one
    ("statement", "a /* \n */ ++b"),
    ("statement", "0 /* \n */ i"),
    ("statement", "let w/* \n */  = 1"),
    ("statement", "class A { m// c\n (w) {} }"),
    ("statement", "for (var u/* \n */  in o);"),
    ("statement", "async /*\n*/ function f() {}"),
    ("statement", "async /*\n*/ x => 1"),
    ("statement", "async /*\n*/ (x) => 1"),
    ("statement", "function f() { return /* \n */ x }"),
    ("statement", "a /* c */ b"),
    ("statement", "`a ${ b // c }`"),
    ("statement", "a = /re // x/"),
    ("statement", "for (const k in v\u2028 ? a : b);"),
    ("module", "let [w, u = 0 \u2028 ? `\u2028` : b] = i; /* \u2029 */"),
    ("statement", "for (const k in v /* \u2028 */ ? a : b);"),
    # a class field ends at a line break before what cannot continue it
    ("statement", "class A { x\n *g() {} }"),
    ("statement", "class A { x\n [y] = 1 }"),
    ("statement", "class A { static x\n [y] }"),
    ("statement", "class A { 'x'\n [y]; #x\r\n [z]; [w]\u2028 [v] }"),
    ("statement", "class A { x\n in\n y }"),
    ("statement", "class A { get\n [y]() {} static\n [z] = 1 }"),
    ("statement", "class A { x [y] }"),
    ("statement", "class A { async\n [y]() {} async\n *g() {} static async\n m() {} }"),
    ("statement", "({ async\n [y]() {} })"),
    ("statement", "class A { async /* c */\n [y]() {} }"),
    ("statement", "if (a)\nelse b"),
    # a string holds no line break that no backslash escapes
    ("statement", "'abc // x\n'"),
    ("statement", "'a\\\r\nb\u2028c'"),
    # NUL is a character in literals and comments, and refused elsewhere
    ("expression", "'a\0b' + a"),
    ("expression", "`a\0${b}`"),
    ("statement", "// c\0\nx"),
    ("statement", "/* \0 */ y"),
    ("expression", "/a\0/.test(s)"),
    ("expression", "'\\\0' + tag`\\\0`"),
    ("expression", "a \0 b"),
    ("expression", "a\0"),
    ("module", "$component(() => { let\nx = y; undefined += x; return String.raw`\\u${v}\0` })"),
]

IDENTIFIERS = ["a", "b", "c", "item", "count", "items", "$store", "_x", "\u00e9", "window", "document",
               "user", "value", "i", "x", "y", "undefined", "arguments", "\u03c0", "res"]
PROPERTIES = ["name", "price", "length", "map", "filter", "then", "value", "default", "if", "class", "x"]
STRINGS = ["'s'", '"t"', "'\\n'", '"\\u0041"', "'\\x41'", '"\\u{1F600}"', "''", "'\\''"]
NUMBERS = ["0", "1", "2.5", "0x1F", "1e3", "1_000", "10n", ".5", "0b11", "0o7"]
BINARY = ["+", "-", "*", "/", "%", "**", "==", "===", "!=", "<", ">=", "&&", "||", "??", "&", "|", "^",
          "<<", ">>>", "in", "instanceof"]


class Generator:
    def __init__(self, seed: int, max_depth: int = 3) -> None:
        self.random = random.Random(seed)
        self.max_depth = max_depth

    def pick(self, items):
        return self.random.choice(items)

    def name(self) -> str:
        return self.pick(IDENTIFIERS)

    def params(self, depth: int) -> tuple[str, list[str]]:
        kind = self.random.randrange(5)
        if kind == 0:
            bound = [self.name()]
            return bound[0], bound
        names = self.random.sample(IDENTIFIERS[:15], 3)
        if kind == 1:
            return f"({names[0]}, {names[1]})", names[:2]
        if kind == 2:
            return f"({{ {names[0]}, {self.pick(PROPERTIES)}: {names[1]} = {self.expr(depth + 1)}, ...{names[2]} }})", names
        if kind == 3:
            return f"([{names[0]}, , {names[1]} = {self.atom()}], ...{names[2]})", names
        return "()", []

    def atom(self) -> str:
        kind = self.random.randrange(8)
        if kind < 4:
            return self.name()
        if kind == 4:
            return self.pick(STRINGS)
        if kind == 5:
            return self.pick(NUMBERS)
        if kind == 6:
            return self.pick(["this", "null", "true", "false", "[]", "{}"])
        return f"`a${{{self.name()}}}b`"

    def expr(self, depth: int = 0) -> str:
        if depth > self.max_depth:
            return self.atom()
        kind = self.random.randrange(26)
        e = lambda: self.expr(depth + 1)  # noqa: E731
        if kind == 22:
            return f"{self.name()}`t${{{e()}}}`"
        if kind == 23:
            return f"async {self.name()} => await {e()}"
        if kind == 24:
            return f"import.meta.{self.pick(PROPERTIES)} ?? import({self.pick(STRINGS)})"
        if kind == 25:
            return f"(({self.name()}, {self.name()}) => {{ 'use strict'; return arguments }})"
        if kind < 3:
            return self.atom()
        if kind == 3:
            return f"{e()}.{self.pick(PROPERTIES)}"
        if kind == 4:
            return f"{e()}?.{self.pick(PROPERTIES)}"
        if kind == 5:
            return f"{self.name()}[{e()}]"
        if kind == 6:
            args = ", ".join(self.expr(depth + 1) for _ in range(self.random.randrange(3)))
            return f"{self.name()}({args})"
        if kind == 7:
            return f"{self.name()}?.({e()})"
        if kind == 8:
            params, _ = self.params(depth)
            if self.random.random() < 0.5:
                return f"({params} => {e()})"
            return f"({params} => {{ {self.statement(depth + 1)} }})"
        if kind == 9:
            return f"({e()} {self.pick(BINARY)} {e()})"
        if kind == 10:
            return f"{e()} ? {e()} : {e()}"
        if kind == 11:
            return f"typeof {e()}"
        if kind == 12:
            return f"await {e()}"
        if kind == 13:
            key = self.pick(["a", "'k'", f"[{self.name()}]", "0x10", "m() { return 1 }"])
            body = ", ".join([self.name(), f"{key}: {e()}" if "(" not in key else key, f"...{self.name()}"])
            return f"({{ {body} }})"
        if kind == 14:
            return f"`x${{{e()}}}y${{{e()}}}`"
        if kind == 15:
            return f"{self.name()} = {e()}"
        if kind == 16:
            return f"{self.name()} {self.pick(['+=', '||=', '??=', '**='])} {e()}"
        if kind == 17:
            params, _ = self.params(depth)
            if params != "()" and not params.startswith("("):
                params = f"({params})"
            return f"(function {self.pick(['', 'f', self.name()])}{params} {{ return {e()} }})"
        if kind == 18:
            return (f"(class {self.pick(['', 'K'])} {{ {self.pick(['static', ''])} f = {e()}; "
                    f"m({self.name()}) {{ return {e()} }} }})")
        if kind == 19:
            return f"new {self.name()}({e()})"
        if kind == 20:
            return f"[{e()}, ...{self.name()}]"
        return f"{self.name()}{self.pick(['++', '--'])}"

    def statement(self, depth: int = 0) -> str:
        kind = self.random.randrange(24)
        e = lambda: self.expr(depth + 1)  # noqa: E731
        if depth > 2 or kind < 3:
            return f"{e()};"
        if kind == 3:
            keyword = self.pick(["let", "const", "var"])
            return f"{keyword} {{ {self.name()}, {self.pick(PROPERTIES)}: {self.name()} = {e()} }} = {e()};"
        if kind == 4:
            keyword = self.pick(["let", "const", "var"])
            return f"{keyword} [{self.name()}, {self.name()} = {e()}] = {e()};"
        if kind == 5:
            return f"if ({e()}) {{ {self.statement(depth + 1)} }} else {self.statement(depth + 1)}"
        if kind == 6:
            return f"for (const {self.name()} of {e()}) {{ {self.statement(depth + 1)} }}"
        if kind == 7:
            return f"for (let i = 0; i < {e()}; i++) {{ {self.statement(depth + 1)} }}"
        if kind == 8:
            return f"try {{ {self.statement(depth + 1)} }} catch ({self.name()}) {{ {self.statement(depth + 1)} }}"
        if kind == 9:
            params, _ = self.params(depth)
            if params != "()" and not params.startswith("("):
                params = f"({params})"
            return f"function {self.name()}{params} {{ {self.statement(depth + 1)} return {e()} }}"
        if kind == 10:
            return f"class {self.name()} {{ m() {{ {self.statement(depth + 1)} }} }}"
        if kind == 11:
            return f"{{ let {self.name()} = {e()}; {self.statement(depth + 1)} }}"
        if kind == 12:
            return f"outer: for (const k in {e()}) {{ if (k) continue outer; break; }}"
        if kind == 14:
            return (f"class {self.name()} extends {self.name()} {{ static #p = {e()}; #q; get v() {{ return this.#q }}"
                    f" set v(x) {{ this.#q = x }} static {{ {self.statement(depth + 1)} }}"
                    f" constructor(...a) {{ super(...a); super.m?.(#p in this) }} }}")
        if kind == 15:
            return f"function* {self.name()}() {{ yield {e()}; yield* {e()}; }}"
        if kind == 16:
            return f"block: {{ if ({e()}) break block; {self.statement(depth + 1)} }}"
        if kind == 17:
            return (f"switch ({e()}) {{ case {self.atom()}: {self.statement(depth + 1)} break; "
                    f"default: {{ let {self.name()} = {e()}; }} }}")
        if kind == 18:
            return f"do {{ {self.statement(depth + 1)} }} while ({e()});"
        if kind == 19:
            return f"try {{ {self.statement(depth + 1)} }} catch {{ }} finally {{ {self.statement(depth + 1)} }}"
        if kind == 20:
            return f"for (var {self.name()} in {e()}) {self.statement(depth + 1)}"
        if kind == 21:
            return f"const o = {{ m() {{ return super.toString() + new.target }}, async *g() {{ await (yield) }} }};"
        if kind == 22:
            return f"{self.name()} = {self.pick(['/a+/g', '/[/]/', '/x/dgimsuy'])}.test(`${{{e()}}}`) ** 2, {e()};"
        return f"return {e()};"


TOKEN = re.compile(r"\s+|[A-Za-z_$\u00c0-\uffff][\w$\u00c0-\uffff]*|\d[\w.]*|'(?:\\.|[^'])*'|\"(?:\\.|[^\"])*\"|"
                   r"=>|\?\.|\.\.\.|[=!]==?|[+\-*/%&|^<>?]=?|\*\*|\?\?|.", re.S)
INSERTS = ["(", ")", "[", "]", "{", "}", ",", ";", "=>", "=", "?.", "...", "await", "yield", "let", ".", "#x",
           "0", "'s'", "`", "new", "async", "function", "class", "return", "break", "\n", "in", "of", "++",
           "super", "import", "this", "static", "get", "=", ":"]


def mutate(text: str, rng: random.Random) -> str:
    tokens = [t for t in TOKEN.findall(text)]
    if not tokens:
        return text
    for _ in range(rng.randrange(1, 3)):
        at = rng.randrange(len(tokens))
        operation = rng.randrange(4)
        if operation == 0 and len(tokens) > 1:
            del tokens[at]
        elif operation == 1:
            tokens.insert(at, tokens[at])
        elif operation == 2 and at + 1 < len(tokens):
            tokens[at], tokens[at + 1] = tokens[at + 1], tokens[at]
        else:
            tokens.insert(at, rng.choice(INSERTS) + " ")
    return "".join(tokens)


def snippets(generated: int = 1200, mutations: int = 1600) -> list[tuple[str, str]]:
    result: list[tuple[str, str]] = []
    for mode, refused, valid in LENIENCY_TABLE:
        result.append((mode, refused))
        result.append((mode, valid))
    result.extend(GRAMMAR_LIMITS)
    generator = Generator(20240601)
    plain: list[tuple[str, str]] = []
    for index in range(generated):
        if index % 2 == 0:
            plain.append(("expression", generator.expr()))
        else:
            body = " ".join(generator.statement() for _ in range(generator.random.randrange(1, 4)))
            plain.append(("statement", body))
    result.extend(plain)
    rng = random.Random(7)
    for index in range(mutations):
        mode, text = plain[index % len(plain)]
        result.append((rng.choice([mode, "expression", "statement"]), mutate(text, rng)))
    return result
