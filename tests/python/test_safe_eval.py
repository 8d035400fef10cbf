"""`safe_eval`: rewritten source, refusals, parse errors, arguments, deep input.

The worked examples of the rewriter's description are reproduced here except
those that later decisions changed, each tested as changed:
- `[x for x in x]`: the first iterable is evaluated in the enclosing scope, so
  its `x` becomes a `variable` call (and is reported as used);
- f-string templates double the braces of literal text, and a `=` field keeps
  its debug text in the template and shows its repr;
- a t-string's nested spec is a `format` sandbox call, not `str.format`;
- comprehension targets and lambda parameters may not be one of the eleven
  host names.
"""

import ast
import pickle

import pytest

from zarvo_core._native import safe_eval as module

safe_eval = module.safe_eval


def strings_parse() -> bool:
    """String parsing lands in a later parser step; until then f-string fields
    are not read."""
    return "variable" in safe_eval("f'{x}'")


needs_strings = pytest.mark.skipif(not strings_parse(), reason="string parsing not available yet")

V = "variable(context, source, ({}, {}), '{}')"


@pytest.mark.parametrize("source, expected", [
    ("my_var + 1", "variable(context, source, (0, 6), 'my_var') + 1"),
    ("a.b(c)", "call(context, source, (0, 6), attribute(context, source, (0, 3), "
               "variable(context, source, (0, 1), 'a'), 'b'), variable(context, source, (4, 5), 'c'))"),
    ("lambda x: x + y", "lambda x: x + " + V.format(14, 15, "y")),
    ("lambda x=y: x", "lambda x=" + V.format(9, 10, "y") + ": x"),
    ("[y for x in z]", f"[{V.format(1, 2, 'y')} for x in {V.format(12, 13, 'z')}]"),
    ("[x for x, (y, z) in w]", f"[x for x, (y, z) in {V.format(20, 21, 'w')}]"),
    ("(x := 1)", "assign(context, source, (1, 7), 'x', 1)"),
    ("x[1:2]", f"subscript(context, source, (0, 6), {V.format(0, 1, 'x')}, slice(context, source, (2, 5), 1, 2, None))"),
    ("x[::]", f"subscript(context, source, (0, 5), {V.format(0, 1, 'x')}, "
              "slice(context, source, (2, 4), None, None, None))"),
    ("f(a, k=1, *b, **c)", f"call(context, source, (0, 18), {V.format(0, 1, 'f')}, {V.format(2, 3, 'a')}, k=1, "
                           f"*{V.format(11, 12, 'b')}, **{V.format(16, 17, 'c')})"),
    # Changed: the first iterable is rewritten in the enclosing scope.
    ("[x for x in x]", f"[x for x in {V.format(12, 13, 'x')}]"),
    ("[e('6*7') for e in [eval] for eval in [0]]",
     f"[call(context, source, (1, 9), e, '6*7') for e in [{V.format(20, 24, 'eval')}] for eval in [0]]"),
    ("a +\n  b", f"{V.format(0, 1, 'a')} + {V.format(6, 7, 'b')}"),
    # A `:=` inside a lambda binds the lambda's own local: it stays a `:=`,
    # and every read of its name in the body is the local.
    ("lambda: (x, (x := y))", f"lambda: (x, (x := {V.format(18, 19, 'y')}))"),
    ("[(lambda: (x := 1))() for x in xs]",
     f"[call(context, source, (1, 21), lambda: (x := 1)) for x in {V.format(31, 33, 'xs')}]"),
    ("lambda: [(y := i) for i in x]", f"lambda: [(y := i) for i in {V.format(27, 28, 'x')}]"),
])
def test_rewriting(source, expected):
    assert safe_eval(source) == expected


AWAIT_B = "Validation Error: Unsupported expression: Await at byte range 10..17"


