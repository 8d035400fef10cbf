"""`template_formatter.format_template`: layout, refusals and their attributes."""

import re

import pytest

from zarvo_core import template_formatter, template_parser

TemplateFormatError = template_formatter.TemplateFormatError
format_template = template_formatter.format_template
ParseDiagnostic = template_parser.ParseDiagnostic


@pytest.mark.parametrize(
    ("source", "formatted"),
    [
        ("<div>  <p>a</p>  <p>b</p>  </div>", "<div>\n  <p>a</p>\n  <p>b</p>\n</div>"),
        ("<div>\r\n<p>a</p><p>b</p></div>", "<div>\r\n  <p>a</p>\r\n  <p>b</p>\r\n</div>"),
        ('<p   class = "a"\n   id="b"  >x</p>', '<p class="a" id="b">x</p>'),
        ("<div>{# fmt: off #}<p   a='1'>x</p></div>", "<div>\n  {# fmt: off #}<p   a='1'>x</p></div>"),
        ("", ""),
        ("caf\u00e9 {{ x }}", "caf\u00e9 {{ x }}"),
    ],
)
def test_formats_and_is_idempotent(source, formatted):
    assert format_template(source) == formatted
    assert format_template(source=formatted) == formatted


def test_syntax_error_carries_code_range_and_diagnostic():
    with pytest.raises(TemplateFormatError) as caught:
        format_template("<p>caf\u00e9</p><div>")
    error = caught.value
    assert isinstance(error, ValueError)
    assert error.code == "zarvo.format.syntax"
    assert str(error) == error.message
    assert error.message.startswith("Parse error: ")
    assert error.range == (12, 17)  # bytes; the diagnostic counts characters
    diagnostic = error.diagnostic
    assert isinstance(diagnostic, ParseDiagnostic)
    assert diagnostic.code == "zarvo.parse.syntax"
    assert diagnostic.message == error.message
    assert (diagnostic.start_index, diagnostic.end_index) == error.range
    assert (diagnostic.start_line, diagnostic.start_column) == (1, 12)


@pytest.mark.parametrize(
    ("source", "code", "message", "range_"),
    [
        ("<p></p>{# fmt: on #}", "zarvo.format.suppression",
         "'fmt: on' has no matching or inherited 'fmt: off' in this formatter scope", (7, 20)),
        ('<div class="a" {# fmt: skip #}></div>', "zarvo.format.suppression",
         "'fmt: skip' inside a start tag must be followed by an attribute", (15, 30)),
    ],
)
def test_refusals(source, code, message, range_):
    with pytest.raises(TemplateFormatError) as caught:
        format_template(source)
    assert (caught.value.code, caught.value.message, caught.value.range) == (code, message, range_)
    assert caught.value.diagnostic is None


def test_growth_refusal_has_no_range():
    source = "<div>" * 3000 + "</div>" * 3000
    with pytest.raises(TemplateFormatError) as caught:
        format_template(source)
    assert caught.value.code == "zarvo.format.unsupported"
    assert caught.value.message.startswith("formatted template would grow beyond ")
    assert caught.value.range is None


def test_source_must_be_str():
    with pytest.raises(TypeError, match="argument 'source'"):
        format_template(b"<p></p>")  # type: ignore[arg-type]
    with pytest.raises(TypeError):
        format_template()  # type: ignore[call-arg]


def test_docstring():
    assert template_formatter.format_template.__doc__ == "\n".join([
        "Format authored Zarvo template text without app discovery or global state.",
        "",
        "Raises `TemplateFormatError` with a stable `code`, optional UTF-8 byte",
        "`range`, and optional parser `diagnostic` when the formatter refuses the",
        "input.",
    ])
    assert template_formatter.format_template.__text_signature__ == "(source)"