def _in_iterable(source):
    """The refusal of a `:=` in a comprehension's iterable, over the `:=`
    expression `q := ...` (which the sources all parenthesize)."""
    start = source.index("q :=")
    return (source, "SyntaxError: assignment expression cannot be used in a comprehension iterable expression "
            f"at byte range {start}..{source.index(')', start)}")


@pytest.mark.parametrize("source, message", [
    ("[x for [x] in w]", "Validation Error: Unsupported target type in comprehension: List at byte range 7..10"),
    ("[(x := 1) for x in y]",
     "SyntaxError: assignment expression cannot rebind comprehension iteration variable 'x' at byte range 2..3"),
    ("lambda x: (x := 1)", "SyntaxError: assignment expression cannot rebind lambda parameter 'x' at byte range 11..12"),
    ("await x", "Validation Error: Unsupported expression: Await at byte range 0..7"),
    ("await a + await b", AWAIT_B),
    ("[x async for x in y]",
     "Validation Error: Async comprehensions are not allowed for security reasons at byte range 0..20"),
    ("[0() for call in ['{0.__dict__}'.format]]",
     "Validation Error: Comprehension variable 'call' uses a name reserved for the sandbox at byte range 9..13"),
    ("[0 for a, (b, source) in y]",
     "Validation Error: Comprehension variable 'source' uses a name reserved for the sandbox at byte range 14..20"),
    ("(lambda context: x)({})",
     "Validation Error: Lambda parameter 'context' uses a name reserved for the sandbox at byte range 8..15"),
    ("lambda **format: 0",
     "Validation Error: Lambda parameter 'format' uses a name reserved for the sandbox at byte range 9..15"),
    ("lambda *slice: 0",
     "Validation Error: Lambda parameter 'slice' uses a name reserved for the sandbox at byte range 8..13"),
    ("lambda: (call := f)", "Validation Error: Assignment expression target 'call' uses a name reserved for the "
                            "sandbox at byte range 9..13"),
    # CPython's refusals: in the lambda's own comprehension, and wherever
    # a comprehension's iterable holds a `:=`.
    ("lambda: [(x := 1) for x in y]",
     "SyntaxError: assignment expression cannot rebind comprehension iteration variable 'x' at byte range 10..11"),
    *(_in_iterable(source)
      for source in ("[x for x in (q := xs)]", "[y for x in xs for y in (q := x)]", "{x: 1 for x in [(q := 1)]}",
                     "(x for x in (lambda: (q := 1))())", "[x for x in [y for y in xs if (q := y)]]",
                     "[x for x in f'{(q := 1)}']")),
    # A field that is a starred expression alone, as Python's compiler
    # refuses it (the rewrite would splice its items among the field's).
    ("f'{*a}'", "SyntaxError: can't use starred expression here at byte range 3..5"),
    ("f'{*a=}'", "SyntaxError: can't use starred expression here at byte range 3..5"),
    ("f'{x:{*a}>{w}}'", "SyntaxError: can't use starred expression here at byte range 6..8"),
    ("t'{x}{*a!r}'", "SyntaxError: can't use starred expression here at byte range 6..8"),
    ("f'{a:{b:{c:{d}}}}'", "Parse error: f-string: expressions nested too deeply at byte range 11..12: '{'"),
])
def test_refusals(source, message):
    with pytest.raises(SyntaxError) as raised:
        safe_eval(source)
    assert type(raised.value) is SyntaxError
    assert raised.value.args[0] == message and len(raised.value.args) in (1, 2)  # a construct's has its place


@pytest.mark.parametrize("source", [
    "[(x := 1) for x in y]", "[[(x := 1) for y in z] for x in xs]", "{x: (x := 1) for x in y}",
    "[x for x in (y := xs)]", "[x for x in [(y := 1) for z in w]]",
    "[i for i in (lambda: (j := 1))()]", "[x for x in\n  (y := xs)]",
    'f"{*a}"', 'f"{x:{*a}>{w}}"', 'f"{b}{*a=}"',
])
def test_refusals_point_where_python_points(source):
    # The refusals Python's compiler makes too carry its place: the line and
    # column of the construct it points at. (Its compiler counts columns in
    # bytes, ours in characters as its parser does: ASCII sources here.)
    try:
        tree = ast.parse(source, mode="eval")
    except SyntaxError:
        pytest.skip(f"this Python refuses {source!r} while parsing (a field read as a parenthesized text)")
    with pytest.raises(SyntaxError) as refused:
        compile(tree, "<s>", "eval")
    theirs = refused.value
    with pytest.raises(SyntaxError) as raised:
        safe_eval(source)
    ours = raised.value
    assert (ours.lineno, ours.offset, ours.end_lineno, ours.end_offset) == (
        theirs.lineno, theirs.offset, theirs.end_lineno, theirs.end_offset)
    assert ours.text == source.splitlines()[theirs.lineno - 1]


def test_parse_errors_use_the_callers_offsets():
    with pytest.raises(SyntaxError) as raised:
        safe_eval("(")
    (message,) = raised.value.args
    assert message.startswith("Parse error: ")
    # Every range lies within the caller's text, the wrapper's closing
    # parenthesis being no part of it.
    assert message.endswith("at byte range 1..1")
    with pytest.raises(SyntaxError) as raised:
        safe_eval("a + )")
    assert raised.value.args == ("Parse error: Expected an expression at byte range 4..5: ')'",)
    with pytest.raises(SyntaxError) as raised:
        safe_eval("1 +")
    assert raised.value.args == ("Parse error: Expected an expression at byte range 3..3",)
    for source in ("((", "[1,", "f'{", "a +  "):
        with pytest.raises(SyntaxError) as raised:
            safe_eval(source)
        start, end = (int(n) for n in raised.value.args[0].rsplit("byte range ", 1)[1].split(":")[0].split(".."))
        assert 0 <= start <= end <= len(source.encode()), (source, raised.value.args)


@pytest.mark.parametrize("source, start", [
    ("x), (y", 1),
    ("a) + (b", 1),
    ("f(a))(b", 4),
    ("'é' or x) and (y", 9),
    ("a # c\n) or (b", 6),
    ("(a)) or ((b)", 3),
])
def test_text_closing_the_wrapper_is_refused(source, start):
    # The text is read inside a parenthesis of the rewriter's own: a `)` that
    # closes it is not the text's, whatever reads as valid once joined.
    with pytest.raises(SyntaxError) as raised:
        safe_eval(source)
    assert raised.value.args == (f"Parse error: Unmatched ')' at byte range {start}..{start + 1}: ')'",)


@pytest.mark.parametrize("source", ["x for x in y", "n := 1", "a, b", "(a)", "f(a)(b)", "a # )\n"])
def test_what_the_wrapper_lets_through(source):
    # A bare generator expression, an assignment expression and a tuple read
    # as their parenthesised forms; a `)` of the text's own or in a comment
    # is the text's.
    safe_eval(source)


EMPTY = "Parse error: Expected an expression, found an empty expression (only whitespace and comments)"


@pytest.mark.parametrize("source, quoted", [
    # The quoted text's control characters are written as escapes.
    ("", ""),
    ("   ", ": '   '"),
    ("\n", r": '\n'"),
    ("\t\u3000\r\n", ": '\\t\u3000\\r\\n'"),
    ("# only a comment", ": '# only a comment'"),
    ("  # a\n# b\n", r": '  # a\n# b\n'"),
    ("\\\n", r": '\\n'"),  # a line continuation alone
])
def test_empty_expression_is_refused(source, quoted):
    # Wrapped in parentheses, such a text would read as an empty tuple.
    with pytest.raises(SyntaxError) as raised:
        safe_eval(source)
    assert type(raised.value) is SyntaxError
    assert raised.value.args == (f"{EMPTY} at byte range 0..{len(source.encode())}{quoted}",)