# Python texts are read as the template parser reads them, inside
# parentheses: blanks before them and line breaks between their tokens are
# ordinary there.
@pytest.mark.parametrize(
    ("source", "formatted"),
    [
        ('<p c-if=" a">x</p>', '<p c-if="a">x</p>'),
        ('<p c-if="\ta">x</p>', '<p c-if="a">x</p>'),
        ('<p c-if="a\n   and b">x</p>', '<p c-if="a and b">x</p>'),
        ('<c-if cond="user.is_authenticated\n           and user.is_staff">y</c-if>',
         '<c-if cond="user.is_authenticated and user.is_staff">y</c-if>'),
        ("<p>{{ a\n + b }}</p>", "<p>{{\n  a + b\n}}</p>"),
        ('<p c-if="\na">x</p>', '<p c-if="a">x</p>'),
        ("<p>{{\n  a }}</p>", "<p>{{\n  a\n}}</p>"),
        ("<p>{{\ta }}</p>", "<p>{{ a }}</p>"),
        ('<p #c-key=" item\n.id">x</p>', '<p #c-key="item.id">x</p>'),
        ("<p>{{ a  # first\n+ b }}</p>", "<p>{{\n  (\n    a  # first\n    + b\n  )\n}}</p>"),
        ('<p c-if="\n  # why\n  a\n  or b">x</p>', '<p\n  c-if="\n  # why\n  a\n  or b"\n>x</p>'),
        ("<p>{{ a\n+ b  # fmt: skip\n}}</p>", "<p>{{ a\n+ b  # fmt: skip\n}}</p>"),
        ('<i c-x="<>{{ a\n + b }}</>"></i>', '<i\n  c-x="<>{{\n    a + b\n  }}</>"\n></i>'),
    ],
)
def test_expressions_are_read_inside_parentheses(source, formatted):
    names = [token.content for token in template_parser.parse_template(source).used_variables]
    assert format_template(source) == formatted
    assert [token.content for token in template_parser.parse_template(formatted).used_variables] == names
    assert format_template(formatted) == formatted


# The Python formatter places a comment between a name and its attribute,
# or among a comprehension's or a loop's clauses, by rules of its own; such
# a value keeps its text.
@pytest.mark.parametrize(
    ("source", "formatted"),
    [
        ("<p>{{ badge  # note\n.label }}</p>", "<p>{{ badge  # note\n.label }}</p>"),
        ("<p>{{ [i for i in  # note\n s] }}</p>", "<p>{{ [i for i in  # note\n s] }}</p>"),
        ('<p c-for="x  # note\n in y">{{ x }}</p>', '<p\n  c-for="x  # note\n in y"\n>{{ x }}</p>'),
    ],
)
def test_a_layout_that_moves_a_comment_is_not_taken(source, formatted):
    assert format_template(source) == formatted
    assert format_template(formatted) == formatted


@pytest.mark.parametrize(("source", "formatted"), [
    ('<ul><li c-for="x  in  items  if  x>1">{{ x }}</li></ul>', '<ul><li c-for="x in items if x > 1">{{ x }}</li></ul>'),
    ('<ul><li c-for="k,v in d.items() if k">{{ v }}</li></ul>', '<ul><li c-for="k, v in d.items() if k">{{ v }}</li></ul>'),
    ('<ul><li c-for="x in xs for y in x if y  # c\n">{{ y }}</li></ul>',
     '<ul><li\n  c-for="x in xs\n    for y in x\n    if y  # c"\n>{{ y }}</li></ul>'),
])
def test_loop_attribute_with_filters_and_nested_clauses(source, formatted):
    assert format_template(source) == formatted
    assert format_template(formatted) == formatted


def test_expressions_are_re_laid_out():
    assert format_template("<p>{{a+b}}</p>") == "<p>{{ a + b }}</p>"
    assert format_template("<p>{{ a+b  # fmt: skip\n}}</p>") == "<p>{{ a+b  # fmt: skip\n}}</p>"


@pytest.mark.parametrize(
    ("source", "formatted"),
    [
        ("<p>{{ '' f'{a}' }}</p>", "<p>{{ f'{a}' }}</p>"),
        ("<p>{{ 0XABCDEFABCDEFABCDEFABCDEF }}</p>", "<p>{{ 0xABCDEFABCDEFABCDEFABCDEF }}</p>"),
        (
            "<ul><li c-for=\"x in ('' f'{a}', 0O777777777777777777777777777)\">{{ x }}</li></ul>",
            "<ul><li c-for=\"x in (f'{a}', 0o777777777777777777777777777)\">{{ x }}</li></ul>",
        ),
        (
            "<c-if cond=\"'' f'{a}' or 0XABCDEFABCDEFABCDEFABCDEF\">x</c-if>",
            "<c-if cond=\"f'{a}' or 0xABCDEFABCDEFABCDEFABCDEF\">x</c-if>",
        ),
        ("<p>{{ " + "'' f'{" * 60 + "a" + "}'" * 60 + " }}</p>", None),
    ],
    ids=["joined", "big integer", "c-for", "cond", "nested joins"],
)
def test_respelled_values_are_the_same_expression(source, formatted):
    # The Python layout joins an empty literal into the f-string after it
    # and respells big integers; both keep the expression's value.
    result = format_template(source)
    if formatted is not None:
        assert result == formatted
    assert format_template(result) == result