def test_comments_around_an_expression_are_not_empty():
    assert safe_eval("()") == "()"
    assert safe_eval("( # c\n)") == "()"
    assert "(4, 5), 'x')" in safe_eval("# c\nx")


@pytest.mark.parametrize("call, error, message", [
    (lambda: safe_eval(5), TypeError, "argument 'source': 'int' object cannot be cast as 'str'"),
    (lambda: safe_eval(), TypeError, "safe_eval() missing 1 required positional argument: 'source'"),
    (lambda: safe_eval("a", "b"), TypeError, "safe_eval() takes 1 positional arguments but 2 were given"),
    (lambda: safe_eval(text="a"), TypeError, "safe_eval() got an unexpected keyword argument 'text'"),
])
def test_argument_errors(call, error, message):
    with pytest.raises(error) as raised:
        call()
    assert str(raised.value) == message


def test_keyword_argument_and_str_subclass():
    class Text(str):
        pass
    assert safe_eval(source=Text("x")) == "variable(context, source, (0, 1), 'x')"


def test_signature_and_docstring():
    assert module.__all__ == ["safe_eval"]
    assert safe_eval.__text_signature__ == "(source)"
    doc = safe_eval.__doc__
    for name in ("variable", "call", "attribute", "subscript", "slice", "assign", "format", "template",
                 "interpolation", "context", "source"):
        assert f"`{name}`" in doc
    assert "globals" in doc and "positional-only" in doc and "str.format" in doc
    assert "{**m}" in doc and "SyntaxError" in doc


def test_hundred_thousand_terms():
    # Flat lists cost one level of nesting whatever their length.
    names = ["a"] * 100_000
    out = safe_eval("f(" + ",".join(names) + ")")
    assert out.startswith("call(context, source, (0, 200002), variable(context, source, (0, 1), 'f'), "
                          "variable(context, source, (2, 3), 'a'), ")
    assert out.count("variable(") == 100_001
    assert safe_eval(" and ".join(names)).count("variable(") == 100_000
    assert safe_eval("a < " + " < ".join(names)).count("variable(") == 100_001
    with pytest.raises(SyntaxError):
        safe_eval("await f(" + ",".join(names) + ")")


@needs_strings
@pytest.mark.parametrize("source, expected", [
    ("f'a{b!r:>{w}}c'", f"format(context, source, (0, 15), 'a{{}}c', ({V.format(4, 5, 'b')}, 'r', "
                        f"('>{{}}', {V.format(10, 11, 'w')})))"),
    ("'x' f'{y}'", f"format(context, source, (0, 10), 'x{{}}', ({V.format(7, 8, 'y')}, None, ''))"),
    ("f'plain'", "format(context, source, (0, 8), 'plain')"),
    ("t'hi {n}'", f"template(context, source, (0, 9), 'hi ', interpolation(context, source, (5, 8), "
                  f"{V.format(6, 7, 'n')}, '', None, ''))"),
    # Literal braces are doubled in the template: user text names no field.
    ("'{0.__class__}' f'{x}'", f"format(context, source, (0, 22), '{{{{0.__class__}}}}{{}}', "
                               f"({V.format(19, 20, 'x')}, None, ''))"),
    ("f'{{x}}'", "format(context, source, (0, 8), '{{x}}')"),
    # A `=` field keeps its debug text and shows the repr.
    ("f'{x=}'", f"format(context, source, (0, 7), 'x={{}}', ({V.format(3, 4, 'x')}, 'r', ''))"),
    ("f'{x = :>3}'", f"format(context, source, (0, 12), 'x = {{}}', ({V.format(3, 4, 'x')}, None, '>3'))"),
    # A nested field keeps its own conversion and spec in the spec template.
    ("f'{x:{y!r:3}}'", f"format(context, source, (0, 14), '{{}}', ({V.format(3, 4, 'x')}, None, "
                       f"('{{!r:3}}', {V.format(6, 7, 'y')})))"),
    # A t-string's nested spec goes through `format`, in the f-string shape.
    ("t'{x:>{w}}'", f"template(context, source, (0, 11), interpolation(context, source, (2, 10), "
                    f"{V.format(3, 4, 'x')}, '', None, format(context, source, (5, 9), '>{{}}', "
                    f"({V.format(7, 8, 'w')}, None, ''))))"),
    ("t'{x=}'", f"template(context, source, (0, 7), 'x=', interpolation(context, source, (2, 6), "
                f"{V.format(3, 4, 'x')}, '', 'r', ''))"),
])
def test_interpolated_strings(source, expected):
    assert safe_eval(source) == expected


def test_format_specs_nested_past_cpythons_depth_are_refused_by_every_reader():
    from zarvo_core import sandbox
    from zarvo_core.template_formatter import TemplateFormatError, format_template

    source = "f'{a:{b:{c:{d}}}}'"
    message = "f-string: expressions nested too deeply at byte range 11..12"
    with pytest.raises(SyntaxError, match=message):
        sandbox.evaluate(source, {"a": 1, "b": 2, "c": 3, "d": 4})
    with pytest.raises(TemplateFormatError, match=message):
        format_template("<p>{{ " + source + " }}</p>")
    # Two nested specs pass, as CPython 3.12 and later read them; a string
    # nested in a field counts its own.
    names = {"a": 1, "b": 3, "c": ""}
    assert sandbox.evaluate("f'{a:{b:{c}}}'", names) == "  1"
    assert sandbox.evaluate("f'{a:{f\"{b:{c:{d}}}\"}}'", {**names, "d": ""}) == "  1"


@pytest.mark.parametrize("source, what, construct", [
    ("await x", "Unsupported expression: Await", "await x"),
    ("(yield)", "Unsupported expression: Yield", "yield"),
    ("f(a)[0] +\n  (yield from q)", "Unsupported expression: YieldFrom", "yield from q"),
    ("'\u00e9\u00e9' + await b", "Unsupported expression: Await", "await b"),
    ("all(n for n, *_ in xs)", "Unsupported target type in comprehension: Starred", "*_"),
    ("{k: 0 for k.a in y}", "Unsupported target type in comprehension: Attribute", "k.a"),
    ("[0 for [a, b] in y]", "Unsupported target type in comprehension: List", "[a, b]"),
    ("lambda: [x for x[0] in y]", "Unsupported target type in comprehension: Subscript", "x[0]"),
])
def test_refused_constructs_name_their_own_range(source, what, construct):
    # The range is the construct's own, in bytes of `source`.
    with pytest.raises(SyntaxError) as info:
        safe_eval(source)
    message = info.value.msg
    prefix = f"Validation Error: {what} at byte range "
    assert message.startswith(prefix)
    start, end = map(int, message[len(prefix):].split(".."))
    assert source.encode()[start:end].decode() == construct
    # Located as CPython locates its own: 1-based lines and character
    # columns, in its arguments, so that it pickles whole.
    error = info.value
    assert error.args == (message, (None, error.lineno, error.offset, error.text, error.end_lineno, error.end_offset))
    copy = pickle.loads(pickle.dumps(error))
    assert (copy.args, copy.lineno, copy.offset, copy.end_lineno, copy.end_offset, copy.text) == \
        (error.args, error.lineno, error.offset, error.end_lineno, error.end_offset, error.text)
    place = [source.encode()[:at].decode() for at in (start, end)]
    lines = [before.count("\n") + 1 for before in place]
    columns = [len(before.rsplit("\n", 1)[-1]) + 1 for before in place]
    located = info.value
    assert (located.lineno, located.offset, located.end_lineno, located.end_offset) == (
        lines[0], columns[0], lines[1], columns[1])
    assert located.text == source.split("\n")[lines[0] - 1]