@pytest.mark.parametrize(
    ("source", "formatted"),
    [
        ("{{ (  # c\n a + b) }}", "{{\n  (  # c\n    a + b\n  )\n}}"),
        ("<div><p>{{ (\n# c\na) }}</p></div>", "<div>\n  <p>{{\n    (\n      # c\n      a\n    )\n  }}</p>\n</div>"),
        ("{{ (a\n# c\n) }}", "{{\n  a\n  # c\n}}"),
    ],
)
def test_comment_before_the_expression_keeps_its_parentheses(source, formatted):
    # Without the pair, the comment's line break would leave the code on a
    # line of its own, which reads as one expression only at its column.
    assert format_template(source) == formatted
    assert format_template(formatted) == formatted


LONG_NAME = "b" * 50


@pytest.mark.parametrize(
    ("source", "formatted"),
    [
        (
            "{{ (" + LONG_NAME + ", " + LONG_NAME + ")  # c\n}}",
            "{{\n  (\n    " + LONG_NAME + ",\n    " + LONG_NAME + ",\n  )  # c\n}}",
        ),
        (
            "{{ (a, (" + LONG_NAME + ", " + LONG_NAME + "))  # c\n}}",
            "{{\n  (\n    a,\n    (\n      " + LONG_NAME + ",\n      " + LONG_NAME + ",\n    ),\n  )  # c\n}}",
        ),
        ("{{ (\n a\n)  # c\n}}", "{{\n  a  # c\n}}"),
        ("{{ -x**2  # c\n}}", "{{\n  -(x**2)  # c\n}}"),
        ("{{ f(-x**y  # c\n) }}", "{{\n  f(\n    -(x**y)  # c\n  )\n}}"),
        (
            "{{ lambda x: g('''one\n    two''') + b # end\n }}",
            "{{\n  lambda x: (\n    g('''one\n    two''')\n    + b\n  )  # end\n}}",
        ),
        (
            "<div c-value=\"lambda x:x+1 + g('''one\n    two''', 1) + a+b # end\n\"></div>",
            "<div\n  c-value=\"lambda x: (\n    x\n    + 1\n    + g(\n      '''one\n    two''',\n      1,\n"
            "    )\n    + a\n    + b\n  )  # end\"\n></div>",
        ),
        (
            "{{ f(lambda x: " + LONG_NAME * 2 + " + c # end\n, d) }}",
            "{{\n  f(\n    lambda x: (\n      " + LONG_NAME * 2 + "\n      + c\n    ),  # end\n    d,\n  )\n}}",
        ),
        ("{{ lambda x: x + b # end\n }}", "{{\n  lambda x: x + b  # end\n}}"),
        ("{{ g('''one\n    two''') + b # end\n }}", "{{\n  (\n    g('''one\n    two''')\n    + b  # end\n  )\n}}"),
    ],
)
def test_comment_keeps_its_place_when_layout_parentheses_change(source, formatted):
    # A broken tuple gets a trailing comma on the line before its `)`, a
    # power operand of a unary operator a pair of its own, and so does a
    # lambda body that breaks; the comment stays behind the last token (or
    # that pair's `)`), on its line.
    assert format_template(source) == formatted
    assert format_template(formatted) == formatted


TRIPLE_QUOTED = re.compile(r"(?s)(\"\"\"|''').*?\1")


@pytest.mark.parametrize(
    ("source", "literal"),
    [
        ('<p>{{ """a\n    b""" }}</p>', TRIPLE_QUOTED),
        ('<div>\n    <p>\n        {{ x+"""a\n  b\n""" }}\n    </p>\n</div>', TRIPLE_QUOTED),
        ('<div><span>{{ f("""one\n        two""",y) }}</span></div>', TRIPLE_QUOTED),
        ('<div>\r\n    <p>{{ """a\r\n    b\r\n""" }}</p>\r\n</div>', TRIPLE_QUOTED),
        ('<p>{{ "a\\\n    b" }}</p>', re.compile(r'"a\\\n\s*b"')),
        ("<div>\n  <my-card c-value=\"g('''a\n b''',1)\"></my-card>\n</div>", TRIPLE_QUOTED),
        ("<ul>\n  <li c-for=\"x  in  '''a\n    b'''.split()\">{{ x }}</li>\n</ul>", TRIPLE_QUOTED),
        ("<ul>\r\n  <li c-for=\"x  in  '''a\r\n    b'''.split()\">{{ x }}</li>\r\n</ul>", TRIPLE_QUOTED),
        ('<p>{{ f"""a\n  {b}\n c""" }}</p>', None),
    ],
)
def test_multi_line_strings_keep_their_value(source, literal):
    # Lines inside a string are neither indented nor cut.
    formatted = format_template(source)
    assert format_template(formatted) == formatted
    if literal is not None:
        before = [eval(found.group(0)) for found in literal.finditer(source)]
        after = [eval(found.group(0)) for found in literal.finditer(formatted)]
        assert before and after == before
